// The document: the file commands, the save-changes prompt, the Open and
// Save As dialogs, and reading and writing a whole file byte for byte.
#include "editor.h"

#include <cstring>

const char FileFilter[] =
    "Text Files  (*.TXT)\0*.txt\0"
    "ASCII Files (*.ASC)\0*.asc\0"
    "All Files   (*.*)\0*.*\0";

OPENFILENAME FileDialogRecord;

namespace {

const char PRODUCT_NAME[] = "Decimon";
const char ERROR_OPENING_FILE[] = "Error opening file";
const char OUT_OF_MEMORY[] = "Out of memory; quit Decimon \nand restart with smaller file.";
const char ZERO_BYTE_IN_FILE[] = "File contains a zero byte and cannot be edited";

constexpr int READ_DENY_WRITE = OF_READ | OF_SHARE_DENY_WRITE;  // 0x20
constexpr int WRITE_EXCLUSIVE = OF_WRITE | OF_SHARE_EXCLUSIVE;  // 0x11

void EmptyDocumentName()
{
    FilePath[0] = '\0';
    FileTitle[0] = '\0';
}

// The file dialogs move the current directory, so a relative name would
// later be saved somewhere else: the name is made absolute now. A name whose
// full path does not fit FilePath is refused whole rather than cut.
bool StoreAbsolutePath(LPCSTR name)
{
    OFSTRUCT parsed = {};
    if (OpenFile(name, &parsed, OF_PARSE) == HFILE_ERROR) {
        return false;
    }
    size_t length = strnlen(parsed.szPathName, sizeof parsed.szPathName);
    if (length >= sizeof FilePath) {
        return false;
    }
    std::memcpy(FilePath, parsed.szPathName, length + 1);
    return true;
}

bool FileExists(LPCSTR path)
{
    OFSTRUCT info = {};
    return OpenFile(path, &info, OF_EXIST) != HFILE_ERROR;
}

// No file and no directory of that name: one the user may create.
bool NameIsFree(LPCSTR path)
{
    OFSTRUCT info = {};
    return OpenFile(path, &info, OF_EXIST) == HFILE_ERROR && info.nErrCode == ERROR_FILE_NOT_FOUND;
}

bool EditTextEquals(HWND edit, const char *text)
{
    HLOCAL textHandle = HLOCAL(SendMessage(edit, EM_GETHANDLE, 0, 0));
    const char *editText = static_cast<const char *>(LocalLock(textHandle));
    bool equal = editText != nullptr && std::strcmp(editText, text) == 0;
    LocalUnlock(textHandle);
    return equal;
}

// Both dialogs share the one record; the flags word is written whole.
BOOL RunFileDialog(BOOL (*dialog)(OPENFILENAME *), HWND owner, LPSTR path, LPSTR title,
                   DWORD flags)
{
    FileDialogRecord.hwndOwner = owner;
    FileDialogRecord.lpstrFile = path;
    FileDialogRecord.lpstrFileTitle = title;
    FileDialogRecord.Flags = flags;
    return dialog(&FileDialogRecord);
}

// Writes the document to FilePath; a failure is told and keeps Modified.
LRESULT WriteDocument(HWND window)
{
    if (SaveFile(EditWindow, FilePath)) {
        Modified = 0;
        return 1;
    }
    ShowWarning(window, "Could not write file", PRODUCT_NAME);
    return 0;
}

}  // namespace

int AskSaveChanges(HWND owner, LPCSTR name)
{
    char question[600];
    wsprintf(question, "Save current changes in %s?", name[0] != '\0' ? name : "(untitled)");
    int answer = MessageBox(owner, question, PRODUCT_NAME, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES && SendMessage(owner, WM_COMMAND, IDM_SAVE, 0) == 0) {
        answer = IDCANCEL;
    }
    return answer;
}

