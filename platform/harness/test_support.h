// What the layer tells the tests' harness beyond winapi.h: what no Windows
// call tells a program (the message boxes and commands seen so far, the
// fonts alive, whether a window is modal or a menu open) and the layer's
// own ways of reading its windows and texts. The areas use these as well;
// the harness includes this and winapi.h, nothing else of the layer.
#pragma once

#include <string>
#include <vector>

#include "winapi.h"

// ---------------------------------------------------------------- windows

// The window's rectangle, in screen cells.
RECT WindowScreenRect(HWND window);
// The owner of a top-level window (a dialog's or a box's owner), 0 for none.
HWND GetOwner(HWND window);
// Visible top-level windows, bottom first.
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildWindows(HWND window);
const char *WindowClassName(HWND window);
// Class and resource names compare so.
bool SameNameIgnoringCase(LPCSTR first, LPCSTR second);
// A dialog or message box of the layer.
BOOL IsDialogWindow(HWND window);
// True for a message box or a dialog run modally, while it is open.
bool IsModalWindow(HWND window);
bool MenuIsOpen();

// A menu or control text without its '&' marks ("&&" is one '&'), and the
// letter (lower case) that follows its '&', 0 for none.
std::string WithoutMnemonics(const std::string &text);
char MnemonicLetter(const std::string &text);

// -------------------------------------------------------------- the logs

// Every command a window procedure was handed (WM_COMMAND without a
// control: a menu item, an accelerator key, a command posted), in order.
struct CommandRecord {
  HWND window;
  WORD command;
};
const std::vector<CommandRecord> &CommandLog();

// Every message box shown, in order.
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT flags;
  HWND owner;
  HWND window;  // the box while it is open
  int result;   // 0 while it is open
};
const std::vector<MessageBoxRecord> &MessageBoxLog();

// Font objects made by CreateFontIndirect and not yet deleted.
int LiveFontCount();
