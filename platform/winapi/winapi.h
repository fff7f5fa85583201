// Our subset of the Windows 3.1 programming interface: the calls, messages,
// records and constants that the editor uses, on top of our own window and
// message model. Values that the editor depends on are the platform's; the
// rest are ours. Handles are small integers below 0x10000, so a control's
// handle fits the low word of a notification's lParam. LPARAM is
// pointer-sized (no far pointers are emulated); LOWORD and HIWORD take the
// halves of its low 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- types

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef uint16_t UINT;
typedef uint16_t WPARAM;
typedef intptr_t LPARAM;
typedef int32_t LRESULT;
typedef uint16_t ATOM;
typedef char *LPSTR;
typedef const char *LPCSTR;

typedef uint16_t HANDLE;
typedef HANDLE HWND;
typedef HANDLE HMENU;
typedef HANDLE HINSTANCE;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HACCEL;
typedef HANDLE HGDIOBJ;
typedef HANDLE HFONT;
typedef HANDLE HBRUSH;
typedef HANDLE HDC;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef int HFILE;
typedef DWORD COLORREF;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;

inline WORD LOWORD(LPARAM value) {
  return static_cast<WORD>(static_cast<uint32_t>(value) & 0xFFFF);
}
inline WORD HIWORD(LPARAM value) {
  return static_cast<WORD>((static_cast<uint32_t>(value) >> 16) & 0xFFFF);
}
inline LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}

struct POINT {
  int16_t x;
  int16_t y;
};

struct RECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

typedef LRESULT (*WindowProcedure)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef BOOL (*DialogProcedure)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ------------------------------------------------------------- messages
//
// One row a message: its number, then what wParam and lParam carry and what
// the result means.

constexpr UINT WM_NULL = 0x0000;             // -, -
constexpr UINT WM_CREATE = 0x0001;           // 0, CREATESTRUCT*; result -1 refuses the window
constexpr UINT WM_DESTROY = 0x0002;          // 0, 0
constexpr UINT WM_SIZE = 0x0005;             // size kind, width low / height high (cells)
constexpr UINT WM_SETFOCUS = 0x0007;         // window losing the focus, 0
constexpr UINT WM_KILLFOCUS = 0x0008;        // window getting the focus, 0
constexpr UINT WM_ENABLE = 0x000A;           // TRUE enabled / FALSE disabled, 0
constexpr UINT WM_SETTEXT = 0x000C;          // 0, LPCSTR
constexpr UINT WM_GETTEXT = 0x000D;          // buffer size, LPSTR; result: characters copied
constexpr UINT WM_GETTEXTLENGTH = 0x000E;    // 0, 0; result: length
constexpr UINT WM_PAINT = 0x000F;            // 0, 0
constexpr UINT WM_CLOSE = 0x0010;            // 0, 0
constexpr UINT WM_QUERYENDSESSION = 0x0011;  // 0, 0; result nonzero lets the session end
constexpr UINT WM_QUIT = 0x0012;             // exit code, 0
constexpr UINT WM_ENDSESSION = 0x0016;       // TRUE when the session ends, 0
constexpr UINT WM_SETFONT = 0x0030;          // HFONT, redraw flag in the low word
constexpr UINT WM_GETFONT = 0x0031;          // 0, 0; result: HFONT
constexpr UINT WM_KEYDOWN = 0x0100;          // virtual key, key data (bit 29 Alt held)
constexpr UINT WM_KEYUP = 0x0101;            // virtual key, key data
constexpr UINT WM_CHAR = 0x0102;             // character code, key data
constexpr UINT WM_SYSKEYDOWN = 0x0104;       // virtual key pressed with Alt, key data
constexpr UINT WM_SYSKEYUP = 0x0105;         // virtual key, key data
constexpr UINT WM_SYSCHAR = 0x0106;          // character typed with Alt, key data
constexpr UINT WM_INITDIALOG = 0x0110;       // control to get the focus, creation parameter
constexpr UINT WM_COMMAND = 0x0111;     // identifier, control handle low / notification code high
constexpr UINT WM_SYSCOMMAND = 0x0112;  // SC_ command, 0
constexpr UINT WM_HSCROLL =
    0x0114;  // SB_ code, thumb position low (SB_THUMBTRACK, SB_THUMBPOSITION)
