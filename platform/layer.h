// What the areas of the platform layer share among themselves: not for
// programs, which see only winapi.h. What the tests' harness may read of
// the layer as well is in test_support.h.
#pragma once

#include <string>
#include <vector>

#include "frontend.h"
#include "test_support.h"
#include "winapi.h"

// Per-window state of a window class implemented inside the layer (the edit
// control, buttons, lists): set at WM_CREATE, owned by the class.
void SetWindowState(HWND window, void *state);
void *GetWindowState(HWND window);
DWORD GetWindowStyle(HWND window);

// Tells the front end that what it shows has changed.
void InvalidateScreen();

// ------------------------------------------------------- layer messages
//
// Messages of the layer's own: programs never send them, and a program's
// window procedure hands them to DefWindowProc like any message it does not
// know.

constexpr UINT WM_GETDLGCODE = 0x0087;     // 0, MSG* (or 0); result: DLGC_ bits
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;  // 0, x low / y high (screen cells), on the frame
constexpr UINT WM_PAINTCELLS = 0x0390;     // 0, Canvas*: draw the client area
constexpr UINT WM_LAYER_PASTE = 0x03A0;    // 0, const char* UTF-8 text to insert as one replacement
// The character set a typed character must be given in to the window: an
// edit control's text's (UTF8_CHARSET for a text in UTF-8), else its font's.
constexpr UINT WM_LAYER_GETCHARSET = 0x03A2;  // 0, 0; result: the set
// A character typed that the window's character set has no byte for: the
// window tells the user (lParam: the character).
constexpr UINT WM_LAYER_REFUSEDCHAR = 0x03A3;
// The button is still held where the pointer stands (the message's pt, in
// screen cells): sent to the window the press went to, with mouse key flags
// and the client cell as WM_MOUSEMOVE has them; for a press on a frame
// (a scroll bar) to no window, for the loop that follows the button.
constexpr UINT WM_LAYER_MOUSEHELD = 0x03A1;

// What a control wants of the keys while it is in a dialog (WM_GETDLGCODE).
constexpr LRESULT DLGC_WANTARROWS = 0x0001;   // arrows move inside it
constexpr LRESULT DLGC_WANTTAB = 0x0002;      // Tab goes to it
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;  // Enter and Esc go to it as well
constexpr LRESULT DLGC_HASSETSEL = 0x0008;    // an edit field: all selected when tabbed into
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;  // typing goes to it
constexpr LRESULT DLGC_STATIC = 0x0100;     // takes no focus
constexpr LRESULT DLGC_BUTTON = 0x2000;     // Space presses it

// System commands of the layer beside SC_CLOSE.
constexpr WPARAM SC_KEYMENU =
    0xF100;  // lParam: the letter that opens a popup, 0 for the bar, ' ' for the system menu
constexpr WPARAM SC_MOUSEMENU =
    0xF090;  // lParam: x low / y high (screen cells) of the click on the menu bar
constexpr WPARAM SC_MOVE = 0xF010;  // the system menu's Move: the window follows the arrow keys

// Key data of WM_KEYDOWN and its kin: bits 16-23 carry the byte the key
// types in the focus window's character set (0 for none), bit 29 Alt held,
// bits 25 and 26 (unused by the platform) Shift and Ctrl held.
constexpr LPARAM KEYDATA_SHIFT = static_cast<LPARAM>(1) << 25;
constexpr LPARAM KEYDATA_CONTROL = static_cast<LPARAM>(1) << 26;
constexpr LPARAM KEYDATA_ALT = static_cast<LPARAM>(1) << 29;
constexpr LPARAM KEYDATA_UP = static_cast<LPARAM>(1) << 31;
inline BYTE KeyDataByte(LPARAM keyData) {
  return static_cast<BYTE>((static_cast<uint32_t>(keyData) >> 16) & 0xFF);
}
// The virtual key of a character typed that has no key of its own.
constexpr WORD VK_PACKET = 0xE7;
constexpr WORD VK_F4 = 0x73;

// Key flags of the mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// The modifier keys held for the key or mouse message now handled
// (KeyModifier bits).
unsigned CurrentModifiers();

// ---------------------------------------------------------------- drawing
//
// A window draws its client area when it gets WM_PAINTCELLS: the canvas
// covers the client area, clips at its edges and at the screen, and lets
// the focus window place the caret. Coordinates are client cells.

