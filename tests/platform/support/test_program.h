// The platform tests' own program: a main window with a menu, an
// accelerator table, an edit control filling it, a modeless and a modal
// dialog, and the message loop of the editor (modeless dialog, then
// accelerators, then translate and dispatch). Tests drive it through the
// headless harness as a user and read what reached it from its log.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "winapi.h"

constexpr WORD CMD_NEW = 10;
constexpr WORD CMD_EXIT = 15;
constexpr WORD CMD_UNDO = 20;
constexpr WORD CMD_CUT = 21;
constexpr WORD CMD_COPY = 22;
constexpr WORD CMD_PASTE = 23;
constexpr WORD CMD_DELETE = 24;
constexpr WORD CMD_SELECTALL = 25;
constexpr WORD CMD_FIND = 30;
constexpr WORD CMD_FINDNEXT = 31;
constexpr WORD CMD_MODAL = 32;
constexpr WORD CMD_HELP = 50;
constexpr WORD CMD_ABOUT = 51;
constexpr int ID_TESTEDIT = 1;

// Controls of the dialog TESTDIALOG.
constexpr int IDC_NAME = 100;
constexpr int IDC_CHECK = 101;
constexpr int IDC_OTHER = 102;

// What reached a window procedure of the program.
struct LoggedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct TestProgram {
  HWND mainWindow = 0;
  HWND editWindow = 0;
  HWND modelessDialog = 0;  // 0 when none is open
  HACCEL accelerators = 0;
  std::vector<LoggedMessage> mainLog;    // every message of the main window
  std::vector<LoggedMessage> dialogLog;  // WM_INITDIALOG and WM_COMMAND of the dialogs
  // Commands grayed whenever their popup opens (Cut, Copy and Delete are
  // grayed besides while nothing is selected).
  std::set<WORD> grayed;
  // Run on the program's thread for every message of the main window
  // before its own handling; true when it handled the message (`result`).
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *result)> hook;
  int modalResult = 0;  // what the last modal dialog returned
};

extern TestProgram Program;

// Messages of one kind the main window got, in order.
std::vector<LoggedMessage> MainMessages(UINT message);