constexpr UINT WM_VSCROLL = 0x0115;  // SB_ code, thumb position low
constexpr UINT WM_INITMENUPOPUP =
    0x0117;                              // HMENU of the popup, position low / system-menu flag high
constexpr UINT WM_MOUSEMOVE = 0x0200;    // key flags, x low / y high (client cells)
constexpr UINT WM_LBUTTONDOWN = 0x0201;  // key flags, x low / y high
constexpr UINT WM_LBUTTONUP = 0x0202;    // key flags, x low / y high
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;  // key flags, x low / y high
constexpr UINT WM_MOUSEWHEEL = 0x020A;     // lines scrolled (signed, up positive), x low / y high
constexpr UINT WM_CUT = 0x0300;            // 0, 0
constexpr UINT WM_COPY = 0x0301;           // 0, 0
constexpr UINT WM_PASTE = 0x0302;          // 0, 0
constexpr UINT WM_CLEAR = 0x0303;          // 0, 0
constexpr UINT WM_UNDO = 0x0304;           // 0, 0; result TRUE when something was undone
constexpr UINT WM_USER = 0x0400;

// Edit control messages.
constexpr UINT EM_GETSEL = 0x0400;  // 0, 0; result: start low / end high
constexpr UINT EM_SETSEL = 0x0401;  // 0, start low / end high (end past the text: to its end)
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x0402;    // 0, 0; result: first line shown
constexpr UINT EM_GETFIRSTVISIBLECOLUMN = 0x0403;  // 0, 0; result: first column shown (ours)
constexpr UINT EM_GETLINECOUNT = 0x040A;           // 0, 0; result: number of lines (at least 1)
constexpr UINT EM_LINEINDEX =
    0x040B;  // line (-1: the caret's), 0; result: offset of its first character, -1 past the end
constexpr UINT EM_GETHANDLE = 0x040D;  // 0, 0; result: HLOCAL of the control's own text
constexpr UINT EM_LINELENGTH =
    0x0411;  // character offset (-1: lines of the selection), 0; result: length of that line
constexpr UINT EM_REPLACESEL = 0x0412;  // 0, LPCSTR
constexpr UINT EM_GETLINE =
    0x0414;  // line, LPSTR whose first WORD is the room; result: characters copied
constexpr UINT EM_LIMITTEXT = 0x0415;        // most characters (0: the largest), 0
constexpr UINT EM_CANUNDO = 0x0416;          // 0, 0; result nonzero when WM_UNDO can undo
constexpr UINT EM_LINEFROMCHAR = 0x0419;     // character offset (-1: the caret's), 0; result: line
constexpr UINT EM_EMPTYUNDOBUFFER = 0x041D;  // 0, 0

// What the user did on a window's scroll bar (wParam of WM_VSCROLL and
// WM_HSCROLL); "up" is left on the horizontal bar.
constexpr WPARAM SB_LINEUP = 0;         // the arrow at the top: one line back
constexpr WPARAM SB_LINEDOWN = 1;       // the arrow at the bottom: one line on
constexpr WPARAM SB_PAGEUP = 2;         // the track above the thumb: a page back
constexpr WPARAM SB_PAGEDOWN = 3;       // the track below the thumb: a page on
constexpr WPARAM SB_THUMBPOSITION = 4;  // the thumb let go at a position
constexpr WPARAM SB_THUMBTRACK = 5;     // the thumb dragged to a position
constexpr WPARAM SB_ENDSCROLL = 8;      // the button released

// Edit control notifications (high word of a WM_COMMAND's lParam).
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_MAXTEXT = 0x0501;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;

