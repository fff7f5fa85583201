// The Open and Save As dialogs, modal dialogs of the layer on an
// OPENFILENAME record: a file name field, the files of the directory that
// match the chosen pattern (without regard to case), the directory list,
// the "List Files of Type" choice and the read-only box. Navigating moves
// the current directory unless OFN_NOCHANGEDIR. OK fills the record's
// buffers only with a path that fits them whole; Cancel leaves them alone.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commdlg.h"
#include "kernel.h"
#include "layer.h"
#include "open_dialogs.h"

namespace {

constexpr DWORD OpenFileNameSize = 72;
constexpr DWORD ControlStyle = WS_CHILD | WS_VISIBLE;

struct FileDialog {
  OPENFILENAME *record = nullptr;
  bool save = false;
  std::string title;
  std::string initialName;
  std::string directory;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  size_t filter = 0;
  std::string pattern;
  std::vector<DialogControl> controls;
  DialogResource resource{};
};

FileDialog &DialogOf(HWND window) {
  return DialogState<FileDialog>(window);
}

// One row a control: class, text, identifier, x, y, width, height (dialog
// units, on whole cells: 3 across, 8 down), style.
std::vector<DialogControl> FileDialogControls(bool readOnlyShown) {
  std::vector<DialogControl> controls = {
      // clang-format off
        {"static", "File &Name:", -1, 6, 8, 99, 8, ControlStyle | SS_LEFT},
        {"edit", "", FileNameField, 6, 16, 102, 24, ControlStyle | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {"listbox", "", FileList, 6, 40, 102, 80,
         ControlStyle | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY},
        {"static", "List Files of &Type:", -1, 6, 120, 102, 8, ControlStyle | SS_LEFT},
        {"combobox", "", FileTypeList, 6, 128, 102, 24, ControlStyle | WS_BORDER | WS_TABSTOP},
        {"static", "&Directories:", -1, 114, 8, 66, 8, ControlStyle | SS_LEFT},
        {"static", "", DirectoryText, 114, 16, 108, 8, ControlStyle | SS_LEFT},
        {"listbox", "", DirectoryList, 114, 24, 66, 96,
         ControlStyle | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY},
        {"button", "OK", IDOK, 186, 24, 36, 16, ControlStyle | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {"button", "Cancel", IDCANCEL, 186, 48, 36, 16, ControlStyle | WS_TABSTOP | BS_PUSHBUTTON},
      // clang-format on
  };
  if (readOnlyShown)
    controls.push_back({"button", "&Read Only", ReadOnlyBox, 183, 72, 42, 8,
                        ControlStyle | WS_TABSTOP | BS_AUTOCHECKBOX});
  return controls;
}

bool HasWildcards(const std::string &name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool IsDirectory(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string LastComponent(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A pattern may list several, separated by ';'. "*.*" matches every name,
// with an extension or without, as it does on the platform.
bool MatchesPattern(const std::string &patterns, const std::string &name) {
  size_t at = 0;
  while (at <= patterns.size()) {
    size_t end = patterns.find(';', at);
    if (end == std::string::npos)
      end = patterns.size();
    std::string pattern = patterns.substr(at, end - at);
    if (pattern == "*.*")
      pattern = "*";
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
      return true;
    at = end + 1;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> ParseFilters(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> filters;
  while (filter && *filter) {
    std::string description = filter;
    filter += description.size() + 1;
    std::string pattern = filter;
    filter += pattern.size() + 1;
    filters.emplace_back(description, pattern);
  }
  if (filters.empty())
    filters.emplace_back("All Files (*.*)", "*.*");
  return filters;
}

int Ask(HWND dialog, const std::string &path, const char *question, UINT flags) {
  std::string text = path + "\n" + question;
  return MessageBox(dialog, text.c_str(), DialogOf(dialog).title.c_str(), flags);
}

// The file and directory lists of the dialog's directory, its path above
// the directory list.
void FillLists(HWND dialog) {
  FileDialog &state = DialogOf(dialog);
  SendDlgItemMessage(dialog, FileList, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dialog, DirectoryList, LB_RESETCONTENT, 0, 0);
  SetDlgItemText(dialog, DirectoryText, state.directory.c_str());
  if (state.directory != "/")
    SendDlgItemMessage(dialog, DirectoryList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
  DIR *listing = opendir(state.directory.c_str());
  if (!listing)
    return;
  while (dirent *entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    std::string path = JoinPath(state.directory, name);
    if (IsDirectory(path)) {
      std::string shown = "[" + name + "]";
      SendDlgItemMessage(dialog, DirectoryList, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(shown.c_str()));
    } else if (IsFile(path) && MatchesPattern(state.pattern, name)) {
      SendDlgItemMessage(dialog, FileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
  }
  closedir(listing);
}

// The name field shows the pattern, selected, so that typing replaces it.
void ShowPattern(HWND dialog) {
  SetDlgItemText(dialog, FileNameField, DialogOf(dialog).pattern.c_str());
  SendDlgItemMessage(dialog, FileNameField, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

// In a new directory the name field starts afresh, as when the dialog opens.
void ChangeDirectory(HWND dialog, const std::string &target) {
  FileDialog &state = DialogOf(dialog);
  std::string directory = JoinPath(target, ".");
  if (!IsDirectory(directory))
    return;
  state.directory = directory;
  if (!(state.record->Flags & OFN_NOCHANGEDIR)) {
    // When the process cannot follow, the lists still show the directory.
    int refused = chdir(directory.c_str());
    static_cast<void>(refused);
  }
  FillLists(dialog);
  ShowPattern(dialog);
}

void ChooseFilter(HWND dialog, size_t filter) {
  FileDialog &state = DialogOf(dialog);
  state.filter = filter;
  state.pattern = state.filters[filter].second;
  char name[1024];
  GetDlgItemText(dialog, FileNameField, name, sizeof name);
  if (name[0] == 0 || HasWildcards(name))
    SetDlgItemText(dialog, FileNameField, state.pattern.c_str());
  FillLists(dialog);
}

void EnterSelectedDirectory(HWND dialog) {
  LRESULT index = SendDlgItemMessage(dialog, DirectoryList, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR)
    return;
  char entry[1024];
  SendDlgItemMessage(dialog, DirectoryList, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(entry));
  std::string name(entry);
  if (name.size() >= 2)
    name = name.substr(1, name.size() - 2);
  ChangeDirectory(dialog, JoinPath(DialogOf(dialog).directory, name));
}

// The typed name with the default extension, which is added only when no
// file of the typed name exists; a name ending in a dot has no extension.
std::string CompletedPath(const FileDialog &state, const std::string &typed) {
  std::string path = ResolvedPath(state.directory, typed);
  std::string name = LastComponent(path);
  if (!name.empty() && name.back() == '.')
    return path.substr(0, path.size() - 1);
  LPCSTR extension = state.record->lpstrDefExt;
  if (extension && *extension && name.find('.') == std::string::npos && !IsFile(path))
    path += std::string(".") + extension;
  return path;
}

bool FitsBuffers(const OPENFILENAME &record, const std::string &path) {
  if (path.size() + 1 > record.nMaxFile)
    return false;
  size_t title = LastComponent(path).size();
  return !record.lpstrFileTitle || record.nMaxFileTitle == 0 || title + 1 <= record.nMaxFileTitle;
}

bool Confirmed(HWND dialog, const std::string &path) {
  FileDialog &state = DialogOf(dialog);
  DWORD flags = state.record->Flags;
  bool exists = IsFile(path);
  if (!exists && !state.save && (flags & OFN_FILEMUSTEXIST)) {
    Ask(dialog, path, "File not found.\nCheck the file name and try again.",
        MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!exists && (flags & OFN_CREATEPROMPT))
    return Ask(dialog, path, "This file does not exist.\nCreate the file?",
               MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (exists && state.save && (flags & OFN_OVERWRITEPROMPT))
    return Ask(dialog, path, "This file already exists.\nReplace existing file?",
               MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
  return true;
}

void FillRecord(HWND dialog, const std::string &path) {
  FileDialog &state = DialogOf(dialog);
  OPENFILENAME &record = *state.record;
  std::string title = LastComponent(path);
  std::memcpy(record.lpstrFile, path.c_str(), path.size() + 1);
  if (record.lpstrFileTitle && record.nMaxFileTitle > 0)
    std::memcpy(record.lpstrFileTitle, title.c_str(), title.size() + 1);
  record.nFileOffset = static_cast<WORD>(path.size() - title.size());
  size_t dot = title.rfind('.');
  record.nFileExtension =
      dot == std::string::npos ? 0 : static_cast<WORD>(record.nFileOffset + dot + 1);
  record.nFilterIndex = static_cast<DWORD>(state.filter + 1);
  if (GetDlgItem(dialog, ReadOnlyBox)) {
    if (IsDlgButtonChecked(dialog, ReadOnlyBox))
      record.Flags |= OFN_READONLY;
    else
      record.Flags &= ~OFN_READONLY;
  }
}

// A leading "~" is the home directory, as in a shell ("~/notes/q.txt");
// "~name", and "~" while HOME is not set, stay as typed.
std::string WithHomeExpanded(const std::string &typed) {
  if (typed.empty() || typed[0] != '~' || (typed.size() > 1 && typed[1] != '/'))
    return typed;
  const char *home = std::getenv("HOME");
  if (!home || !*home)
    return typed;
  return home + typed.substr(1);
}

// OK: a pattern filters the list, a directory is entered, a file name is
// completed, checked against the buffers and the prompts, and returned.
void AcceptName(HWND dialog) {
  FileDialog &state = DialogOf(dialog);
  char field[1024];
  GetDlgItemText(dialog, FileNameField, field, sizeof field);
  std::string typed = field;
  typed.erase(0, typed.find_first_not_of(' '));
  typed.erase(typed.find_last_not_of(' ') + 1);
  typed = WithHomeExpanded(typed);
  if (typed.empty())
    return;
  if (HasWildcards(typed)) {
    std::string path = JoinPath(state.directory, typed);
    state.pattern = LastComponent(path);
    ShowPattern(dialog);
    ChangeDirectory(dialog, path.substr(0, path.size() - state.pattern.size()));
    return;
  }
  // A typed ".." after a link goes where the system goes.
  std::string named = ResolvedPath(state.directory, typed);
  if (IsDirectory(named)) {
    ChangeDirectory(dialog, named);
    return;
  }
  std::string path = CompletedPath(state, typed);
  if (!FitsBuffers(*state.record, path)) {
    Ask(dialog, path, "The path and file name are too long.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::string directory = path.substr(0, path.size() - LastComponent(path).size());
  if (!IsDirectory(directory)) {
    Ask(dialog, path, "Path does not exist.\nCheck the path and try again.",
        MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!Confirmed(dialog, path))
    return;
  FillRecord(dialog, path);
  EndDialog(dialog, 1);
}

BOOL OnInitDialog(HWND dialog, FileDialog &state) {
  for (const auto &filter : state.filters)
    SendDlgItemMessage(dialog, FileTypeList, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(filter.first.c_str()));
  SendDlgItemMessage(dialog, FileTypeList, LB_SETCURSEL, static_cast<WPARAM>(state.filter), 0);
  const std::string &name = state.initialName.empty() ? state.pattern : state.initialName;
  SetDlgItemText(dialog, FileNameField, name.c_str());
  SendDlgItemMessage(dialog, FileNameField, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  if (GetDlgItem(dialog, ReadOnlyBox))
    CheckDlgButton(dialog, ReadOnlyBox, (state.record->Flags & OFN_READONLY) ? 1 : 0);
  FillLists(dialog);
  return TRUE;
}

BOOL OnCommand(HWND dialog, FileDialog &, WPARAM id, WORD code) {
  switch (id) {
    case IDOK:
      if (GetFocus() == GetDlgItem(dialog, DirectoryList))
        EnterSelectedDirectory(dialog);
      else
        AcceptName(dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case FileList:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
        char name[1024];
        LRESULT index = SendDlgItemMessage(dialog, FileList, LB_GETCURSEL, 0, 0);
        if (index == LB_ERR)
          return TRUE;
        SendDlgItemMessage(dialog, FileList, LB_GETTEXT, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(name));
        SetDlgItemText(dialog, FileNameField, name);
        if (code == LBN_DBLCLK)
          AcceptName(dialog);
      }
      return TRUE;
    case DirectoryList:
      if (code == LBN_DBLCLK)
        EnterSelectedDirectory(dialog);
      return TRUE;
    case FileTypeList:
      if (code == LBN_SELCHANGE) {
        LRESULT index = SendDlgItemMessage(dialog, FileTypeList, LB_GETCURSEL, 0, 0);
        if (index != LB_ERR)
          ChooseFilter(dialog, static_cast<size_t>(index));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// The dialog starts in the directory of a path in the file buffer, else in
// the initial directory, else in the current one; the field shows the
// buffer's name, or the pattern when the buffer is empty.
void PrepareDialog(FileDialog &state, OPENFILENAME *record, bool save) {
  state.record = record;
  state.save = save;
  state.title = record->lpstrTitle ? record->lpstrTitle : save ? "Save As" : "Open";
  state.filters = ParseFilters(record->lpstrFilter);
  state.filter = record->nFilterIndex >= 1 && record->nFilterIndex <= state.filters.size()
                     ? static_cast<size_t>(record->nFilterIndex - 1)
                     : 0;
  state.pattern = state.filters[state.filter].second;
  state.directory = record->lpstrInitialDir && *record->lpstrInitialDir
                        ? AbsolutePath(record->lpstrInitialDir)
                        : CurrentDirectory();
  std::string buffered(record->lpstrFile, strnlen(record->lpstrFile, record->nMaxFile));
  state.initialName = buffered;
  if (buffered.find('/') != std::string::npos) {
    std::string path = JoinPath(state.directory, buffered);
    std::string directory = path.substr(0, path.size() - LastComponent(path).size());
    if (IsDirectory(directory)) {
      state.directory = JoinPath(directory, ".");
      state.initialName = LastComponent(path);
    }
  }
  state.controls = FileDialogControls(!(record->Flags & OFN_HIDEREADONLY));
  state.resource = {"",
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                    0,
                    0,
                    228,
                    168,
                    state.title.c_str(),
                    state.controls.data(),
                    state.controls.size()};
}

BOOL RunFileDialog(OPENFILENAME *record, bool save) {
  if (!record || record->lStructSize != OpenFileNameSize || !record->lpstrFile ||
      record->nMaxFile == 0)
    return FALSE;
  FileDialog state;
  PrepareDialog(state, record, save);
  BOOL chosen = DialogBoxFromTemplate(&state.resource, record->hwndOwner,
                                      CommonDialogProc<FileDialog, OnInitDialog, OnCommand>,
                                      reinterpret_cast<LPARAM>(&state)) == 1;
  // Its state lived on this stack.
  ForgetDialog(&state);
  return chosen;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME *record) {
  return RunFileDialog(record, false);
}

BOOL GetSaveFileName(OPENFILENAME *record) {
  return RunFileDialog(record, true);
}

int GetFileTitle(LPCSTR path, LPSTR title, WORD size) {
  if (!path)
    return -1;
  std::string name = LastComponent(path);
  if (name.size() + 1 > size || !title)
    return static_cast<int>(name.size() + 1);
  std::memcpy(title, name.c_str(), name.size() + 1);
  return 0;
}
