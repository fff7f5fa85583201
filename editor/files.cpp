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
const char COULD_NOT_WRITE_FILE[] = "Could not write file";
const char FILE_TOO_LONG[] = "File too long (32000 bytes max)";
const char OUT_OF_MEMORY[] = "Out of memory; quit Decimon \nand restart with smaller file.";
const char ZERO_BYTE_IN_FILE[] = "File contains a zero byte and cannot be edited";
const char NOT_READ_WHOLE[] = "The file could not be read whole";

constexpr int READ_DENY_WRITE = OF_READ | OF_SHARE_DENY_WRITE;  // 0x20
constexpr int WRITE_EXCLUSIVE = OF_WRITE | OF_SHARE_EXCLUSIVE;  // 0x11

// Recovery files take the names NAME.save, NAME.save.1 ... NAME.save.99.
constexpr int LAST_RECOVERY_NUMBER = 99;

// The document's file as it was seen at load and at the last save, so that
// Save notices when another program changed it since. Not known for an
// untitled document, nor right after Save As chose a name.
FILEIDENTITY DocumentOnDisk;
bool DocumentOnDiskKnown = false;

// The document was opened with the Open dialog's Read Only box checked: Save
// never writes it, but asks for a name.
bool DocumentReadOnly = false;

// The complete new texts of interrupted saves told of at the load of the
// document: the user knows of them, and its next successful save removes
// them. One found later, at a save, is told and kept.
constexpr int MOST_DRAFTS_REMOVED = 8;
char ToldDrafts[MOST_DRAFTS_REMOVED][800];
int ToldDraftCount = 0;

void RememberDocumentOnDisk(LPCSTR path) {
  GetFileIdentity(path, &DocumentOnDisk);
  DocumentOnDiskKnown = true;
}

void ForgetDocumentOnDisk() {
  DocumentOnDiskKnown = false;
}

// The change time is compared too: a rewrite that puts the modification
// time back (cp -p, touch -r) cannot put it back.
bool SameFile(const FILEIDENTITY &one, const FILEIDENTITY &other) {
  return one.exists == other.exists && one.device == other.device && one.inode == other.inode &&
         one.size == other.size && one.modifiedSeconds == other.modifiedSeconds &&
         one.modifiedNanoseconds == other.modifiedNanoseconds &&
         one.changedSeconds == other.changedSeconds &&
         one.changedNanoseconds == other.changedNanoseconds;
}

// A file that is gone holds nothing a save could destroy; one that appeared
// where there was none, or changed, does. The file is the one open as
// `file` for the save, where it could be opened, so that no save by another
// program comes between the look and the writing.
bool ChangedOnDisk(HFILE file, LPCSTR path) {
  FILEIDENTITY now;
  BOOL seen = file != HFILE_ERROR ? GetOpenFileIdentity(file, &now) : GetFileIdentity(path, &now);
  return DocumentOnDiskKnown && seen && !SameFile(now, DocumentOnDisk);
}

void EmptyDocumentName() {
  FilePath[0] = '\0';
  FileTitle[0] = '\0';
  ForgetDocumentOnDisk();
  ToldDraftCount = 0;
  DocumentReadOnly = false;
}

// Tells of each complete new text of an interrupted save not told before;
// with `removeLater`, those that fit are remembered for the next save to
// remove.
void TellOfUnfinishedSaves(HWND owner, LPCSTR path, bool removeLater) {
  char copy[800];
  char message[1024];
  while (FindUnfinishedSave(path, copy, sizeof copy)) {
    wsprintf(message,
             "An earlier save of this file was interrupted. Its new contents are kept in %s", copy);
    ShowWarning(owner, message, PRODUCT_NAME);
    if (removeLater && ToldDraftCount < MOST_DRAFTS_REMOVED) {
      std::memcpy(ToldDrafts[ToldDraftCount++], copy, sizeof copy);
    }
  }
}

void RemoveToldDrafts() {
  for (int told = 0; told < ToldDraftCount; ++told) {
    OFSTRUCT info = {};
    OpenFile(ToldDrafts[told], &info, OF_DELETE);
  }
  ToldDraftCount = 0;
}