void InitFileDialog(HWND owner)
{
    FileDialogRecord.lStructSize = 72;
    FileDialogRecord.hwndOwner = owner;
    FileDialogRecord.hInstance = 0;
    FileDialogRecord.lpstrFilter = FileFilter;
    FileDialogRecord.lpstrCustomFilter = nullptr;
    FileDialogRecord.nMaxCustFilter = 0;
    FileDialogRecord.nFilterIndex = 0;
    FileDialogRecord.lpstrFile = nullptr;
    FileDialogRecord.nMaxFile = sizeof FilePath;
    FileDialogRecord.lpstrFileTitle = nullptr;
    FileDialogRecord.nMaxFileTitle = sizeof FileTitle;
    FileDialogRecord.lpstrInitialDir = nullptr;
    FileDialogRecord.lpstrTitle = nullptr;
    FileDialogRecord.Flags = 0;
    FileDialogRecord.nFileOffset = 0;
    FileDialogRecord.nFileExtension = 0;
    FileDialogRecord.lpstrDefExt = "txt";
    FileDialogRecord.lCustData = 0;
    FileDialogRecord.lpfnHook = nullptr;
    FileDialogRecord.lpTemplateName = nullptr;
}

BOOL ChooseOpenFile(HWND owner, LPSTR path, LPSTR title)
{
    return RunFileDialog(GetOpenFileName, owner, path, title, OFN_CREATEPROMPT);
}

BOOL ChooseSaveFile(HWND owner, LPSTR path, LPSTR title)
{
    return RunFileDialog(GetSaveFileName, owner, path, title, OFN_OVERWRITEPROMPT);
}

LONG GetFileLength(HFILE file)
{
    LONG position = _llseek(file, 0, 1);
    LONG length = _llseek(file, 0, 2);
    _llseek(file, position, 0);
    return length;
}

int LoadFile(HWND edit, LPCSTR path)
{
    HFILE file = _lopen(path, READ_DENY_WRITE);
    if (file == HFILE_ERROR) {
        ShowWarning(0, ERROR_OPENING_FILE, PRODUCT_NAME);
        return 0;
    }
    LONG length = GetFileLength(file);
    // A file whose length cannot be taken cannot be read as a whole either.
    if (length < 0) {
        _lclose(file);
        ShowWarning(0, ERROR_OPENING_FILE, PRODUCT_NAME);
        return 0;
    }
    if (length > MAX_TEXT) {
        _lclose(file);
        ShowWarning(0, "File too long (32000 bytes max)", PRODUCT_NAME);
        return 0;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(length) + 1);
    char *text = block != 0 ? static_cast<char *>(GlobalLock(block)) : nullptr;
    if (text == nullptr) {
        ShowWarning(0, OUT_OF_MEMORY, PRODUCT_NAME);
        _lclose(file);
        if (block != 0) {
            GlobalFree(block);
        }
        return 0;
    }
    // Only the whole file is the document: a part of it under the file's
    // name would replace the rest at the next Save.
    UINT read = _lread(file, text, UINT(length));
    _lclose(file);
    const char *refusal = nullptr;
    if (read != UINT(length)) {
        refusal = ERROR_OPENING_FILE;
    } else if (std::memchr(text, '\0', size_t(length)) != nullptr) {
        // The edit text ends at its first zero byte.
        refusal = ZERO_BYTE_IN_FILE;
    }
    if (refusal != nullptr) {
        GlobalUnlock(block);
        GlobalFree(block);
        ShowWarning(0, refusal, PRODUCT_NAME);
        return 0;
    }
    text[length] = '\0';
    SetWindowText(edit, text);
    // The edit control may lack the memory for the text; it says so itself,
    // and the document must then not take the file's name.
    bool loaded = EditTextEquals(edit, text);
    GlobalUnlock(block);
    GlobalFree(block);
    return loaded ? 1 : 0;
}

