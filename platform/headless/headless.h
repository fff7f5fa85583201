// The tests' harness, on the headless front end (headless_frontend.h). The
// program's WinMain runs on a thread of its own in lock-step with the test:
// exactly one of them runs at a time, and every action of the test below
// returns when the program is idle again (waiting for input with nothing
// queued) or has ended. Tests act as the user: they press keys, type,
// click, open menus and answer boxes; the layer makes the messages a
// keyboard and a mouse would. One program run per process (ctest runs
// every test in a process of its own).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend.h"
#include "test_support.h"  // TopLevelWindows and the layer's logs, which tests read as well
#include "winapi.h"

// ----------------------------------------------------------------- running

// Starts the program with this command line (WinMain's third argument) on a
// screen of `width` x `height` cells and returns when it is first idle.
// False when a program already ran in this process.
bool StartProgram(const std::string &commandLine, int width = 80, int height = 25);
bool ProgramExited();
int ExitCode();

// ------------------------------------------------------------------ input

// A key with ModShift / ModControl / ModAlt: KeyF3, KeyDelete, 'Z' ...
void PressKey(uint16_t key, unsigned modifiers = 0);
// Types text as characters (Unicode, UTF-8 encoded); "\n" presses Enter and
// "\t" Tab.
void TypeText(const std::string &text);
void Paste(const std::string &utf8);
// A click (press and release) of the left button at a screen cell.
void ClickAt(int x, int y, unsigned modifiers = 0);
// Two clicks at a cell, the second one reported as a double click.
void DoubleClickAt(int x, int y);
void DragMouse(int fromX, int fromY, int toX, int toY);
// Presses the left button at a cell and keeps it held there for `moments`
// reports of the button still held (a held scroll arrow repeats once for
// each), then releases it.
void HoldMouse(int x, int y, int moments);
// Presses the left button at one cell, moves it to another and keeps it
// held there for `moments` reports of the button still held, then releases
// it there.
void DragAndHold(int fromX, int fromY, int toX, int toY, int moments);
void TurnWheel(int x, int y, int lines);
void Resize(int width, int height);
// The system ends the session (SIGTERM): WM_QUERYENDSESSION, and the end
// when the program allows it. True when the program ended.
bool EndSession();
// Nobody is there any more (SIGHUP): WM_ENDSESSION without a query.
void HangUp();
// Posts a message to a window from outside the program (a WM_COMMAND 40 to
// the main window) and lets the program handle it.
void PostFromOutside(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ------------------------------------------------------------------ menus

struct MenuItemState {
  std::string text;  // as in the resource, '&' and "\t..." included
  WORD id;
  bool grayed;
  bool separator;
};

// The items of a popup of the main window's menu bar, named by its text
// without '&' ("Edit"), as they stand now (no popup is opened).
std::vector<MenuItemState> MenuItems(const std::string &popup);

struct MenuChoice {
  bool found;   // the popup and the item exist
  bool grayed;  // the item was grayed when the popup opened: nothing chosen
};

// Opens the popup as a user does (Alt and its letter, so the program gets
// WM_INITMENUPOPUP), moves to the item named by its text without '&' and
// without its key name ("Convert All Quotes", "Open...") and presses
// Enter; a grayed item leaves the menu, which is then closed with Esc.
MenuChoice ChooseMenuItem(const std::string &popup, const std::string &item);
// Opens the popup (WM_INITMENUPOPUP) and leaves it open; returns its items.
std::vector<MenuItemState> OpenMenu(const std::string &popup);
// Alt+Space and Close: the system menu's Close.
void ChooseSystemMenuClose();
// Presses Esc until no menu is open.
void CloseMenus();
bool MenuOpen();

// ------------------------------------------------ dialogs and message boxes

// The topmost window that takes the input: an open message box or dialog,
// else the main window; 0 when none.
HWND ActiveWindow();
// Clicks a button of the active dialog or box, by identifier or by its text
// without '&' ("OK", "Yes"). False when there is no such button.
bool PressButton(int id);
bool PressButton(const std::string &text);
// Focuses a control of the active dialog with the mouse, selects its text
// and types `text` in its place.
bool TypeIntoControl(int id, const std::string &text);
// Focuses a list (or opens a drop-down list) of the active dialog and moves
// its selection to the item of that text with the keyboard (Enter chooses
// in a drop-down). False when none.
bool SelectListItem(int id, const std::string &text);
bool ControlChecked(int id);
std::string ControlText(int id);

// Every message box shown since the start, in order.
struct BoxRecord {
  std::string text;
  std::string caption;
  UINT flags;
  HWND owner;
  bool open;
  int result;  // the button that closed it; 0 while open
};
std::vector<BoxRecord> MessageBoxes();
// The message box open now (the topmost), or false.
bool OpenMessageBox(BoxRecord *box);

// The scripted user: answers queued in order, each taken by the next modal
// window (message box or modal dialog) that opens while answers wait. An
// answer acts on the box as a user would.
void QueueAnswer(std::function<void()> answer);
// Presses that button (IDYES, IDNO, IDCANCEL, IDOK) of the next message box.
void AnswerNextMessageBox(int button);
size_t PendingAnswers();
void ClearAnswers();

// ---------------------------------------------------------------- inspect

HWND MainWindow();
// The commands (menu items, accelerator keys) the main window's procedure
// was handed since the start, in order.
std::vector<WORD> CommandsReceived();
std::string WindowText(HWND window);  // caption or control text
std::string Caption();                // the main window's
HWND FocusWindow();
std::string WindowClass(HWND window);
bool WindowEnabled(HWND window);
HWND DialogItem(HWND dialog, int id);
// A dialog or message box of the layer.
bool IsDialog(HWND window);
// Where a window lies on the screen, frame included, in cells.
RECT ScreenRectOf(HWND window);
// The main window's edit control (the first child of class "edit").
HWND EditControl();
std::string EditText();
// Selection start and end (EM_GETSEL).
void EditSelection(int *start, int *end);
// First visible line and column.
void EditScroll(int *line, int *column);
CursorShape CursorShapeShown();
// How many times the program sounded the bell since it started.
int BeepsHeard();
// The cursor shape of every screen presented so far, in order.
std::vector<CursorShape> CursorShapesPresented();
int LiveFonts();
// The composed screen, one UTF-8 string a row; and the caret.
std::vector<std::string> ScreenLines();
bool CaretShown(int *x, int *y);
// The attributes of one screen cell (CellReverse ...).
unsigned CellAttributesAt(int x, int y);
// Its colours where a terminal shows them, 0xRRGGBB.
uint32_t CellForegroundAt(int x, int y);
uint32_t CellBackgroundAt(int x, int y);
// How many screens the layer presented so far: it presents none when
// nothing changed.
size_t ScreensPresented();

// -------------------------------------------------------------- failures

// Lets the next `successes` memory allocations (GlobalAlloc, the edit
// control's buffer) succeed and later ones fail; negative: none fail.
void FailAllocationsAfter(int successes);
// Makes the next _lread stop after at most `bytes` bytes (a short read);
// negative: the read fails.
void FailNextRead(long bytes);