// Button messages and notifications.
constexpr UINT BM_GETCHECK = 0x0400;  // 0, 0; result: check state
constexpr UINT BM_SETCHECK = 0x0401;  // check state, 0
constexpr WORD BN_CLICKED = 0;

// List box and combo box messages (the common dialogs' lists).
constexpr UINT LB_ADDSTRING = 0x0401;     // 0, LPCSTR; result: index
constexpr UINT LB_RESETCONTENT = 0x0405;  // 0, 0
constexpr UINT LB_SETCURSEL = 0x0407;     // index, 0
constexpr UINT LB_GETCURSEL = 0x0409;     // 0, 0; result: index or LB_ERR
constexpr UINT LB_GETTEXT = 0x040A;       // index, LPSTR; result: length
constexpr UINT LB_GETCOUNT = 0x040C;      // 0, 0; result: count
constexpr LRESULT LB_ERR = -1;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// System commands (wParam of WM_SYSCOMMAND).
constexpr WPARAM SC_CLOSE = 0xF060;

// ------------------------------------------------------- window styles

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;

constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_GROUPBOX = 0x0007;

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;

constexpr DWORD DS_MODALFRAME = 0x0080;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr int16_t CW_USEDEFAULT = static_cast<int16_t>(0x8000);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// ---------------------------------------------------- windows and messages

struct WNDCLASS {
  UINT style;
  WindowProcedure lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct CREATESTRUCT {
  void *lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int16_t cy;
  int16_t cx;
  int16_t y;
  int16_t x;
  DWORD style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// The program's entry, called by the layer's start-up code.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// What the program says of itself on the command line, as data it names
// ProgramTexts. `--help` or `--version` given alone makes the start-up code
// write the matching text to standard output and end the process, before a
// front end takes the screen and without calling WinMain; every other
// command line reaches WinMain as always.
struct CommandLineTexts {
  LPCSTR help;     // a usage line and a short description
  LPCSTR name;     // `--version` writes the name, a blank and
  LPCSTR version;  // the version on one line
};

extern const CommandLineTexts ProgramTexts;

ATOM RegisterClass(const WNDCLASS *windowClass);
// For a child window `menu` carries the child identifier.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int showCommand);
void UpdateWindow(HWND window);
void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
void GetClientRect(HWND window, RECT *rect);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND GetParent(HWND window);
int GetDlgCtrlID(HWND window);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
int GetWindowTextLength(HWND window);

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessage(MSG *message, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG *message);
LRESULT DispatchMessage(const MSG *message);
UINT RegisterWindowMessage(LPCSTR name);
DialogProcedure MakeProcInstance(DialogProcedure procedure, HINSTANCE instance);

// Formats at most 1024 bytes, the terminating zero included: %s %d %u %x %c
// and %ld %lu %lx, with width, '-' and '0' flags.
int wsprintf(LPSTR buffer, LPCSTR format, ...);

// ------------------------------------------------------- cursors and icons

constexpr WORD IDC_ARROW = 0x7F00;
constexpr WORD IDC_WAIT = 0x7F02;

HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, WORD cursorId);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
int ShowCursor(BOOL show);          // returns the new show count

// ------------------------------------------------ menus and accelerators

constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F10 = 0x79;

HMENU GetMenu(HWND window);
HMENU GetSubMenu(HMENU menu, int position);
HMENU GetSystemMenu(HWND window, BOOL revert);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
// MF_GRAYED / MF_DISABLED / MF_SEPARATOR / MF_POPUP bits, or 0xFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
// Returns the previous state, or -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT enable);

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
int TranslateAccelerator(HWND window, HACCEL table, MSG *message);

// --------------------------------------------- dialogs and message boxes

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);
void MessageBeep(UINT type);

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DialogProcedure procedure);
HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DialogProcedure procedure);
void EndDialog(HWND dialog, int result);
BOOL IsDialogMessage(HWND dialog, MSG *message);
HWND GetDlgItem(HWND dialog, int id);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// ---------------------------------------------------------------- clipboard