int SaveFile(HWND edit, LPCSTR path)
{
    // Opening the file exclusively is the check that no other program holds
    // it; the text itself goes through a replacement that never leaves a
    // partly written file in place of the old one.
    HFILE file = _lopen(path, WRITE_EXCLUSIVE);
    if (file == HFILE_ERROR) {
        file = _lcreat(path, 0);
    }
    if (file == HFILE_ERROR) {
        return 0;
    }
    LONG length = GetWindowTextLength(edit);
    HLOCAL textHandle = HLOCAL(SendMessage(edit, EM_GETHANDLE, 0, 0));
    const char *text = static_cast<const char *>(LocalLock(textHandle));
    LONG written = text != nullptr ? ReplaceFileContents(file, path, text, length) : -1;
    _lclose(file);
    LocalUnlock(textHandle);
    return written == length ? 1 : 0;
}

void SaveRecoveryCopy(HWND edit)
{
    // Nobody is there to answer: the text goes to a new file beside the
    // document (decimon.save here for an untitled one), never over a file.
    char base[sizeof FilePath + 8];
    wsprintf(base, "%s.save", FilePath[0] != '\0' ? FilePath : "decimon");
    char path[sizeof base + 8];
    wsprintf(path, "%s", base);
    HFILE file = CreateNewFile(path);
    for (int number = 1; file == HFILE_ERROR && FileExists(path) && number < 1000; ++number) {
        wsprintf(path, "%s.%d", base, number);
        file = CreateNewFile(path);
    }
    if (file == HFILE_ERROR) {
        return;
    }
    UINT length = UINT(GetWindowTextLength(edit));
    HLOCAL textHandle = HLOCAL(SendMessage(edit, EM_GETHANDLE, 0, 0));
    const char *text = static_cast<const char *>(LocalLock(textHandle));
    if (text != nullptr && length > 0) {
        _lwrite(file, text, length);
    }
    _lclose(file);
    LocalUnlock(textHandle);
}

void LoadStartupFile(LPCSTR commandLine)
{
    if (commandLine == nullptr || commandLine[0] == '\0') {
        return;
    }
    if (!StoreAbsolutePath(commandLine)) {
        ShowWarning(0, ERROR_OPENING_FILE, PRODUCT_NAME);
        EmptyDocumentName();
        return;
    }
    GetFileTitle(FilePath, FileTitle, sizeof FileTitle);
    // Only a name that does not exist yet is kept, for a later Save to
    // create; a file that exists but was refused must never be overwritten by
    // a Save of a text that is not its own.
    if (!LoadFile(EditWindow, FilePath) && FileExists(FilePath)) {
        EmptyDocumentName();
    }
    // The edit control reports the loaded text as a change.
    Modified = 0;
}

void NewDocument(HWND window)
{
    if (Modified && AskSaveChanges(window, FileTitle) == IDCANCEL) {
        return;
    }
    SetWindowText(EditWindow, "");
    EmptyDocumentName();
    SetCaption(window);
    Modified = 0;
}

void OpenDocument(HWND window)
{
    if (Modified && AskSaveChanges(window, FileTitle) == IDCANCEL) {
        return;
    }
    if (ChooseOpenFile(window, FilePath, FileTitle)) {
        // The dialog returns a name that does not exist only when the user
        // agreed to create the file: an empty document under that name,
        // which the first Save creates.
        if (NameIsFree(FilePath)) {
            SetWindowText(EditWindow, "");
        } else if (!LoadFile(EditWindow, FilePath)) {
            EmptyDocumentName();
        }
    }
    SetCaption(window);
    Modified = 0;
}

LRESULT SaveDocument(HWND window)
{
    if (FilePath[0] == '\0') {
        return SaveDocumentAs(window);
    }
    return WriteDocument(window);
}

LRESULT SaveDocumentAs(HWND window)
{
    if (!ChooseSaveFile(window, FilePath, FileTitle)) {
        return 0;
    }
    SetCaption(window);
    return WriteDocument(window);
}
