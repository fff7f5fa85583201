// Find and replace: the modeless Find and Replace dialogs, their
// notifications, and a plain forward, case-sensitive search without wrap.
#include "editor.h"

#include <cstring>

char FindWhat[256];
char ReplaceWith[256];
FINDREPLACE FindRecord;
FINDREPLACE ReplaceRecord;

namespace {

// The occurrence the last successful search selected, from its start to
// its end; empty before the first.
WORD FoundStart;
WORD FoundEnd;

constexpr DWORD HIDDEN_OPTIONS = FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD;

void FillRecord(FINDREPLACE *record, HWND owner, LPSTR replaceWith, WORD replaceWithLength) {
  record->lStructSize = 36;
  record->hwndOwner = owner;
  record->hInstance = 0;
  record->Flags = HIDDEN_OPTIONS;
  record->lpstrFindWhat = FindWhat;
  record->lpstrReplaceWith = replaceWith;
  record->wFindWhatLen = sizeof FindWhat;
  record->wReplaceWithLen = replaceWithLength;
  record->lCustData = 0;
  record->lpfnHook = nullptr;
  record->lpTemplateName = nullptr;
}

WORD SelectionEnd() {
  return HIWORD(SendMessage(EditWindow, EM_GETSEL, 0, 0));
}

void ShowTextNotFound(HWND window) {
  ShowWarning(window, "Text not found", "Decimon");
}

}  // namespace

HWND OpenFindDialog(HWND owner) {
  FillRecord(&FindRecord, owner, nullptr, 0);
  return FindText(&FindRecord);
}

HWND OpenReplaceDialog(HWND owner) {
  FillRecord(&ReplaceRecord, owner, ReplaceWith, sizeof ReplaceWith);
  return ReplaceText(&ReplaceRecord);
}

int SearchText(HWND edit, WORD *searchPos, const FINDREPLACE *record) {
  const char *sought = record->lpstrFindWhat;
  if (sought == nullptr || sought[0] == '\0') {
    return 0;
  }
  HLOCAL textHandle = static_cast<HLOCAL>(SendMessage(edit, EM_GETHANDLE, 0, 0));
  const char *text = static_cast<const char *>(LocalLock(textHandle));
  if (text == nullptr) {
    return 0;
  }
  // The text may have become shorter than the remembered position.
  const char *found = nullptr;
  if (*searchPos <= std::strlen(text)) {
    found = std::strstr(text + *searchPos, sought);
  }
  WORD start = found != nullptr ? static_cast<WORD>(found - text) : 0;
  LocalUnlock(textHandle);
  if (found == nullptr) {
    return 0;
  }
  *searchPos = static_cast<WORD>(start + std::strlen(sought));
  FoundStart = start;
  FoundEnd = *searchPos;
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(start, *searchPos));
  return 1;
}

int FindAgain(HWND edit, WORD *searchPos) {
  FINDREPLACE record = {};
  record.lpstrFindWhat = FindWhat;
  return SearchText(edit, searchPos, &record);
}

namespace {

// True when the selection is still the occurrence the last search found:
// it ends at `searchPos` and its text is the sought text, unchanged.
bool FoundMatchSelected(HWND edit, WORD searchPos, const FINDREPLACE *record) {
  const char *sought = record->lpstrFindWhat;
  LRESULT selection = SendMessage(edit, EM_GETSEL, 0, 0);
  if (FoundEnd == FoundStart || LOWORD(selection) != FoundStart || HIWORD(selection) != FoundEnd ||
      FoundEnd != searchPos || sought == nullptr ||
      std::strlen(sought) != static_cast<size_t>(FoundEnd - FoundStart)) {
    return false;
  }
  HLOCAL textHandle = static_cast<HLOCAL>(SendMessage(edit, EM_GETHANDLE, 0, 0));
  const char *text = static_cast<const char *>(LocalLock(textHandle));
  if (text == nullptr) {
    return false;
  }
  bool unchanged = FoundEnd <= std::strlen(text) &&
                   std::memcmp(text + FoundStart, sought, FoundEnd - FoundStart) == 0;
  LocalUnlock(textHandle);
  return unchanged;
}

// Replaces the selected match, which ends at `searchPos`: 1 when replaced,
// -1 when the edit control refused the replacement.
int ReplaceFoundMatch(HWND edit, WORD *searchPos, const FINDREPLACE *record) {
  const char *replacement = record->lpstrReplaceWith != nullptr ? record->lpstrReplaceWith : "";
  WORD matchStart = static_cast<WORD>(*searchPos - std::strlen(record->lpstrFindWhat));
  WORD behindReplacement = static_cast<WORD>(matchStart + std::strlen(replacement));
  int lengthBefore = GetWindowTextLength(edit);
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(replacement));
  // A refused replacement inserts nothing and leaves the match selected;
  // an accepted one leaves the caret behind the inserted text, where the
  // next search resumes, so that it never finds what it has just inserted.
  LRESULT selection = SendMessage(edit, EM_GETSEL, 0, 0);
  int expectedLength = lengthBefore - static_cast<int>(*searchPos - matchStart) +
                       static_cast<int>(std::strlen(replacement));
  bool replaced = GetWindowTextLength(edit) == expectedLength &&
                  LOWORD(selection) == behindReplacement && HIWORD(selection) == behindReplacement;
  if (!replaced) {
    return -1;
  }
  *searchPos = behindReplacement;
  FoundStart = FoundEnd = 0;
  return 1;
}

}  // namespace