// An earlier save of this file died before it was done: what it left (the
// old contents kept by a save in place, the complete new contents of one
// that was renaming) is the user's to take back.
void TellOfInterruptedSave(LPCSTR path) {
  char copy[800];
  char message[1024];
  if (FindKeptCopy(path, copy, sizeof copy)) {
    wsprintf(message,
             "An earlier save of this file was interrupted. Its old contents are kept in %s", copy);
    ShowWarning(0, message, PRODUCT_NAME);
  }
  ToldDraftCount = 0;
  TellOfUnfinishedSaves(0, path, true);
}

// "Error opening file PATH: REASON", so that the user knows which file and
// what to do about it.
void TellOpenFailure(LPCSTR path, LPCSTR reason, LPCSTR advice) {
  char message[1200];
  wsprintf(message, "%s %s: %s%s", ERROR_OPENING_FILE, path, reason, advice);
  ShowWarning(0, message, PRODUCT_NAME);
}

// "WHY: PATH", for a file that was read but cannot be the document.
void TellRefusedLoad(LPCSTR why, LPCSTR path) {
  char message[1200];
  wsprintf(message, "%s: %s", why, path);
  ShowWarning(0, message, PRODUCT_NAME);
}

void TellSystemOpenFailure(LPCSTR path) {
  char reason[200];
  GetOpenFailure(reason, sizeof reason);
  TellOpenFailure(path, reason, "");
}

// The name a document's recovery file takes in the state directory: the
// document's whole path with every '/' written as '%', so that documents of
// one name in different folders never meet ("%home%ann%QUOTES.TXT.save").
void StateRecoveryBase(LPSTR base, LPCSTR directory, LPCSTR path) {
  char name[sizeof FilePath];
  wsprintf(name, "%s", path);
  for (char *letter = name; *letter != '\0'; ++letter) {
    if (*letter == '/') {
      *letter = '%';
    }
  }
  wsprintf(base, "%s/%s.save", directory, name);
}

bool Newer(const FILEIDENTITY &one, const FILEIDENTITY &other) {
  return one.modifiedSeconds != other.modifiedSeconds
             ? one.modifiedSeconds > other.modifiedSeconds
             : one.modifiedNanoseconds > other.modifiedNanoseconds;
}

// Takes `candidate` as the recovery file found when it is there and newer
// than the one found so far.
void ConsiderRecoveryFile(LPCSTR candidate, char *found, FILEIDENTITY *foundIdentity) {
  FILEIDENTITY identity;
  if (GetFileIdentity(candidate, &identity) &&
      (found[0] == '\0' || Newer(identity, *foundIdentity))) {
    wsprintf(found, "%s", candidate);
    *foundIdentity = identity;
  }
}

// The recovery files of BASE: BASE, BASE.1 ... BASE.99.
void ConsiderRecoveryFiles(LPCSTR base, char *found, FILEIDENTITY *foundIdentity) {
  char candidate[1024];
  wsprintf(candidate, "%s", base);
  ConsiderRecoveryFile(candidate, found, foundIdentity);
  for (int number = 1; number <= LAST_RECOVERY_NUMBER; ++number) {
    wsprintf(candidate, "%s.%d", base, number);
    ConsiderRecoveryFile(candidate, found, foundIdentity);
  }
}

// A session that ended unasked kept its unsaved text in a recovery file
// (see SaveRecoveryCopy): beside the document, or in the state directory
// under the document's whole path. The newest is named, where there are
// several.
void TellOfRecoveryFile(LPCSTR path) {
  char found[1024] = "";
  FILEIDENTITY foundIdentity = {};
  char base[1024];
  wsprintf(base, "%s.save", path);
  ConsiderRecoveryFiles(base, found, &foundIdentity);
  char directory[512];
  if (FindStateDirectory(directory, sizeof directory)) {
    StateRecoveryBase(base, directory, path);
    ConsiderRecoveryFiles(base, found, &foundIdentity);
  }
  if (found[0] != '\0') {
    char message[1200];
    wsprintf(message, "Unsaved changes from an earlier session of this file are kept in %s", found);
    ShowWarning(0, message, PRODUCT_NAME);
  }
}

