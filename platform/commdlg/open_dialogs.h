// What the common dialogs share: each kind lists the state of its open
// dialogs by window, from WM_INITDIALOG, which hands the state over, to
// WM_DESTROY, and every dialog procedure starts the same way.
#pragma once

#include <iterator>
#include <map>

#include "layer.h"

// The open dialogs of one kind. Never destroyed, like the layer's window
// table.
template <class State>
std::map<HWND, State *> &OpenDialogs() {
  static std::map<HWND, State *> &dialogs = *new std::map<HWND, State *>;
  return dialogs;
}

template <class State>
State &DialogState(HWND dialog) {
  return *OpenDialogs<State>().at(dialog);
}

// The dialog has ended, or failed after its WM_INITDIALOG: its state goes
// from the list.
template <class State>
void ForgetDialog(const State *state) {
  std::map<HWND, State *> &dialogs = OpenDialogs<State>();
  for (auto entry = dialogs.begin(); entry != dialogs.end();)
    entry = entry->second == state ? dialogs.erase(entry) : std::next(entry);
}

// The dialog procedure of a kind: WM_INITDIALOG lists the state and
// initialises the dialog, WM_COMMAND goes to the kind's handler, WM_DESTROY
// forgets the dialog, and deletes its state when the dialog owns it (a
// modeless one; a modal one's lives on its caller's stack). Messages of a
// window that is not listed are not handled.
template <class State, BOOL (*OnInitDialog)(HWND, State &),
          BOOL (*OnCommand)(HWND, State &, WPARAM, WORD), bool OwnsState = false>
BOOL CommonDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  std::map<HWND, State *> &dialogs = OpenDialogs<State>();
  if (message == WM_INITDIALOG) {
    State *state = reinterpret_cast<State *>(lParam);
    dialogs[dialog] = state;
    return OnInitDialog(dialog, *state);
  }
  auto found = dialogs.find(dialog);
  if (found == dialogs.end())
    return FALSE;
  if (message == WM_DESTROY) {
    if constexpr (OwnsState)
      delete found->second;
    dialogs.erase(found);
    return FALSE;
  }
  if (message == WM_COMMAND)
    return OnCommand(dialog, *found->second, wParam, HIWORD(lParam));
  return FALSE;
}