int ReplaceNext(HWND edit, WORD *searchPos, const FINDREPLACE *record) {
  if (!SearchText(edit, searchPos, record)) {
    return 0;
  }
  return ReplaceFoundMatch(edit, searchPos, record);
}

int HasFindText() {
  return FindWhat[0] != '\0' ? 1 : 0;
}

namespace {

// The selection and the text's length as the last search, or the opening
// of a dialog, left them. When the user has since moved the caret, changed
// the selection or edited the text, the dialog's next search starts behind
// the selection, as the opening does: where the user sees it start.
WORD LeftSelectionStart;
WORD LeftSelectionEnd;
int LeftTextLength;

void RememberWhereSearchLeft() {
  LRESULT selection = SendMessage(EditWindow, EM_GETSEL, 0, 0);
  LeftSelectionStart = LOWORD(selection);
  LeftSelectionEnd = HIWORD(selection);
  LeftTextLength = GetWindowTextLength(EditWindow);
}

void StartWhereTheUserSees() {
  LRESULT selection = SendMessage(EditWindow, EM_GETSEL, 0, 0);
  if (LOWORD(selection) != LeftSelectionStart || HIWORD(selection) != LeftSelectionEnd ||
      GetWindowTextLength(EditWindow) != LeftTextLength) {
    SearchPos = HIWORD(selection);
  }
}

// Replace All from SearchPos to the end, the match shown included.
void ReplaceAll(HWND window, FINDREPLACE *record) {
  int replaced = FoundMatchSelected(EditWindow, SearchPos, record)
                     ? ReplaceFoundMatch(EditWindow, &SearchPos, record)
                     : ReplaceNext(EditWindow, &SearchPos, record);
  if (replaced == 0) {
    ShowTextNotFound(window);
  }
  while (replaced == 1) {
    replaced = ReplaceNext(EditWindow, &SearchPos, record);
  }
}

}  // namespace

void SearchCommand(HWND window, WORD command) {
  SearchPos = SelectionEnd();
  if (command == IDM_FINDNEXT && HasFindText()) {
    FindAgain(EditWindow, &SearchPos);
    RememberWhereSearchLeft();
    return;
  }
  // One dialog at a time: a command arriving while one is open (F3 from
  // the edit text, or a command sent from outside) opens no second one.
  if (FindDialog != 0) {
    return;
  }
  FindDialog = command == IDM_REPLACE ? OpenReplaceDialog(window) : OpenFindDialog(window);
  RememberWhereSearchLeft();
}

void AnswerFindReplace(HWND window, FINDREPLACE *record) {
  DWORD flags = record->Flags;
  if (flags & FR_DIALOGTERM) {
    FindDialog = 0;
  }
  if (!(flags & (FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL))) {
    return;
  }
  StartWhereTheUserSees();
  if (flags & FR_FINDNEXT) {
    if (!SearchText(EditWindow, &SearchPos, record)) {
      ShowTextNotFound(window);
    }
  }
  if (flags & FR_REPLACE) {
    if (FoundMatchSelected(EditWindow, SearchPos, record)) {
      // Replace acts on the match it shows, then shows the next one,
      // so that the user sees what the next press changes.
      if (ReplaceFoundMatch(EditWindow, &SearchPos, record) == 1) {
        SearchText(EditWindow, &SearchPos, record);
      }
    } else if (ReplaceNext(EditWindow, &SearchPos, record) == 0) {
      ShowTextNotFound(window);
    }
  }
  if (flags & FR_REPLACEALL) {
    ReplaceAll(window, record);
  }
  RememberWhereSearchLeft();
}