// The file dialogs move the current directory, so a relative name would
// later be saved somewhere else: the name is made absolute now. A name whose
// full path does not fit FilePath is refused whole rather than cut.
bool StoreAbsolutePath(LPCSTR name) {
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

bool FileExists(LPCSTR path) {
  OFSTRUCT info = {};
  return OpenFile(path, &info, OF_EXIST) != HFILE_ERROR;
}

// No file and no directory of that name: one the user may create.
bool NameIsFree(LPCSTR path) {
  OFSTRUCT info = {};
  return OpenFile(path, &info, OF_EXIST) == HFILE_ERROR && info.nErrCode == ERROR_FILE_NOT_FOUND;
}

bool EditTextEquals(HWND edit, const char *text) {
  HLOCAL textHandle = static_cast<HLOCAL>(SendMessage(edit, EM_GETHANDLE, 0, 0));
  const char *editText = static_cast<const char *>(LocalLock(textHandle));
  bool equal = editText != nullptr && std::strcmp(editText, text) == 0;
  LocalUnlock(textHandle);
  return equal;
}

// Both dialogs share the one record; the flags word is written whole.
BOOL RunFileDialog(BOOL (*dialog)(OPENFILENAME *), HWND owner, LPSTR path, LPSTR title,
                   DWORD flags) {
  FileDialogRecord.hwndOwner = owner;
  FileDialogRecord.lpstrFile = path;
  FileDialogRecord.lpstrFileTitle = title;
  FileDialogRecord.Flags = flags;
  return dialog(&FileDialogRecord);
}

// Writes the text to `path` through `file`, a handle of an exclusive open,
// or where that failed (HFILE_ERROR), one of its own. On failure `reason`
// holds the system's reason, or is empty when no call of the system failed.
int SaveThroughHandle(HWND edit, LPCSTR path, HFILE file, LPSTR reason, UINT size) {
  reason[0] = '\0';
  // The text is had first: a handle of _lcreat closed unused would empty
  // the file.
  LONG length = GetWindowTextLength(edit);
  HLOCAL textHandle = static_cast<HLOCAL>(SendMessage(edit, EM_GETHANDLE, 0, 0));
  const char *text = static_cast<const char *>(LocalLock(textHandle));
  if (text == nullptr) {
    LocalUnlock(textHandle);
    if (file != HFILE_ERROR) {
      _lclose(file);
    }
    return 0;
  }
  // Opening the file exclusively is the check that no other program holds
  // it. Whichever call gave the handle, the text goes through the one
  // replacement, which never empties, cuts or mixes the old file before
  // the new text is complete and flushed.
  if (file == HFILE_ERROR) {
    file = _lcreat(path, 0);
  }
  LONG written = file != HFILE_ERROR ? ReplaceFileContents(file, path, text, length) : -1;
  if (written != length) {
    GetWriteFailure(reason, size);
  }
  if (file != HFILE_ERROR) {
    _lclose(file);
  }
  LocalUnlock(textHandle);
  return written == length ? 1 : 0;
}

// Writes the document to FilePath; a failure is told and keeps Modified. The
// file as this program left it is remembered either way: a failed save
// that put the old text back is no change by another program. With
// `askIfChanged`, a file another program changed since (or another
// Decimon) is overwritten only when the user says so.
LRESULT WriteDocument(HWND window, bool askIfChanged) {
  // Another editor died saving this file since it was loaded: the user
  // hears of its text before this one takes the name.
  TellOfUnfinishedSaves(window, FilePath, false);
  HFILE file = _lopen(FilePath, WRITE_EXCLUSIVE);
  if (askIfChanged && ChangedOnDisk(file, FilePath) &&
      MessageBox(window, "The file has changed since it was opened. Overwrite it?", PRODUCT_NAME,
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    if (file != HFILE_ERROR) {
      _lclose(file);
    }
    return 0;
  }
  char reason[200];
  BOOL written = SaveThroughHandle(EditWindow, FilePath, file, reason, sizeof reason);
  RememberDocumentOnDisk(FilePath);
  if (written) {
    RemoveToldDrafts();
    Modified = 0;
    DocumentReadOnly = false;
    return 1;
  }
  // "Could not write file PATH: REASON", and where the old text could not
  // be put back, where it is.
  char message[2048];
  int told = wsprintf(message, "%s %s%s%s", COULD_NOT_WRITE_FILE, FilePath,
                      reason[0] != '\0' ? ": " : "", reason);
  char copy[800];
  if (GetDamagedFileCopy(copy, sizeof copy)) {
    wsprintf(message + told, ". The file is damaged; its old contents are kept in %s", copy);
  }
  ShowWarning(window, message, PRODUCT_NAME);
  return 0;
}

// Writes the edit text to the first free name of BASE, BASE.1 ... BASE.99;
// true when all of it was written.
bool WriteRecoveryFile(HWND edit, LPCSTR base) {
  LONG length = GetWindowTextLength(edit);
  HLOCAL textHandle = static_cast<HLOCAL>(SendMessage(edit, EM_GETHANDLE, 0, 0));
  const char *text = static_cast<const char *>(LocalLock(textHandle));
  char path[1024];
  wsprintf(path, "%s", base);
  bool written = text != nullptr && WriteNewFile(path, text, length) == length;
  for (int number = 1;
       text != nullptr && !written && FileExists(path) && number <= LAST_RECOVERY_NUMBER;
       ++number) {
    wsprintf(path, "%s.%d", base, number);
    written = WriteNewFile(path, text, length) == length;
  }
  LocalUnlock(textHandle);
  return written;
}

}  // namespace

int AskSaveChanges(HWND owner, LPCSTR name) {
  char question[600];
  wsprintf(question, "Save current changes in %s?", name[0] != '\0' ? name : "(untitled)");
  int answer = MessageBox(owner, question, PRODUCT_NAME, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES && SendMessage(owner, WM_COMMAND, IDM_SAVE, 0) == 0) {
    answer = IDCANCEL;
  }
  return answer;
}

void InitFileDialog(HWND owner) {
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

BOOL ChooseOpenFile(HWND owner, LPSTR path, LPSTR title) {
  return RunFileDialog(GetOpenFileName, owner, path, title, OFN_CREATEPROMPT);
}

BOOL ChooseSaveFile(HWND owner, LPSTR path, LPSTR title) {
  return RunFileDialog(GetSaveFileName, owner, path, title, OFN_OVERWRITEPROMPT);
}

LONG GetFileLength(HFILE file) {
  LONG position = _llseek(file, 0, 1);
  LONG length = _llseek(file, 0, 2);
  _llseek(file, position, 0);
  return length;
}

int LoadFile(HWND edit, LPCSTR path) {
  HFILE file = _lopen(path, READ_DENY_WRITE);
  if (file == HFILE_ERROR) {
    TellSystemOpenFailure(path);
    return 0;
  }
  // The identity is the open file's, taken before its length and its
  // text: whatever another program changes from here on makes it differ,
  // so that the next Save asks.
  FILEIDENTITY readFrom;
  BOOL identified = GetOpenFileIdentity(file, &readFrom);
  LONG length = GetFileLength(file);
  // A file whose length cannot be taken cannot be read as a whole either.
  if (!identified || length < 0) {
    _lclose(file);
    TellOpenFailure(path, NOT_READ_WHOLE, "");
    return 0;
  }
  if (length > MAX_TEXT) {
    _lclose(file);
    TellRefusedLoad(FILE_TOO_LONG, path);
    return 0;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(length) + 1);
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
  UINT read = _lread(file, text, static_cast<UINT>(length));
  _lclose(file);
  bool readWhole = read == static_cast<UINT>(length);
  // The edit text ends at its first zero byte.
  bool zeroByte = readWhole && std::memchr(text, '\0', static_cast<size_t>(length)) != nullptr;
  if (!readWhole || zeroByte) {
    GlobalUnlock(block);
    GlobalFree(block);
    if (readWhole) {
      TellRefusedLoad(ZERO_BYTE_IN_FILE, path);
    } else {
      TellOpenFailure(path, NOT_READ_WHOLE, "");
    }
    return 0;
  }
  text[length] = '\0';
  SetWindowText(edit, text);
  // The edit control may lack the memory for the text; it says so itself,
  // and the document must then not take the file's name.
  bool loaded = EditTextEquals(edit, text);
  GlobalUnlock(block);
  GlobalFree(block);
  if (!loaded) {
    return 0;
  }
  DocumentOnDisk = readFrom;
  DocumentOnDiskKnown = true;
  TellOfInterruptedSave(path);
  TellOfRecoveryFile(path);
  return 1;
}

int SaveFile(HWND edit, LPCSTR path) {
  char reason[200];
  return SaveThroughHandle(edit, path, _lopen(path, WRITE_EXCLUSIVE), reason, sizeof reason);
}

void SaveRecoveryCopy(HWND window) {
  // Nobody is there to answer: the text goes to a new file beside the
  // document (decimon.save here for an untitled one), never over a file;
  // where none can be made there, to the state directory under the
  // document's whole path. Failing both, the program says so and ends
  // with 1.
  char base[1024];
  wsprintf(base, "%s.save", FilePath[0] != '\0' ? FilePath : "decimon");
  if (WriteRecoveryFile(EditWindow, base)) {
    return;
  }
  // A name near the file system's limit leaves no room for ".save": the
  // state directory's decimon.save is short enough anywhere.
  char directory[512];
  if (GetStateDirectory(directory, sizeof directory)) {
    if (FilePath[0] != '\0') {
      StateRecoveryBase(base, directory, FilePath);
    } else {
      wsprintf(base, "%s/decimon.save", directory);
    }
    if (WriteRecoveryFile(EditWindow, base)) {
      return;
    }
    wsprintf(base, "%s/decimon.save", directory);
    if (FilePath[0] != '\0' && WriteRecoveryFile(EditWindow, base)) {
      return;
    }
  }
  MessageBox(window, "Could not write a recovery file; the unsaved changes are lost.", PRODUCT_NAME,
             MB_OK | MB_ICONSTOP);
  PostQuitMessage(1);
}

void LoadStartupFile(LPCSTR commandLine) {
  if (commandLine == nullptr || commandLine[0] == '\0') {
    return;
  }
  if (!StoreAbsolutePath(commandLine)) {
    TellOpenFailure(commandLine, "File name too long", "");
    EmptyDocumentName();
    return;
  }
  GetFileTitle(FilePath, FileTitle, sizeof FileTitle);
  // Only a name that nothing has yet is kept, for a later Save to create;
  // whatever was refused (a file, a directory, a loop of links) must never
  // be overwritten by a Save of a text that is not its own.
  if (NameIsFree(FilePath)) {
    TellOpenFailure(FilePath, "No such file or directory", ". Save will create it.");
    RememberDocumentOnDisk(FilePath);
  } else if (!LoadFile(EditWindow, FilePath)) {
    EmptyDocumentName();
  }
  // The edit control reports the loaded text as a change.
  Modified = 0;
}

void NewDocument(HWND window) {
  if (Modified && AskSaveChanges(window, FileTitle) == IDCANCEL) {
    return;
  }
  SetWindowText(EditWindow, "");
  EmptyDocumentName();
  SetCaption(window);
  Modified = 0;
}

// An Open that does not replace the text (cancelled, or the file refused)
// leaves the document exactly as it was: its name, its caption and
// Modified, so that changes given up at the prompt are still asked about
// when the window closes.
void OpenDocument(HWND window) {
  if (Modified && AskSaveChanges(window, FileTitle) == IDCANCEL) {
    return;
  }
  char path[sizeof FilePath];
  char title[sizeof FileTitle];
  std::memcpy(path, FilePath, sizeof path);
  std::memcpy(title, FileTitle, sizeof title);
  if (!ChooseOpenFile(window, FilePath, FileTitle)) {
    return;
  }
  bool readOnly = (FileDialogRecord.Flags & OFN_READONLY) != 0;
  // The dialog returns a name that does not exist only when the user
  // agreed to create the file: an empty document under that name, which
  // the first Save creates.
  if (NameIsFree(FilePath)) {
    SetWindowText(EditWindow, "");
    RememberDocumentOnDisk(FilePath);
  } else if (!LoadFile(EditWindow, FilePath)) {
    std::memcpy(FilePath, path, sizeof path);
    std::memcpy(FileTitle, title, sizeof title);
    return;
  }
  DocumentReadOnly = readOnly;
  SetCaption(window);
  Modified = 0;
}

LRESULT SaveDocument(HWND window) {
  // A document opened read-only is never written under its name: the Save
  // As dialog starts with that name for the user to keep or change.
  if (FilePath[0] == '\0' || DocumentReadOnly) {
    return SaveDocumentAs(window);
  }
  // Another program (or another Decimon) wrote the file since this one
  // last read or wrote it: its text would be lost without a word.
  return WriteDocument(window, true);
}

LRESULT SaveDocumentAs(HWND window) {
  if (!ChooseSaveFile(window, FilePath, FileTitle)) {
    return 0;
  }
  // The user chose this name and agreed to replace what is there.
  ForgetDocumentOnDisk();
  ToldDraftCount = 0;
  SetCaption(window);
  return WriteDocument(window, false);
}