// The part of the screen a cell belongs to, which gives it its colours: a
// pair of system colours, text on background. A reversed cell of a window,
// a button face or a menu is in the highlight colours, a dimmed one in the
// gray text colour; the other paints keep their pair whatever the cell's
// attributes.
enum class Paint : BYTE {
  Window,           // COLOR_WINDOWTEXT on COLOR_WINDOW
  Frame,            // COLOR_WINDOWFRAME on COLOR_WINDOW
  Face,             // COLOR_BTNTEXT on COLOR_BTNFACE
  Shadow,           // COLOR_BTNSHADOW all through
  Caption,          // COLOR_CAPTIONTEXT on COLOR_ACTIVECAPTION
  InactiveCaption,  // COLOR_INACTIVECAPTIONTEXT on COLOR_INACTIVECAPTION
  Menu,             // COLOR_MENUTEXT on COLOR_MENU
  ScrollTrack,      // COLOR_BTNSHADOW on COLOR_SCROLLBAR
  Highlight,        // COLOR_HIGHLIGHTTEXT on COLOR_HIGHLIGHT
  QuietSelection,   // COLOR_WINDOWTEXT on COLOR_BTNFACE: a selection without the focus
};

// A cell of the composed screen: its byte, set and attributes, and the
// colours of its paint.
ScreenCell MakeCell(BYTE byte, BYTE charSet, BYTE attributes, Paint paint);

class Canvas {
 public:
  Canvas(HWND window, ScreenCell *cells, int screenWidth, int screenHeight, RECT client, RECT clip);
  // What the cells put from here on are painted as (Paint::Window first).
  void SetPaint(Paint paint) { paint_ = paint; }
  int Width() const { return client_.right - client_.left; }
  int Height() const { return client_.bottom - client_.top; }
  HWND Window() const { return window_; }
  void Put(int x, int y, BYTE byte, BYTE charSet, BYTE attributes);
  // A character of a UTF-8 text: a wide one takes this cell and the next.
  void PutCharacter(int x, int y, char32_t character, int width, BYTE attributes);
  // A combining mark over the character drawn at this cell.
  void AddMark(int x, int y, char32_t mark);
  // Draws `length` bytes (or up to the terminating zero for -1) from x on
  // one row; returns the column behind the last one drawn.
  int Text(int x, int y, const char *text, int length, BYTE charSet, BYTE attributes);
  void Fill(int x, int y, int width, int height, BYTE byte, BYTE charSet, BYTE attributes);
  // Places the caret here, when this window has the focus.
  void ShowCaret(int x, int y);
  // Where a cell of the client area lies on the screen.
  int ScreenX(int x) const { return client_.left + x; }
  int ScreenY(int y) const { return client_.top + y; }

 private:
  // The screen cell at a client cell, or null where the canvas clips it.
  ScreenCell *CellAt(int x, int y);

  HWND window_;
  ScreenCell *cells_;
  int screenWidth_;
  int screenHeight_;
  RECT client_;
  RECT clip_;
  Paint paint_ = Paint::Window;
};

// The character set of a font as the cells name it.
BYTE CellCharSetOfFont(HFONT font);

// A scroll bar of a window with WS_VSCROLL / WS_HSCROLL, drawn by the layer
// on the window's frame: the thumb shows `position` within 0..`range`.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
void SetScrollBar(HWND window, int bar, int position, int range);
bool GetScrollBar(HWND window, int bar, int *position, int *range);
// The cell of a bar `length` cells long, counted from its first, where
// the thumb stands for `position` (at the end for any position from
// `range` on); -1 when the bar has no room for one.
int ScrollThumbCell(int length, int position, int range);
// A press at a screen cell on a scroll bar of `window`: the window hears
// WM_VSCROLL / WM_HSCROLL until the button is released. False when no
// scroll bar of the window is there.
bool TrackScrollBarPress(HWND window, int x, int y);
// Where a view that starts at `first` and shows `page` lines (columns)
// is to start after WM_VSCROLL / WM_HSCROLL with `code` and `position`
// (not yet kept within its range); false for a code that moves nothing.
bool ScrolledStart(WPARAM code, LPARAM position, long first, long page, long *wanted);

// -------------------------------------------------------------- geometry

// The client area's rectangle, in screen cells.
RECT ClientScreenRect(HWND window);
// The deepest visible window at a screen cell, 0 for none.
HWND WindowAtPoint(int x, int y);
HWND GetTopLevel(HWND window);
std::string WindowTextOf(HWND window);
BOOL IsWindowVisible(HWND window);

// ------------------------------------------------------------ modal loops
//
// Every modal loop of the layer (message boxes, dialogs, menus) runs
// through this: it takes messages while `running` holds, offering each to
// `filter` first (true: taken). It returns false when the loop met WM_QUIT
// (re-posted for the loop outside) or the session hung up.