constexpr UINT CF_TEXT = 1;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes a global block holding zero-terminated text.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// ---------------------------------------------------------- files (KERNEL)

constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;
constexpr int OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_PARSE = 0x0100;   // fills szPathName with the full path, opens nothing
constexpr UINT OF_DELETE = 0x0200;  // removes the file, opens nothing
constexpr UINT OF_EXIST = 0x4000;

// What OpenFile leaves in nErrCode when it fails.
constexpr WORD ERROR_FILE_NOT_FOUND = 2;
constexpr WORD ERROR_ACCESS_DENIED = 5;

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  BYTE reserved[4];
  char szPathName[260];
};

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attribute);
LONG _llseek(HFILE file, LONG offset, int origin);
UINT _lread(HFILE file, void *buffer, UINT count);  // 0xFFFF on error
UINT _lwrite(HFILE file, const void *buffer,
             UINT count);  // 0xFFFF on error; a count of 0 cuts the file here
HFILE _lclose(HFILE file);
HFILE OpenFile(LPCSTR path, OFSTRUCT *info, UINT style);

// _lcreat never empties or cuts an existing file before new contents are
// safe: an existing file is emptied only at the first _lread, _lwrite or
// _llseek through the handle, or at its close, and ReplaceFileContents
// through the handle takes the place of that emptying; a new file is
// written without a name and appears under its own only at the close, or
// at ReplaceFileContents, complete.

// Calls of our own, not the platform's.
//
// Every file the layer writes for a program takes one road: written where
// it is to stay, flushed, and only then given its name, so that no name
// ever shows a file that is empty, cut or mixed.
//
// Replaces the contents of the file at `path`, which the caller holds open as
// `file` (from _lopen or _lcreat), with `count` bytes: written to a new file
// beside it that has no name until it is complete, given the old file's
// owner, group, permissions and extended attributes (ACLs among them),
// flushed and renamed over it (a symbolic link's target is the file
// replaced). Where the new file could not be the old one in all of that
// (the owner or group cannot be given, an attribute cannot be copied), or
// cannot be made (the directory cannot be written, the file has other hard
// links), the bytes are written in place through `file`: the whole new
// length is reserved first, and a copy of the old contents is kept (see
// FindKeptCopy) until the new ones are written and flushed, or the old ones
// put back. Returns the bytes written, or -1; on failure the old file is
// unchanged, or GetDamagedFileCopy names the copy of its old contents. It
// first removes the working files (".NAME.decimon-partial-XXXXXX") that
// dead replacements of the file left, never one a live program holds.
LONG ReplaceFileContents(HFILE file, LPCSTR path, const void *data, LONG count);
// After a ReplaceFileContents that failed: TRUE when it could not put the
// old contents back, the file being left damaged; `copy` then names the kept
// copy that holds them. FALSE also when the path does not fit `size` bytes.
BOOL GetDamagedFileCopy(LPSTR copy, UINT size);
// Writes a new file of `count` bytes, readable by its owner only, that
// appears under `path` complete and only where no file of that name
// exists. Returns `count`, or -1 (with nothing left behind).
LONG WriteNewFile(LPCSTR path, const void *data, LONG count);
// The copy of the old contents that an interrupted replacement in place
// left for the file at `path`: beside it as "NAME.before-save", or in the
// state directory under the file's full path with every '/' written as '%'
// ("%home%ann%QUOTES.TXT.before-save"); the newest where both are there,
// only this user's and not empty. FALSE when there is none or its path does
// not fit `size` bytes.
BOOL FindKeptCopy(LPCSTR path, LPSTR copy, UINT size);
// The complete new contents that a replacement by renaming left beside the
// file at `path`, as ".NAME.decimon-draft-XXXXXX-LENGTH", when it died
// between giving them that name and renaming them over the file: only this
// user's files, of the length their name records, the newest first, each
// named once to the program. FALSE when there are no more or the path does
// not fit `size` bytes. A name too long for these marks keeps its start and
// a hash of the whole in their place.
BOOL FindUnfinishedSave(LPCSTR path, LPSTR copy, UINT size);
// Why the last _lopen or OpenFile of the program failed, in the system's
// words ("Permission denied", "Is a directory", "No such file or
// directory"); an empty text before any failure.
void GetOpenFailure(LPSTR reason, UINT size);
// Why the last _lcreat, ReplaceFileContents or WriteNewFile of the program
// failed, in the failing call's words ("No space left on device",
// "Permission denied", "In use by another program"); an empty text before
// any failure.
void GetWriteFailure(LPSTR reason, UINT size);
// The program's own folder for the files it keeps for the user
// ($XDG_STATE_HOME/decimon, else ~/.local/state/decimon), created readable by
// its owner only when missing. FALSE when it cannot be made or its path does
// not fit `size` bytes.
BOOL GetStateDirectory(LPSTR directory, UINT size);
// The same folder where it is there already; FALSE when it is not (it is
// never made here) or its path does not fit `size` bytes.
BOOL FindStateDirectory(LPSTR directory, UINT size);

