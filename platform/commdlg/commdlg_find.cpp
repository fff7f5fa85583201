// The Find and Replace dialogs: modeless dialogs of the layer on a
// FINDREPLACE record. Every command of the user reaches the owner as the
// registered message "commdlg_FindReplace" with exactly one command bit in
// the record's Flags, after the typed texts were copied into the record's
// buffers. While the find-what field is empty the command buttons are
// disabled and no command is sent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg.h"
#include "layer.h"
#include "open_dialogs.h"

namespace {

// Puts a modeless window over a caller's FINDREPLACE record and keeps the two in step while it is
// open. FindText and ReplaceText differ only in the flag they give OpenFindDialog, which checks
// the record, builds the control rows and hands a heap-allocated FindDialog to the shared dialog
// procedure. On WM_INITDIALOG that procedure has OnInitDialog fill the controls from the record;
// later commands go to OnCommand. The record is held by pointer and written on each command sent,
// so it and its buffers must outlive the window.
constexpr DWORD FindReplaceSize = 36;
constexpr DWORD ControlStyle = WS_CHILD | WS_VISIBLE;
// Flags lasts from one message to the next, so Notify clears all of these bits before it sets the
// new one.
constexpr DWORD CommandBits = FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM;

struct FindDialog {
  FINDREPLACE *record = nullptr;
  bool replace = false;
  UINT message = 0;
  std::vector<DialogControl> controls;
  // Points into `controls`, so that vector must not change once this is filled.
  DialogResource resource{};
};

// One row a control: class, text, identifier, x, y, width, height (dialog
// units, on whole cells: 3 across, 8 down), style. The FR_HIDE flags
// leave their rows out.
std::vector<DialogControl> FindDialogControls(bool replace, DWORD flags) {
  std::vector<DialogControl> controls = {
      {"static", "Fi&nd What:", -1, 3, 8, 39, 8, ControlStyle | SS_LEFT},
      {"edit", "", FindWhatField, 45, 0, 90, 24,
       ControlStyle | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
  };
  if (replace) {
    controls.push_back({"static", "Re&place With:", -1, 3, 32, 42, 8, ControlStyle | SS_LEFT});
    controls.push_back({"edit", "", ReplaceWithField, 45, 24, 90, 24,
                        ControlStyle | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL});
  }
  int optionsY = replace ? 56 : 32;
  if (!(flags & FR_HIDEWHOLEWORD))
    controls.push_back({"button", "Match &Whole Word Only", MatchWholeWordBox, 3,
                        static_cast<int16_t>(optionsY), 84, 8,
                        ControlStyle | WS_TABSTOP | BS_AUTOCHECKBOX});
  if (!(flags & FR_HIDEMATCHCASE))
    controls.push_back({"button", "Match &Case", MatchCaseBox, 3,
                        static_cast<int16_t>(optionsY + 8), 60, 8,
                        ControlStyle | WS_TABSTOP | BS_AUTOCHECKBOX});
  // Up and Down are plain BS_CHECKBOX, not automatic ones: a click shows nothing until OnCommand
  // sets both. The Replace dialog has neither box, so there FR_DOWN stays as the caller set it.
  if (!replace && !(flags & FR_HIDEUPDOWN)) {
    controls.push_back({"button", "Direction", -1, 90, 24, 45, 32, ControlStyle | BS_GROUPBOX});
    controls.push_back(
        {"button", "&Up", UpBox, 96, 32, 33, 8, ControlStyle | WS_TABSTOP | BS_CHECKBOX});
    controls.push_back(
        {"button", "&Down", DownBox, 96, 40, 33, 8, ControlStyle | WS_TABSTOP | BS_CHECKBOX});
  }
  controls.push_back(
      {"button", "&Find Next", IDOK, 141, 0, 42, 16, ControlStyle | WS_TABSTOP | BS_DEFPUSHBUTTON});
  if (replace) {
    controls.push_back({"button", "&Replace", ReplaceButton, 141, 24, 42, 16,
                        ControlStyle | WS_TABSTOP | BS_PUSHBUTTON});
    controls.push_back({"button", "Replace &All", ReplaceAllButton, 141, 48, 42, 16,
                        ControlStyle | WS_TABSTOP | BS_PUSHBUTTON});
  }
  controls.push_back({"button", "Cancel", IDCANCEL, 141, static_cast<int16_t>(replace ? 72 : 24),
                      42, 16, ControlStyle | WS_TABSTOP | BS_PUSHBUTTON});
  return controls;
}

bool FindWhatEmpty(HWND dialog) {
  return GetWindowTextLength(GetDlgItem(dialog, FindWhatField)) == 0;
}

// Runs at the start and on each change of the find-what field. The Find dialog has no replace
// buttons; the null from GetDlgItem skips them.
void EnableCommands(HWND dialog) {
  BOOL enable = FindWhatEmpty(dialog) ? FALSE : TRUE;
  for (int id : {IDOK, ReplaceButton, ReplaceAllButton})
    if (HWND button = GetDlgItem(dialog, id))
      EnableWindow(button, enable);
}

// Copies a field into a record buffer of `room` bytes, the zero included.
void CopyField(HWND dialog, int id, LPSTR buffer, WORD room) {
  if (buffer && room > 0)
    GetDlgItemText(dialog, id, buffer, room);
}

// Starts from the record's flags and changes only those whose box exists. With FR_HIDEMATCHCASE,
// an FR_MATCHCASE set by the owner comes back set, since a missing box says nothing about the
// user's choice.
DWORD OptionFlags(HWND dialog, DWORD flags) {
  const struct {
    int box;
    DWORD flag;
  } options[] = {
      {MatchWholeWordBox, FR_WHOLEWORD}, {MatchCaseBox, FR_MATCHCASE}, {DownBox, FR_DOWN}};
  for (const auto &option : options) {
    if (!GetDlgItem(dialog, option.box))
      continue;
    if (IsDlgButtonChecked(dialog, option.box))
      flags |= option.flag;
    else
      flags &= ~option.flag;
  }
  return flags;
}

// SendMessage returns only after the owner has handled the message, so the record must be complete
// before this call. Example: Flags 0x09 (FR_DOWN and an old FR_FINDNEXT) with the command
// FR_REPLACE (0x10) becomes 0x11.
void Notify(FindDialog &state, DWORD command) {
  state.record->Flags = (state.record->Flags & ~CommandBits) | command;
  SendMessage(state.record->hwndOwner, state.message, 0, reinterpret_cast<LPARAM>(state.record));
}

// The empty check comes first, so a refused command leaves the record untouched. Notify comes last
// because the owner reads the texts and options during that call.
void SendCommand(HWND dialog, DWORD command) {
  FindDialog &state = DialogState<FindDialog>(dialog);
  if (FindWhatEmpty(dialog))
    return;
  CopyField(dialog, FindWhatField, state.record->lpstrFindWhat, state.record->wFindWhatLen);
  if (state.replace)
    CopyField(dialog, ReplaceWithField, state.record->lpstrReplaceWith,
              state.record->wReplaceWithLen);
  state.record->Flags = OptionFlags(dialog, state.record->Flags);
  Notify(state, command);
}

// The message goes out while the state still exists: DestroyWindow brings WM_DESTROY, on which the
// dialog procedure deletes it. Texts and options are not copied here, so the record keeps those of
// the last command.
void Close(HWND dialog) {
  Notify(DialogState<FindDialog>(dialog), FR_DIALOGTERM);
  DestroyWindow(dialog);
}

// The limit leaves a byte for the closing zero: a room of 80 lets the user type 79 characters.
// strnlen keeps the read within `room` bytes even when the buffer holds no zero.
void FillField(HWND dialog, int id, LPCSTR text, WORD room) {
  if (room > 0)
    SendDlgItemMessage(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(room - 1), 0);
  if (text)
    SetDlgItemText(dialog, id, std::string(text, strnlen(text, room)).c_str());
}

BOOL OnInitDialog(HWND dialog, FindDialog &state) {
  const FINDREPLACE &record = *state.record;
  FillField(dialog, FindWhatField, record.lpstrFindWhat, record.wFindWhatLen);
  if (state.replace)
    FillField(dialog, ReplaceWithField, record.lpstrReplaceWith, record.wReplaceWithLen);
  if (GetDlgItem(dialog, MatchWholeWordBox))
    CheckDlgButton(dialog, MatchWholeWordBox, (record.Flags & FR_WHOLEWORD) ? 1 : 0);
  if (GetDlgItem(dialog, MatchCaseBox))
    CheckDlgButton(dialog, MatchCaseBox, (record.Flags & FR_MATCHCASE) ? 1 : 0);
  if (GetDlgItem(dialog, DownBox)) {
    CheckDlgButton(dialog, DownBox, (record.Flags & FR_DOWN) ? 1 : 0);
    CheckDlgButton(dialog, UpBox, (record.Flags & FR_DOWN) ? 0 : 1);
  }
  EnableCommands(dialog);
  // Typing replaces the remembered text.
  SendDlgItemMessage(dialog, FindWhatField, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  return TRUE;
}

BOOL OnCommand(HWND dialog, FindDialog &, WPARAM id, WORD code) {
  switch (id) {
    case IDOK:
      SendCommand(dialog, FR_FINDNEXT);
      return TRUE;
    case ReplaceButton:
      SendCommand(dialog, FR_REPLACE);
      return TRUE;
    case ReplaceAllButton:
      SendCommand(dialog, FR_REPLACEALL);
      return TRUE;
    case IDCANCEL:
      Close(dialog);
      return TRUE;
    case UpBox:
    case DownBox:
      // The two boxes of the direction act as one choice.
      CheckDlgButton(dialog, UpBox, id == UpBox ? 1 : 0);
      CheckDlgButton(dialog, DownBox, id == DownBox ? 1 : 0);
      return TRUE;
    case FindWhatField:
      if (code == EN_CHANGE)
        EnableCommands(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

HWND OpenFindDialog(FINDREPLACE *record, bool replace) {
  // The find-what buffer needs room, as every command but the closing one writes to it. A
  // replace-with length of 0 is let through; CopyField then leaves that buffer alone.
  if (!record || record->lStructSize != FindReplaceSize || !record->hwndOwner ||
      !record->lpstrFindWhat || record->wFindWhatLen == 0 || (replace && !record->lpstrReplaceWith))
    return 0;
  FindDialog *state = new FindDialog;
  state->record = record;
  state->replace = replace;
  // The same string gives the same message number everywhere, so an owner that registers it too
  // can recognise the message.
  state->message = RegisterWindowMessage(FINDMSGSTRING);
  state->controls = FindDialogControls(replace, record->Flags);
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  state->resource = {"",
                     style,
                     30,
                     2,
                     186,
                     static_cast<int16_t>(replace ? 88 : 64),
                     replace ? "Replace" : "Find",
                     state->controls.data(),
                     state->controls.size()};
  // The modeless dialog owns its state: it goes with the window.
  HWND dialog = CreateDialogFromTemplate(
      &state->resource, record->hwndOwner,
      CommonDialogProc<FindDialog, OnInitDialog, OnCommand, true>, reinterpret_cast<LPARAM>(state));
  if (!dialog) {
    ForgetDialog(state);
    delete state;
  }
  return dialog;
}

}  // namespace

HWND FindText(FINDREPLACE *record) {
  return OpenFindDialog(record, false);
}

HWND ReplaceText(FINDREPLACE *record) {
  return OpenFindDialog(record, true);
}