class ModalFilter {
 public:
  virtual ~ModalFilter() = default;
  virtual bool Running() = 0;
  virtual bool Filter(MSG &message) = 0;
};
bool RunModalLoop(ModalFilter &filter);
// A message the keyboard or the mouse makes: a loop that owns the input
// takes every one of them, so that none reaches the windows below.
bool IsInputMessage(UINT message);
// True once the front end hung up: modal loops end at once.
bool SessionHungUp();
// Disables the owner of a modal window while it is open and gives the
// focus back afterwards. An owner that an outer modal window disabled
// already stays disabled when the inner one closes.
struct ModalState {
  HWND owner;
  HWND previousFocus;
  bool ownerWasEnabled;
};
ModalState BeginModal(HWND owner);
void EndModal(const ModalState &modal);

// Moves a top-level window that does not fill the screen, keeping it
// inside the screen: by the arrow keys until Enter, or following the mouse
// from the caption cell pressed at (x, y) until the button is released.
// Esc puts it back.
void MoveWindowByKeys(HWND window);
void MoveWindowByMouse(HWND window, int x, int y);

// -------------------------------------------------------------- dialogs

// Dialogs from a template the layer holds itself (message boxes, the common
// dialogs); `init` arrives as WM_INITDIALOG's lParam.
int DialogBoxFromTemplate(const DialogResource *dialog, HWND owner, DialogProcedure procedure,
                          LPARAM init);
HWND CreateDialogFromTemplate(const DialogResource *dialog, HWND owner, DialogProcedure procedure,
                              LPARAM init);
// A dialog style of the layer's own: centred on the screen.
constexpr DWORD DS_CENTER = 0x0800;
// A dialog's control loses the focus: the dialog gives it back there when
// it gets the focus again.
void RememberDialogFocus(HWND control);
// Text selected in a window by the program (a match found) is never left
// hidden: the modeless dialog of the window's top-level window that holds
// the focus moves off these screen cells, above them, or below them when
// there is no room above, else beside them. Where none of these leaves
// them free, the dialog goes to the top or the bottom of the screen and the
// result is the rows by which the window is to scroll its text (positive:
// down) to bring the cells clear of it; the text can move `rowsUp` rows up
// and `rowsDown` down. Where the dialog covers every row the cells can
// reach, it goes partly over the screen's edge below or above them, its
// default button and focused control still on the screen. 0 when nothing
// is to scroll.
int MoveDialogsOffCells(HWND window, RECT cells, int rowsUp, int rowsDown);
// Where a box or dialog put at (x, y) stands: wholly on the screen where it
// fits; on a screen too small for it, with its default button and its
// focused control on the screen (the default button alone where the two do
// not fit together). Any other window as if it were all such controls.
POINT ScreenPlace(HWND window, int x, int y);
// Dialog units to cells: 3 across and 8 down make one cell.
int DialogUnitsToCellsX(int units);
int DialogUnitsToCellsY(int units);

// --------------------------------------------------------------- menus

// The menu loop of a window: opened by the keyboard (`key` a popup's
// letter, 0 for the bar, ' ' for the system menu) or by a click.
void TrackMenuByKey(HWND window, char key);
void TrackMenuByClick(HWND window, int x, int y);
// Draws the menu bar of `window` on row `y` and any open popup above all.
void DrawMenuBar(HWND window, ScreenCell *cells, int width, int height, int y);
void DrawOpenMenu(ScreenCell *cells, int width, int height);
HMENU CreateMenuFromResource(const MenuResource *resource);
// Close, and Move above it for a window that can be moved.
HMENU CreateSystemMenu(bool movable);
void DestroyMenuTree(HMENU menu);
// Sends WM_INITMENUPOPUP for the popup that holds `command` in `window`'s
// menu bar, then tells whether the item is enabled; false when no popup
// holds it (such a command is always allowed).
bool PrepareCommandPopup(HWND window, WORD command, bool *inPopup);

// -------------------------------------------------------------- resources

const MenuResource *FindMenuResource(LPCSTR name);
const AcceleratorResource *FindAcceleratorResource(LPCSTR name);
const IconResource *FindIconResource(LPCSTR name);
const DialogResource *FindDialogResource(LPCSTR name);
const AcceleratorResource *AcceleratorTable(HACCEL table);

// -------------------------------------------------------- front end side

FrontEnd *CurrentFrontEnd();
CursorShape CurrentCursorShape();
void ScreenSizeNow(int *width, int *height);
// Composes the screen; presents it when it differs from the last.
void PresentScreen();
// Makes sure the layer's own classes are registered.
void RegisterLayerClasses();
// Registers the classes of the controls that live in their own files
// (controls.h): "edit", "listbox", "combobox".
void RegisterControlClasses();