// What tells one version of a file from another: Save compares it with what
// was seen at load and at the last save.
struct FILEIDENTITY {
  BOOL exists;  // FALSE: no file of that name; the rest is 0
  uint64_t device;
  uint64_t inode;
  uint64_t size;
  int64_t modifiedSeconds;
  int64_t modifiedNanoseconds;
  int64_t changedSeconds;  // the status change time, which no program can set back
  int64_t changedNanoseconds;
};
// The identity of the file at `path` (a symbolic link's target); FALSE when
// there is no such file.
BOOL GetFileIdentity(LPCSTR path, FILEIDENTITY *identity);
// The identity of the file open as `file`, so that a load takes it from the
// very file it reads; FALSE when it cannot be had.
BOOL GetOpenFileIdentity(HFILE file, FILEIDENTITY *identity);

// ---------------------------------------------------------- memory (KERNEL)

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void *GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // 0 on success
DWORD GlobalSize(HGLOBAL block);
void *LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);

// -------------------------------------------------------------------- GDI

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int SYSTEM_FONT = 13;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE OEM_CHARSET = 255;
constexpr int16_t FW_NORMAL = 400;
constexpr int16_t FW_BOLD = 700;
constexpr BYTE FIXED_PITCH = 0x01;
constexpr BYTE FF_MODERN = 0x30;
constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  int16_t lfHeight;
  int16_t lfWidth;
  int16_t lfEscapement;
  int16_t lfOrientation;
  int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONT) == 50, "LOGFONT is the platform's 50-byte record");

// The system colours, by the parts of the screen they paint.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;

// A colour from its red, green and blue parts (0x00BBGGRR).
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | static_cast<COLORREF>(green) << 8 |
         static_cast<COLORREF>(blue) << 16;
}
constexpr BYTE GetRValue(COLORREF color) {
  return static_cast<BYTE>(color & 0xFF);
}
constexpr BYTE GetGValue(COLORREF color) {
  return static_cast<BYTE>((color >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF color) {
  return static_cast<BYTE>((color >> 16) & 0xFF);
}
// The colour of a part of the screen; 0 (black) for an index out of range.
COLORREF GetSysColor(int index);

HGDIOBJ GetStockObject(int object);
int GetObject(HGDIOBJ object, int size, void *buffer);  // bytes copied
HFONT CreateFontIndirect(const LOGFONT *font);
BOOL DeleteObject(HGDIOBJ object);

// ------------------------------------------------------- common dialogs

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;

// lStructSize is 72, the record's size on the platform.
struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void *lpfnHook;
  LPCSTR lpTemplateName;
};

BOOL GetOpenFileName(OPENFILENAME *record);
BOOL GetSaveFileName(OPENFILENAME *record);
// The last component of `path`, unchanged; 0 on success, else the size needed.
int GetFileTitle(LPCSTR path, LPSTR title, WORD size);

constexpr DWORD FR_DOWN = 0x00000001;
constexpr DWORD FR_WHOLEWORD = 0x00000002;
constexpr DWORD FR_MATCHCASE = 0x00000004;
constexpr DWORD FR_FINDNEXT = 0x00000008;
constexpr DWORD FR_REPLACE = 0x00000010;
constexpr DWORD FR_REPLACEALL = 0x00000020;
constexpr DWORD FR_DIALOGTERM = 0x00000040;
constexpr DWORD FR_HIDEUPDOWN = 0x00004000;
constexpr DWORD FR_HIDEMATCHCASE = 0x00008000;
constexpr DWORD FR_HIDEWHOLEWORD = 0x00010000;

constexpr LPCSTR FINDMSGSTRING = "commdlg_FindReplace";

// lStructSize is 36, the record's size on the platform.
struct FINDREPLACE {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  DWORD Flags;
  LPSTR lpstrFindWhat;
  LPSTR lpstrReplaceWith;
  WORD wFindWhatLen;
  WORD wReplaceWithLen;
  LPARAM lCustData;
  void *lpfnHook;
  LPCSTR lpTemplateName;
};

HWND FindText(FINDREPLACE *record);
HWND ReplaceText(FINDREPLACE *record);

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;

// lStructSize is 46, the record's size on the platform.
struct CHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONT *lpLogFont;
  int16_t iPointSize;
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  void *lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  int16_t nSizeMin;
  int16_t nSizeMax;
};

BOOL ChooseFont(CHOOSEFONT *record);

// ---------------------------------------------------------------- resources
//
// A program declares its resources as data, in one file that reads like a
// resource script, and names it ProgramResources. Names match without regard
// to case.

// A menu is a flat list: Popup opens a popup on the bar (text), Item and
// Separator are its entries, EndPopup closes it.
enum class MenuEntryKind : BYTE { Popup, Item, Separator, EndPopup };

struct MenuEntry {
  MenuEntryKind kind;
  LPCSTR text;
  WORD id;
};

struct MenuResource {
  LPCSTR name;
  const MenuEntry *entries;
  size_t count;
};

// A character entry (no FVIRTKEY) matches the character code a keystroke
// produces; a virtual-key entry matches the key with exactly its modifiers.
struct AcceleratorEntry {
  WORD key;
  WORD command;
  BYTE flags;
};

struct AcceleratorResource {
  LPCSTR name;
  const AcceleratorEntry *entries;
  size_t count;
};

// One image of an icon: `bitsPerPixel` 1 or 4, and 32 rows of 32 hex digits,
// each a palette index (1 bit: 0 black, 1 white; 4 bits: the standard
// 16-colour palette, 0 black ... 12 blue ... 15 white).
struct IconImage {
  BYTE bitsPerPixel;
  LPCSTR rows[32];
};

struct IconResource {
  LPCSTR name;
  const IconImage *images;
  size_t count;
};

// A dialog control: class "static", "button", "edit", "listbox" or
// "combobox"; style bits WS_ and the class's own; position and size in
// dialog units.
struct DialogControl {
  LPCSTR className;
  LPCSTR text;
  int id;
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  DWORD style;
};

struct DialogResource {
  LPCSTR name;
  DWORD style;
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  LPCSTR caption;
  const DialogControl *controls;
  size_t count;
};

struct RcDataResource {
  LPCSTR name;
  const void *data;
  size_t size;
};

struct ResourceScript {
  const MenuResource *menus;
  size_t menuCount;
  const AcceleratorResource *accelerators;
  size_t acceleratorCount;
  const IconResource *icons;
  size_t iconCount;
  const DialogResource *dialogs;
  size_t dialogCount;
  const RcDataResource *data;
  size_t dataCount;
};

extern const ResourceScript ProgramResources;
