// Windows and messages: classes, the window tree, the focus, the message
// queues and the conversion of the front end's input into the messages a
// keyboard and a mouse make.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "charsets.h"
#include "gdi.h"
#include "layer.h"

namespace {

// The two string pointers in fields are set by RegisterClass to name and menuName, so the caller's
// own strings may go away after registration. The record must stay at one address for that;
// Classes holds it by unique_ptr and erases none.
struct WindowClass {
  WNDCLASS fields;
  std::string name;
  std::string menuName;
};

// One record for each live handle. A WS_CHILD window has a parent and no owner; a top-level one
// has at most an owner. Much of the code tells the two kinds apart by testing parent for zero.
struct Window {
  HWND handle = 0;
  WindowClass *windowClass = nullptr;
  WindowProcedure procedure = nullptr;
  DWORD style = 0;
  std::string text;
  RECT rect{};    // screen cells for a top-level window, parent's client cells for a child
  RECT placed{};  // where the program or the user put it; a smaller screen only shifts it for a
                  // while
  bool followsScreen = false;
  HWND parent = 0;
  HWND owner = 0;
  WORD id = 0;
  HMENU menu = 0;
  HMENU systemMenu = 0;
  HINSTANCE instance = 0;
  bool enabled = true;
  bool visible = false;
  void *state = nullptr;
  std::vector<HWND> children;
  // Both arrays are indexed by the bar number itself, so SetScrollBar and GetScrollBar turn away
  // anything but 0 and 1.
  int scrollPosition[2] = {0, 0};
  int scrollRange[2] = {0, 0};
};

// A message that came from the input, with the modifiers held for it.
struct InputMessage {
  // The modifiers travel with the message because they are to be those held at the event, not
  // those held when a slow program gets round to reading it.
  MSG message;
  unsigned modifiers;
};

// Query asks the windows and may be refused; HangUp cannot be. TakeInput lets a HangUp replace a
// waiting Query but not the reverse.
enum class SessionEnd { None, Query, HangUp };

// The window tables are never destroyed: a program may still be inside the
// layer when the process ends (a test's program thread), and what its
// windows hold stays theirs until then.
std::map<std::string, std::unique_ptr<WindowClass>> &Classes =
    *new std::map<std::string, std::unique_ptr<WindowClass>>;
// A Window pointer stays good while the map grows, because the records are held by unique_ptr, but
// DestroyWindow frees the record. Since a window procedure may destroy windows, code that has sent
// a message must look the handle up again before using its record.
std::map<HWND, std::unique_ptr<Window>> &Windows = *new std::map<HWND, std::unique_ptr<Window>>;
std::vector<HWND> &ZOrder = *new std::vector<HWND>;  // top-level windows, bottom first
std::vector<CommandRecord> &Commands = *new std::vector<CommandRecord>;
// Handles only count upward and are not reused, so a stale handle finds nothing instead of a newer
// window. CreateWindow fails once the counter reaches 0xFFFF.
HWND NextHandle = 0x0100;
HWND Focus = 0;
// The window that took the last press in its client area. Moves, holds and the release go to it
// wherever the pointer is, until the release is queued or the window is destroyed.
HWND MouseCapture = 0;
bool ButtonDown = false;

// NextMessage empties this queue before it looks at QuitPosted, and that before it looks at
// InputQueue. The order matters to TranslateMessage, whose characters must arrive before the next
// key.
std::deque<MSG> PostedQueue;
std::deque<InputMessage> InputQueue;
bool QuitPosted = false;
int QuitCode = 0;
unsigned Modifiers = 0;
// How many RunModalLoop calls are nested now. A pending session end is delivered at depth 0 only.
int ModalDepth = 0;
SessionEnd PendingSessionEnd = SessionEnd::None;
bool HungUp = false;
bool SessionOver = false;

FrontEnd *TheFrontEnd = nullptr;
int ScreenWidth = 80;
int ScreenHeight = 25;

std::map<std::string, UINT> RegisteredMessages;

constexpr HCURSOR ArrowCursor = 1;
constexpr HCURSOR WaitCursor = 2;
HCURSOR Cursor = ArrowCursor;
int CursorCount = 0;

// Makes the key for class and message names, which are therefore matched without regard to case. A
// null pointer counts as an empty name; the cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string Lowered(LPCSTR text) {
  std::string result = text ? text : "";
  for (char &c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Gives null for 0 and for a window already destroyed, so this one lookup serves as the validity
// check for handles coming from the program.
Window *Find(HWND handle) {
  auto found = Windows.find(handle);
  return found == Windows.end() ? nullptr : found->second.get();
}

// A window counts as its own descendant. The walk follows parents and not owners, so focus inside
// an owned dialog does not count as focus inside the window that owns it.
bool IsDescendant(HWND window, HWND ancestor) {
  for (Window *w = Find(window); w; w = Find(w->parent))
    if (w->handle == ancestor)
      return true;
  return false;
}

// The windows a top-level window owns: they stay above it.
void RaiseTopLevel(HWND window) {
  // With A, D, B from bottom to top and D owned by A, raising A first gives D, B, A, and then
  // raising D gives B, A, D. The owned windows are gathered before the recursion because it
  // reorders ZOrder, which must not change under the loop; the gathering also keeps their order
  // among themselves.
  auto at = std::find(ZOrder.begin(), ZOrder.end(), window);
  if (at == ZOrder.end())
    return;
  ZOrder.erase(at);
  ZOrder.push_back(window);
  std::vector<HWND> owned;
  for (HWND other : ZOrder)
    if (other != window && GetOwner(other) == window)
      owned.push_back(other);
  for (HWND other : owned)
    RaiseTopLevel(other);
}

RECT ScreenRect() {
  return RECT{0, 0, static_cast<int16_t>(ScreenWidth), static_cast<int16_t>(ScreenHeight)};
}

// A child's border takes cells only where it leaves room inside it: a
// one-row edit field of a dialog has none.
bool HasFrame(const Window &w) {
  if (!(w.style & (WS_BORDER | WS_DLGFRAME | DS_MODALFRAME | WS_THICKFRAME)))
    return false;
  if (!(w.style & WS_CHILD))
    return true;
  // Two border cells and one cell inside make 3. A child 20 wide and 1 high fails on its height
  // and keeps its whole row for the text.
  return w.rect.right - w.rect.left >= 3 && w.rect.bottom - w.rect.top >= 3;
}

// A screen-wide overlapped window shows its caption and menu bar as rows
// and needs no border; every other framed window has a one-cell frame.
RECT ClientOf(const Window &w, RECT rect) {
  // The caption and menu rows or the frame come off first, then the scroll bars take the last
  // column and row of what is left. On an 80 by 25 screen, a window that follows it with caption,
  // menu and vertical bar has its client at columns 0 to 78 and rows 2 to 24, with the bar in
  // column 79, which is client.right.
  bool topLevel = !(w.style & WS_CHILD);
  if (topLevel && w.followsScreen) {
    if (w.style & WS_CAPTION)
      ++rect.top;
    if (w.menu)
      ++rect.top;
  } else if (HasFrame(w) || (topLevel && (w.style & WS_CAPTION))) {
    ++rect.left;
    ++rect.top;
    --rect.right;
    --rect.bottom;
  }
  if (w.style & WS_VSCROLL)
    --rect.right;
  if (w.style & WS_HSCROLL)
    --rect.bottom;
  // A window too small for its frame and bars gets an empty client area, so widths and heights
  // taken from the result are not negative.
  if (rect.right < rect.left)
    rect.right = rect.left;
  if (rect.bottom < rect.top)
    rect.bottom = rect.top;
  return rect;
}

void SendSize(HWND window) {
  Window *w = Find(window);
  if (!w)
    return;
  // The size reported is that of the client area, without frame, menu row and scroll bars, with
  // the width in the low word and the height in the high word.
  RECT client = ClientScreenRect(window);
  SendMessage(window, WM_SIZE, 0,
              MAKELPARAM(static_cast<WORD>(client.right - client.left),
                         static_cast<WORD>(client.bottom - client.top)));
}

// The focused window is asked by message, so a window class can answer for itself; DefWindowProc
// answers with the character set of the window's font.
BYTE FocusCharSet() {
  if (!Focus)
    return ANSI_CHARSET;
  return static_cast<BYTE>(SendMessage(Focus, WM_LAYER_GETCHARSET, 0, 0));
}

// The byte a key types: letters and digits, Space, Enter, Tab, Backspace
// and Esc; Ctrl with a letter gives its control code (Ctrl+Z = 26).
BYTE KeyByte(WORD key, unsigned modifiers) {
  // A result of 0 means the key types nothing, and TranslateMessage then makes no character for
  // it. Alt alone still yields the letter, which becomes a WM_SYSCHAR for the menus, while Ctrl
  // with anything but a letter yields 0 before the switch is reached.
  bool shift = modifiers & ModShift, control = modifiers & ModControl, alt = modifiers & ModAlt;
  if (key >= 'A' && key <= 'Z') {
    if (control && alt)
      return 0;
    if (control)
      return static_cast<BYTE>(key - 'A' + 1);
    return static_cast<BYTE>(shift ? key : key - 'A' + 'a');
  }
  if (control)
    return 0;
  if (key >= '0' && key <= '9')
    return static_cast<BYTE>(key);
  switch (key) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_TAB:
      return '\t';
    case VK_BACK:
      return '\b';
    case VK_ESCAPE:
      return 27;
    default:
      return 0;
  }
}

// The low word is a repeat count of 1, and the typed byte sits in bits 16 to 23, where
// TranslateMessage gets it back. For a plain 'a' (0x61) going down the result is 0x00610001. A
// release also sets bit 30, the key having been down before.
LPARAM KeyData(BYTE byte, unsigned modifiers, bool up) {
  LPARAM data = 1 | (static_cast<LPARAM>(byte) << 16);
  if (modifiers & ModShift)
    data |= KEYDATA_SHIFT;
  if (modifiers & ModControl)
    data |= KEYDATA_CONTROL;
  if (modifiers & ModAlt)
    data |= KEYDATA_ALT;
  if (up)
    data |= KEYDATA_UP | (static_cast<LPARAM>(1) << 30);
  return data;
}

// Without a focused window the keys go to the topmost visible and enabled window, so that its
// menus and Alt+F4 still work. With no such window the result is 0 and the key is dropped.
HWND KeyTarget() {
  if (Focus && Find(Focus))
    return Focus;
  for (auto at = ZOrder.rbegin(); at != ZOrder.rend(); ++at)
    if (IsWindowVisible(*at) && IsWindowEnabled(*at))
      return *at;
  return 0;
}

// The x and y kept in pt are screen cells, whatever coordinates lParam carries; the modal filters
// rely on pt.
void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, unsigned modifiers,
                int x = 0, int y = 0) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.pt = POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  InputQueue.push_back(InputMessage{m, modifiers});
}

void QueueKey(WORD key, BYTE byte, unsigned modifiers) {
  // The target is settled when the key is queued and is the same for press and release, even if
  // the press moves the focus. Should that window be destroyed meanwhile, NextMessage drops what
  // is left for it.
  HWND target = KeyTarget();
  if (!target)
    return;
  // Alt with a key, or F10 alone, makes the WM_SYSKEY messages, which DefWindowProc turns into
  // menu and window commands.
  bool system = (modifiers & ModAlt) || key == VK_F10;
  QueueInput(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, KeyData(byte, modifiers, false),
             modifiers);
  QueueInput(target, system ? WM_SYSKEYUP : WM_KEYUP, key, KeyData(byte, modifiers, true),
             modifiers);
}

// A character that is no ASCII goes to a window whose text is in UTF-8 as
// its bytes, one WM_CHAR each, as a lead byte and its trail bytes.
void QueueUtf8Character(char32_t character) {
  // For U+00E9 the bytes are C3 and A9, queued as two key presses. TranslateMessage puts the
  // WM_CHAR of the first ahead of the second key, so the bytes reach the window in order.
  char bytes[8];
  size_t count = 0;
  AppendUtf8(bytes, sizeof bytes, &count, character);
  for (size_t at = 0; at < count; ++at)
    QueueKey(VK_PACKET, static_cast<BYTE>(bytes[at]), 0);
}

void QueueCharacter(char32_t character) {
  BYTE charSet = FocusCharSet();
  if (charSet == UTF8_CHARSET && character >= 0x80) {
    QueueUtf8Character(character);
    return;
  }
  // In a UTF-8 window only ASCII gets this far, and there the ANSI set gives the same byte. A
  // negative result means the set lacks the character; the window is then told of the refusal,
  // which DefWindowProc answers with a beep.
  int byte = UnicodeToCharset(charSet == UTF8_CHARSET ? ANSI_CHARSET : charSet, character);
  if (byte < 0) {
    if (HWND target = KeyTarget())
      QueueInput(target, WM_LAYER_REFUSEDCHAR, 0, static_cast<LPARAM>(character), 0);
    return;
  }
  // Letters, digits and the space are given the key that would type them, so code watching
  // WM_KEYDOWN sees a normal key: 'q' arrives as key 'Q' without Shift, 'Q' as the same key with
  // it. Other characters come as VK_PACKET, with the byte alone telling what was typed.
  WORD key = VK_PACKET;
  unsigned modifiers = 0;
  if (character >= 'a' && character <= 'z')
    key = static_cast<WORD>(character - 'a' + 'A');
  else if (character >= 'A' && character <= 'Z')
    key = static_cast<WORD>(character), modifiers = ModShift;
  else if (character >= '0' && character <= '9')
    key = static_cast<WORD>(character);
  else if (character == ' ')
    key = VK_SPACE;
  QueueKey(key, static_cast<BYTE>(byte), modifiers);
}

// A captured pointer may be left of or above the client area, so the words must be read back as
// signed: with client.left at 10, a pointer in column 7 gives -3, stored as 0xFFFD.
LPARAM ClientPoint(HWND window, int x, int y) {
  RECT client = ClientScreenRect(window);
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x - client.left)),
                    static_cast<WORD>(static_cast<int16_t>(y - client.top)));
}

// The right and bottom edges lie outside, so a press on a scroll bar, which stands exactly there,
// counts as a press on the frame.
bool InClient(HWND window, int x, int y) {
  RECT client = ClientScreenRect(window);
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

WPARAM MouseFlags(unsigned modifiers, bool buttonDown) {
  WPARAM flags = buttonDown ? MK_LBUTTON : 0;
  if (modifiers & ModShift)
    flags |= MK_SHIFT;
  if (modifiers & ModControl)
    flags |= MK_CONTROL;
  return flags;
}

void QueueMouse(const InputEvent &event) {
  int x = event.x, y = event.y;
  if (event.mouse == MouseAction::Press) {
    HWND window = WindowAtPoint(x, y);
    // While a menu is open these checks are skipped and the press is queued even with no window
    // under it, because the menu has to learn of a press outside it.
    if (!MenuIsOpen()) {
      if (!window)
        return;
      HWND top = GetTopLevel(window);
      if (!IsWindowEnabled(top) || !IsWindowEnabled(window))
        return;  // a modal window is open
      // A frame press carries screen cells in lParam, not client cells, since DefWindowProc
      // compares them with the window's own rectangle. It returns before the capture is set.
      if (!InClient(window, x, y)) {
        // The frame of the window under the pointer: a child's
        // scroll bar is its own.
        QueueInput(window, WM_NCLBUTTONDOWN, 0,
                   MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)), event.modifiers, x, y);
        return;
      }
    }
    MouseCapture = window;
    ButtonDown = true;
    // With a menu open the second press of a double click is handed on as an ordinary press.
    UINT message = event.clicks == 2 && !MenuIsOpen() ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    QueueInput(window, message, MouseFlags(event.modifiers, true),
               window ? ClientPoint(window, x, y) : 0, event.modifiers, x, y);
  } else if (event.mouse == MouseAction::Release || event.mouse == MouseAction::Move) {
    HWND window = MouseCapture && Find(MouseCapture) ? MouseCapture : WindowAtPoint(x, y);
    if (!window && !MenuIsOpen())
      return;
    bool release = event.mouse == MouseAction::Release;
    // Cleared before the flags are made, so WM_LBUTTONUP does not claim that the button is still
    // down. The capture is dropped only after the message has been addressed with it.
    if (release)
      ButtonDown = false;
    QueueInput(window, release ? WM_LBUTTONUP : WM_MOUSEMOVE,
               MouseFlags(event.modifiers, ButtonDown), window ? ClientPoint(window, x, y) : 0,
               event.modifiers, x, y);
    if (release)
      MouseCapture = 0;
  } else if (event.mouse == MouseAction::Hold) {
    // For whatever follows the button now (a held scroll arrow repeats),
    // or the window the press went to (a drag held beyond its edge).
    HWND window = MouseCapture && Find(MouseCapture) ? MouseCapture : 0;
    // Queued even with no window: a modal filter goes by the message and its pt, NextMessage
    // passes messages without a window, and DispatchMessage ignores them.
    QueueInput(window, WM_LAYER_MOUSEHELD, MouseFlags(event.modifiers, ButtonDown),
               window ? ClientPoint(window, x, y) : 0, event.modifiers, x, y);
  } else {
    // The wheel goes to the window under the pointer, not to the focused one, and not to one whose
    // top-level window is disabled. Its signed amount is in wParam.
    HWND window = WindowAtPoint(x, y);
    if (!window || !IsWindowEnabled(GetTopLevel(window)))
      return;
    QueueInput(window, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<int16_t>(event.wheel)),
               ClientPoint(window, x, y), event.modifiers, x, y);
  }
}

void ResizeScreen(int width, int height) {
  ScreenWidth = width > 0 ? width : 1;
  ScreenHeight = height > 0 ? height : 1;
  // The loop runs over a copy, and looks each handle up anew, because a window procedure answering
  // WM_SIZE may create, destroy or raise windows and so change ZOrder.
  for (HWND window : std::vector<HWND>(ZOrder)) {
    Window *w = Find(window);
    if (!w)
      continue;
    if (w->followsScreen) {
      w->rect = ScreenRect();
      SendSize(window);
      continue;
    }
    // A box or dialog stays on the screen (its key controls, where the
    // screen is too small for it), and goes back where it was put when
    // the screen has room again.
    int placedWidth = w->placed.right - w->placed.left,
        placedHeight = w->placed.bottom - w->placed.top;
    // The place is worked out from placed and not from the current rect, so several resizes do not
    // add up their shifts. The size stays as it was, hence no WM_SIZE here.
    POINT place = ScreenPlace(window, w->placed.left, w->placed.top);
    w->rect = RECT{place.x, place.y, static_cast<int16_t>(place.x + placedWidth),
                   static_cast<int16_t>(place.y + placedHeight)};
  }
  InvalidateScreen();
}

void TakeInput(const InputEvent &event) {
  switch (event.kind) {
    case InputKind::Key: {
      WORD key = event.key;
      QueueKey(key, KeyByte(key, event.modifiers), event.modifiers);
      break;
    }
    case InputKind::Character:
      QueueCharacter(event.character);
      break;
    case InputKind::Mouse:
      QueueMouse(event);
      break;
    case InputKind::Resize:
      ResizeScreen(event.x, event.y);
      break;
    case InputKind::Paste:
      // Sent at once instead of queued. It cannot overtake typed keys, because NextMessage waits
      // for a new event only when both queues are empty.
      if (Focus)
        SendMessage(Focus, WM_LAYER_PASTE, 0, reinterpret_cast<LPARAM>(event.text.c_str()));
      break;
    case InputKind::EndSessionRequest:
      if (PendingSessionEnd == SessionEnd::None)
        PendingSessionEnd = SessionEnd::Query;
      break;
    case InputKind::HangUp:
      // This flag stays set, unlike PendingSessionEnd, which is cleared on delivery. The modal
      // loops go by the flag to give up, and the outermost loop then delivers the end.
      HungUp = true;
      PendingSessionEnd = SessionEnd::HangUp;
      break;
    // Nothing is queued; the event merely ends the wait, so NextMessage goes round again and looks
    // at its queues and flags.
    case InputKind::Wake:
      break;
  }
}

// Asks the top-level windows in turn whether the session may end; the first
// refusal ends the round.
bool SessionMayEnd() {
  // A window procedure may open or close windows while it answers, so the round goes over a copy
  // and skips handles that have died since.
  for (HWND window : std::vector<HWND>(ZOrder))
    if (Find(window) && !SendMessage(window, WM_QUERYENDSESSION, 0, 0))
      return false;
  return true;
}

void TellSessionEnds() {
  for (HWND window : std::vector<HWND>(ZOrder))
    if (Find(window))
      SendMessage(window, WM_ENDSESSION, TRUE, 0);
}

// The end of the session, delivered from the outermost loop only: true
// when the program is to end now.
bool DeliverSessionEnd() {
  // Cleared before any window is asked, so a refused request is not put again by itself and a
  // message loop run by an answering window does not start a second round. A hang-up arriving
  // meanwhile sets it anew.
  SessionEnd pending = PendingSessionEnd;
  PendingSessionEnd = SessionEnd::None;
  // A session end that was asked about needs no further word: the program
  // has answered. Only a hang-up, which nobody can answer, is told.
  if (pending == SessionEnd::Query) {
    if (!SessionMayEnd())
      return false;
  } else {
    TellSessionEnds();
  }
  SessionOver = true;
  return true;
}

// A click into another top-level window makes it the active one: it gets
// the focus (a dialog passes it on to the control that had it last) before
// the click itself arrives.
void ActivateByClick(HWND window) {
  HWND top = GetTopLevel(window);
  if (!top || MenuIsOpen() || !IsWindowEnabled(top))
    return;
  // Nothing happens when the focus is already somewhere in that window, so a click inside a dialog
  // does not first throw the focus back to the dialog itself.
  if (Focus && GetTopLevel(Focus) == top)
    return;
  SetFocus(top);
}

// Returns FALSE with WM_QUIT filled in when the program is to end, otherwise TRUE with one
// message. The order of the checks is the priority: session over, pending session end, posted
// messages, quit, input, and only then waiting for the front end.
BOOL NextMessage(MSG *message) {
  for (;;) {
    // SessionOver is not reset, so each further call gives WM_QUIT again and a nested loop cannot
    // wait for input after the session has ended.
    if (SessionOver) {
      // A program that could not end its session cleanly says so
      // with PostQuitMessage while it is told.
      *message = MSG{};
      message->message = WM_QUIT;
      message->wParam = QuitPosted ? static_cast<WPARAM>(QuitCode) : 0;
      return FALSE;
    }
    // Inside a modal loop the request stays pending until the outermost loop runs again. After a
    // refusal the code falls through and carries on with ordinary messages.
    if (ModalDepth == 0 && PendingSessionEnd != SessionEnd::None) {
      if (DeliverSessionEnd())
        continue;
    }
    if (!PostedQueue.empty()) {
      *message = PostedQueue.front();
      PostedQueue.pop_front();
      if (message->hwnd && !Find(message->hwnd))
        continue;  // its window is gone
      InvalidateScreen();
      return TRUE;
    }
    // The quit waits until the posted messages are used up but goes ahead of waiting input. It is
    // consumed here, so it is reported once; RunModalLoop has to post it again for the loop
    // outside.
    if (QuitPosted) {
      QuitPosted = false;
      *message = MSG{};
      message->message = WM_QUIT;
      message->wParam = static_cast<WPARAM>(QuitCode);
      return FALSE;
    }
    if (!InputQueue.empty()) {
      InputMessage input = InputQueue.front();
      InputQueue.pop_front();
      if (input.message.hwnd && !Find(input.message.hwnd))
        continue;
      // Set when the message is taken, not when it was queued, so CurrentModifiers agrees with the
      // message being handled. A WM_CHAR made from a key comes from the posted queue and leaves
      // these as the key set them.
      Modifiers = input.modifiers;
      *message = input.message;
      if (message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONDBLCLK ||
          message->message == WM_NCLBUTTONDOWN)
        ActivateByClick(message->hwnd);
      InvalidateScreen();
      return TRUE;
    }
    if (HungUp && ModalDepth > 0) {
      // Nobody answers any more: the modal loops give up.
      *message = MSG{};
      return TRUE;
    }
    // The screen is brought up to date only when nothing is left to process, so a run of messages
    // costs one drawing.
    PresentScreen();
    InputEvent event;
    // No front end, or one whose wait fails, counts as a hang-up. Otherwise this loop would spin
    // for input that cannot come.
    if (!TheFrontEnd || !TheFrontEnd->WaitForInput(&event)) {
      event = InputEvent{};
      event.kind = InputKind::HangUp;
    }
    TakeInput(event);
  }
}

// Toward the owner, a disabled owner leaves the focus alone, as when a modal box is open over it.
// The other way, the topmost visible and enabled owned window gets it, and if there is none
// nothing changes.
void FocusOwnedOrOwner(HWND window, bool toOwner) {
  HWND top = GetTopLevel(window);
  if (toOwner) {
    HWND owner = GetOwner(top);
    if (owner && IsWindowEnabled(owner))
      SetFocus(owner);
    return;
  }
  for (auto at = ZOrder.rbegin(); at != ZOrder.rend(); ++at)
    if (GetOwner(*at) == top && IsWindowVisible(*at) && IsWindowEnabled(*at)) {
      SetFocus(*at);
      return;
    }
}

}  // namespace

// ------------------------------------------------------------- classes

ATOM RegisterClass(const WNDCLASS *windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
    return 0;
  std::string key = Lowered(windowClass->lpszClassName);
  if (Classes.count(key))
    return 0;
  auto entry = std::make_unique<WindowClass>();
  entry->fields = *windowClass;
  entry->name = windowClass->lpszClassName;
  entry->menuName = windowClass->lpszMenuName ? windowClass->lpszMenuName : "";
  // The copied structure still points at the caller's strings, so both pointers are turned to the
  // copies held in the record.
  entry->fields.lpszClassName = entry->name.c_str();
  entry->fields.lpszMenuName = entry->menuName.c_str();
  Classes[key] = std::move(entry);
  return static_cast<ATOM>(Classes.size());
}

// -------------------------------------------------------------- windows

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void *param) {
  // Must come before the lookup, or the classes registered by this call would not be found for the
  // first window.
  RegisterLayerClasses();
  auto found = Classes.find(Lowered(className));
  if (found == Classes.end())
    return 0;
  // The refusals stand before the record is made, so a failed call here leaves nothing to undo.
  if ((style & WS_CHILD) && !Find(parent))
    return 0;
  if (NextHandle == 0xFFFF)
    return 0;
  auto record = std::make_unique<Window>();
  Window &w = *record;
  w.handle = NextHandle++;
  w.windowClass = found->second.get();
  w.procedure = w.windowClass->fields.lpfnWndProc;
  w.style = style;
  w.text = windowName ? windowName : "";
  w.instance = instance;
  w.enabled = !(style & WS_DISABLED);
  w.visible = (style & WS_VISIBLE) != 0;
  if (style & WS_CHILD) {
    w.parent = parent;
    // For a child the menu argument is its control id. It is kept apart from menu, so that it is
    // not mistaken for a menu handle.
    w.id = menu;
  } else {
    // A child given as parent of a top-level window is replaced by its own top-level window, so
    // owners are top-level and RaiseTopLevel and DestroyWindow can find the owned windows through
    // ZOrder.
    w.owner = parent ? GetTopLevel(parent) : 0;
    w.menu = menu;
    if (!w.menu && !(style & WS_POPUP) && !w.windowClass->menuName.empty())
      w.menu = CreateMenuFromResource(FindMenuResource(w.windowClass->menuName.c_str()));
  }
  // A default x alone decides this: the window then covers the screen and is resized with it, and
  // the y, width and height passed are not used for its rectangle.
  if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
    w.followsScreen = true;
    w.rect = ScreenRect();
  } else {
    if (x == CW_USEDEFAULT)
      x = 0, y = 0;
    if (width == CW_USEDEFAULT)
      width = 0, height = 0;
    w.rect = RECT{static_cast<int16_t>(x), static_cast<int16_t>(y),
                  static_cast<int16_t>(x + std::max(0, width)),
                  static_cast<int16_t>(y + std::max(0, height))};
  }
  w.placed = w.rect;
  if (!(style & WS_CHILD) && (style & WS_SYSMENU))
    w.systemMenu = CreateSystemMenu(!w.followsScreen);
  HWND handle = w.handle;
  // The record is entered in the table and the tree before WM_CREATE is sent, because SendMessage
  // finds the procedure through it and the procedure may already create children.
  Windows[handle] = std::move(record);
  if (style & WS_CHILD)
    Find(parent)->children.push_back(handle);
  else
    ZOrder.push_back(handle);

  CREATESTRUCT creation{};
  creation.lpCreateParams = param;
  creation.hInstance = instance;
  creation.hMenu = menu;
  creation.hwndParent = parent;
  creation.x = static_cast<int16_t>(x);
  creation.y = static_cast<int16_t>(y);
  creation.cx = static_cast<int16_t>(width);
  creation.cy = static_cast<int16_t>(height);
  creation.style = style;
  creation.lpszName = windowName;
  creation.lpszClass = className;
  // An answer of -1 refuses the creation, and the window with whatever children it made is
  // destroyed. The procedure may also have destroyed the window itself, hence the lookups after
  // this message and after WM_SIZE.
  if (SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  if (!Find(handle))
    return 0;
  SendSize(handle);
  InvalidateScreen();
  return Find(handle) ? handle : 0;
}

BOOL DestroyWindow(HWND window) {
  Window *w = Find(window);
  if (!w)
    return FALSE;
  // Noted at the start, because destroying the children below may already clear Focus, and the
  // test at the end could no longer tell that it was in here.
  bool hadFocus = Focus && IsDescendant(Focus, window);
  bool topLevel = !(w->style & WS_CHILD);
  HWND owner = w->owner;
  if (topLevel)
    for (HWND other : std::vector<HWND>(ZOrder))
      if (other != window && GetOwner(other) == window)
        DestroyWindow(other);
  // Owned windows go first, then children, and the window itself last, so its WM_DESTROY arrives
  // when they are gone. Each step may run program code that destroys this window too, which is why
  // it is looked up again.
  for (HWND child : std::vector<HWND>(Find(window) ? Find(window)->children : std::vector<HWND>()))
    DestroyWindow(child);
  if (!Find(window))
    return TRUE;
  if (Focus == window) {
    // Focus is cleared before the message, so a procedure that calls GetFocus during WM_KILLFOCUS
    // no longer gets the dying window.
    Focus = 0;
    SendMessage(window, WM_KILLFOCUS, 0, 0);
  }
  SendMessage(window, WM_DESTROY, 0, 0);
  w = Find(window);
  if (!w)
    return TRUE;
  if (w->parent) {
    Window *parent = Find(w->parent);
    if (parent)
      parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), window),
                             parent->children.end());
  } else {
    ZOrder.erase(std::remove(ZOrder.begin(), ZOrder.end(), window), ZOrder.end());
  }
  if (w->menu && topLevel)
    DestroyMenuTree(w->menu);
  if (w->systemMenu)
    DestroyMenuTree(w->systemMenu);
  if (MouseCapture == window)
    MouseCapture = 0;
  // This frees the record, and w must not be used from here on; owner and topLevel were copied for
  // that reason.
  Windows.erase(window);
  if (Focus && !Find(Focus))
    Focus = 0;
  // A closed window gives the focus to its owner, as a closing modeless
  // dialog gives it back to the main window.
  if (hadFocus && !Focus && topLevel) {
    // IsWindowEnabled is false for an owner that is gone or disabled, and then the topmost visible
    // and enabled window gets the focus.
    if (owner && IsWindowEnabled(owner))
      SetFocus(owner);
    else
      for (auto at = ZOrder.rbegin(); at != ZOrder.rend(); ++at)
        if (IsWindowVisible(*at) && IsWindowEnabled(*at)) {
          SetFocus(*at);
          break;
        }
  }
  InvalidateScreen();
  return TRUE;
}

BOOL IsWindow(HWND window) {
  return Find(window) != nullptr;
}

BOOL ShowWindow(HWND window, int showCommand) {
  Window *w = Find(window);
  if (!w)
    return FALSE;
  BOOL wasVisible = w->visible;
  // The flag and the WS_VISIBLE bit are changed together, since one part of the code reads visible
  // and callers of GetWindowStyle read the bit.
  w->visible = showCommand != SW_HIDE;
  if (w->visible)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  InvalidateScreen();
  if (!(w->style & WS_CHILD)) {
    if (w->visible) {
      RaiseTopLevel(window);
      // A window shown on top takes the focus unless it holds it already.
      if (w->enabled && !(Focus && IsDescendant(Focus, window)))
        SetFocus(window);
    } else if (Focus && IsDescendant(Focus, window)) {
      FocusOwnedOrOwner(window, true);
    }
  }
  return wasVisible;
}

void UpdateWindow(HWND window) {
  if (Find(window))
    PresentScreen();
}

void MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  Window *w = Find(window);
  if (!w)
    return;
  // A window that has been placed by hand stops following the screen. Its new rectangle also
  // becomes the one ResizeScreen returns it to.
  w->followsScreen = false;
  w->rect = RECT{static_cast<int16_t>(x), static_cast<int16_t>(y),
                 static_cast<int16_t>(x + std::max(0, width)),
                 static_cast<int16_t>(y + std::max(0, height))};
  w->placed = w->rect;
  InvalidateScreen();
  SendSize(window);
}

void GetClientRect(HWND window, RECT *rect) {
  RECT client = ClientScreenRect(window);
  *rect = RECT{0, 0, static_cast<int16_t>(client.right - client.left),
               static_cast<int16_t>(client.bottom - client.top)};
}

HWND SetFocus(HWND window) {
  if (window && !Find(window))
    return 0;
  HWND previous = Focus;
  if (window == previous)
    return previous;
  // Focus changes before either window is told, so the procedure losing it may call SetFocus
  // itself. The second half then finds that Focus is no longer this window and neither raises it
  // nor sends a WM_SETFOCUS that would be out of date.
  Focus = window;
  if (previous && Find(previous)) {
    // A child's dialog notes it as the control to return to, before the child hears of the loss
    // and can change anything.
    if (Find(previous)->parent)
      RememberDialogFocus(previous);
    SendMessage(previous, WM_KILLFOCUS, window, 0);
  }
  if (window && Focus == window && Find(window)) {
    RaiseTopLevel(GetTopLevel(window));
    SendMessage(window, WM_SETFOCUS, previous, 0);
  }
  InvalidateScreen();
  return previous;
}

HWND GetFocus() {
  return Focus;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Window *w = Find(window);
  if (!w)
    return FALSE;
  BOOL wasDisabled = !w->enabled;
  // No WM_ENABLE is sent when nothing changes. The result tells whether the window was disabled
  // before the call, not whether the call succeeded.
  if (w->enabled == static_cast<bool>(enable))
    return wasDisabled;
  w->enabled = enable != 0;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  InvalidateScreen();
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  // Looks at the window's own flag only, so a control in a disabled dialog still counts as
  // enabled. Callers who care, such as QueueMouse, ask about the top-level window as well.
  Window *w = Find(window);
  return w && w->enabled;
}

BOOL IsWindowVisible(HWND window) {
  for (Window *w = Find(window); w; w = Find(w->parent))
    if (!w->visible)
      return FALSE;
  return Find(window) != nullptr;
}

HWND GetParent(HWND window) {
  Window *w = Find(window);
  if (!w)
    return 0;
  return w->parent ? w->parent : w->owner;
}

HWND GetOwner(HWND window) {
  Window *w = Find(window);
  return w && !w->parent ? w->owner : 0;
}

HWND GetTopLevel(HWND window) {
  Window *w = Find(window);
  while (w && w->parent)
    w = Find(w->parent);
  return w ? w->handle : 0;
}

int GetDlgCtrlID(HWND window) {
  Window *w = Find(window);
  return w ? static_cast<int>(static_cast<int16_t>(w->id)) : 0;
}

void SetWindowText(HWND window, LPCSTR text) {
  // The text goes by message so that a class may keep it in its own way; WindowTextOf, by
  // contrast, reads the text stored in the record.
  SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
  if (!buffer || size <= 0)
    return 0;
  // Emptied first, so a procedure that does not answer WM_GETTEXT leaves a valid empty string.
  buffer[0] = 0;
  return static_cast<int>(SendMessage(window, WM_GETTEXT,
                                      static_cast<WPARAM>(std::min(size, 0xFFFF)),
                                      reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
  return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

void SetWindowState(HWND window, void *state) {
  // Only the pointer is kept. DestroyWindow does not free what it points to, so that remains the
  // business of whoever set it.
  if (Window *w = Find(window))
    w->state = state;
}

void *GetWindowState(HWND window) {
  Window *w = Find(window);
  return w ? w->state : nullptr;
}

DWORD GetWindowStyle(HWND window) {
  Window *w = Find(window);
  return w ? w->style : 0;
}

HMENU GetMenu(HWND window) {
  Window *w = Find(window);
  return w && !w->parent ? w->menu : 0;
}

HMENU GetSystemMenu(HWND window, BOOL) {
  Window *w = Find(window);
  return w ? w->systemMenu : 0;
}

const char *WindowClassName(HWND window) {
  Window *w = Find(window);
  return w ? w->windowClass->name.c_str() : "";
}

std::string WindowTextOf(HWND window) {
  Window *w = Find(window);
  return w ? w->text : std::string();
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> result;
  for (HWND window : ZOrder)
    if (IsWindowVisible(window))
      result.push_back(window);
  return result;
}

std::vector<HWND> ChildWindows(HWND window) {
  Window *w = Find(window);
  return w ? w->children : std::vector<HWND>();
}

RECT WindowScreenRect(HWND window) {
  Window *w = Find(window);
  if (!w)
    return RECT{};
  if (!w->parent)
    return w->rect;
  // This and ClientScreenRect call each other up the parent chain, a child's rect being relative
  // to its parent's client area. With the parent's client starting at column 2, row 3, a child at
  // 5, 1 stands at column 7, row 4.
  RECT parent = ClientScreenRect(w->parent);
  return RECT{static_cast<int16_t>(parent.left + w->rect.left),
              static_cast<int16_t>(parent.top + w->rect.top),
              static_cast<int16_t>(parent.left + w->rect.right),
              static_cast<int16_t>(parent.top + w->rect.bottom)};
}

RECT ClientScreenRect(HWND window) {
  Window *w = Find(window);
  if (!w)
    return RECT{};
  return ClientOf(*w, WindowScreenRect(window));
}

HWND WindowAtPoint(int x, int y) {
  auto inside = [x, y](const RECT &r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  for (auto at = ZOrder.rbegin(); at != ZOrder.rend(); ++at) {
    if (!IsWindowVisible(*at) || !inside(WindowScreenRect(*at)))
      continue;
    HWND found = *at;
    for (bool deeper = true; deeper;) {
      deeper = false;
      // Goes down one level per round, trying the child added last first, until no child holds the
      // point. Static texts are passed over, so a press on a label reaches the window beneath it.
      // Disabled windows are found too; the callers decide about them.
      std::vector<HWND> children = ChildWindows(found);
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (IsWindowVisible(*child) && inside(WindowScreenRect(*child)) &&
            std::strcmp(WindowClassName(*child), "static") != 0) {
          found = *child;
          deeper = true;
          break;
        }
    }
    return found;
  }
  return 0;
}

void SetScrollBar(HWND window, int bar, int position, int range) {
  Window *w = Find(window);
  if (!w || bar < 0 || bar > 1)
    return;
  w->scrollPosition[bar] = position;
  w->scrollRange[bar] = range;
  InvalidateScreen();
}

bool GetScrollBar(HWND window, int bar, int *position, int *range) {
  Window *w = Find(window);
  if (!w || bar < 0 || bar > 1)
    return false;
  *position = w->scrollPosition[bar];
  *range = w->scrollRange[bar];
  return true;
}

// -------------------------------------------------------------- messages

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *w = Find(window);
  if (!w)
    return 0;
  // The call runs at once, and the window may be gone when it returns, so everything needed from
  // the record is read before it.
  WindowProcedure procedure = w->procedure;
  // A zero low word marks a command that names no control window. It is logged before the
  // procedure runs, whether or not the procedure acts on it.
  if (message == WM_COMMAND && LOWORD(lParam) == 0)
    Commands.push_back(CommandRecord{window, static_cast<WORD>(wParam)});
  return procedure(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Window 0 is accepted: such a message comes out of GetMessage, but DispatchMessage does nothing
  // with it.
  if (window && !Find(window))
    return FALSE;
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  PostedQueue.push_back(m);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  QuitPosted = true;
  QuitCode = exitCode;
}

BOOL GetMessage(MSG *message, HWND, UINT, UINT) {
  // The window and the message range are ignored, so a caller asking for one window still gets the
  // messages of the others.
  return NextMessage(message);
}

BOOL TranslateMessage(const MSG *message) {
  if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
    return FALSE;
  BYTE byte = KeyDataByte(message->lParam);
  if (!byte)
    return FALSE;
  MSG character = *message;
  character.message = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  character.wParam = byte;
  // Put at the front, so the character comes before messages already posted and before the next
  // key. The copy keeps the key's window and lParam.
  PostedQueue.push_front(character);
  return TRUE;
}

LRESULT DispatchMessage(const MSG *message) {
  if (!message->hwnd)
    return 0;
  return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

unsigned CurrentModifiers() {
  return Modifiers;
}

const std::vector<CommandRecord> &CommandLog() {
  return Commands;
}

void MessageBeep(UINT) {
  if (FrontEnd *frontEnd = CurrentFrontEnd())
    frontEnd->Beep();
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *w = Find(window);
  if (!w)
    return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // Closing goes through WM_CLOSE, so a window procedure can ask the user first and leave the
      // window open.
      if (wParam == SC_CLOSE)
        SendMessage(window, WM_CLOSE, 0, 0);
      else if (wParam == SC_KEYMENU)
        TrackMenuByKey(window, static_cast<char>(lParam));
      else if (wParam == SC_MOUSEMENU)
        TrackMenuByClick(window, static_cast<int16_t>(LOWORD(lParam)),
                         static_cast<int16_t>(HIWORD(lParam)));
      else if (wParam == SC_MOVE && !w->parent && !w->followsScreen)
        MoveWindowByKeys(window);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F10 && !(lParam & KEYDATA_ALT)) {
        SendMessage(GetTopLevel(window), WM_SYSCOMMAND, SC_KEYMENU, 0);
      } else if (wParam == VK_F6) {
        // F6 goes from an owned window to its owner, and from a window without an owner to the
        // topmost window it owns.
        FocusOwnedOrOwner(window, GetOwner(GetTopLevel(window)) != 0);
      } else if (wParam == VK_F4 && (lParam & KEYDATA_ALT)) {
        SendMessage(GetTopLevel(window), WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F6)
        FocusOwnedOrOwner(window, GetOwner(GetTopLevel(window)) != 0);
      return 0;
    case WM_LAYER_GETCHARSET:
      return FontCharSet(static_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0)));
    case WM_LAYER_REFUSEDCHAR:
      MessageBeep(0);
      return 0;
    case WM_SYSCHAR: {
      HWND top = GetTopLevel(window);
      // Alt+Space works without a menu bar, as it is meant for the system menu; letters and digits
      // are passed on only where there is a bar to search.
      if (wParam == ' ' || (GetMenu(top) && std::isalnum(static_cast<int>(wParam))))
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    }
    case WM_NCLBUTTONDOWN: {
      // The scroll bars are tried first. After them come, for a top-level window, the menu row
      // (row 1 of a screen-wide window with a caption), then the first three columns of the top
      // row for the system menu, and then the rest of that row for dragging. The order keeps the
      // system menu's cells out of the drag.
      if (TrackScrollBarPress(window, static_cast<int16_t>(LOWORD(lParam)),
                              static_cast<int16_t>(HIWORD(lParam))))
        return 0;
      int y = static_cast<int16_t>(HIWORD(lParam));
      RECT rect = w->rect;
      if (!w->parent && w->menu && w->followsScreen &&
          y == rect.top + ((w->style & WS_CAPTION) ? 1 : 0))
        SendMessage(window, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
      else if (!w->parent && w->systemMenu && y == rect.top &&
               static_cast<int16_t>(LOWORD(lParam)) <= rect.left + 2)
        SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      else if (!w->parent && !w->followsScreen && (w->style & WS_CAPTION) == WS_CAPTION &&
               y == rect.top)
        MoveWindowByMouse(window, static_cast<int16_t>(LOWORD(lParam)), y);
      return 0;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
      InvalidateScreen();
      return TRUE;
    case WM_GETTEXT: {
      char *buffer = reinterpret_cast<char *>(lParam);
      if (!buffer || wParam == 0)
        return 0;
      // wParam counts the terminator: a text of 10 bytes read with 5 gives 4 bytes and the zero,
      // and the result is 4.
      size_t count = std::min<size_t>(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, w->text.data(), count);
      buffer[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_QUERYENDSESSION:
      // A window that does not handle the question consents, so only a deliberate refusal stops
      // the session from ending.
      return TRUE;
    case WM_PAINTCELLS: {
      Canvas *canvas = reinterpret_cast<Canvas *>(lParam);
      canvas->Fill(0, 0, canvas->Width(), canvas->Height(), ' ', CellAnsi, 0);
      return 0;
    }
    default:
      return 0;
  }
}

UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name)
    return 0;
  std::string key = Lowered(name);
  auto found = RegisteredMessages.find(key);
  if (found != RegisteredMessages.end())
    return found->second;
  // The first name gets 0xC000, the next 0xC001. Entries are not removed, so a name keeps its
  // number and asking again, in any case of letters, gives the same one.
  UINT number = static_cast<UINT>(0xC000 + RegisteredMessages.size());
  RegisteredMessages[key] = number;
  return number;
}

DialogProcedure MakeProcInstance(DialogProcedure procedure, HINSTANCE) {
  return procedure;
}

// ------------------------------------------------------------ modal loops

bool RunModalLoop(ModalFilter &filter) {
  // Runs until the filter has finished and then returns true; a quit or a hang-up ends it early
  // with false. The depth must go back down on every way out, so the early ends use break and not
  // return.
  ++ModalDepth;
  bool ended = true;
  while (filter.Running()) {
    if (HungUp) {
      ended = false;
      break;
    }
    MSG message;
    if (!NextMessage(&message)) {
      // NextMessage has already consumed the quit, so without posting it again the outer loop
      // would carry on as if nothing had happened.
      PostQuitMessage(
          static_cast<int>(static_cast<int16_t>(message.wParam)));  // for the loop outside this one
      ended = false;
      break;
    }
    // The empty message NextMessage gives after a hang-up; going round again reaches the HungUp
    // test above.
    if (!message.message && !message.hwnd)
      continue;
    // A message the filter claims goes no further; the rest is translated and dispatched, so
    // windows still get what the filter leaves.
    if (!filter.Filter(message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  --ModalDepth;
  return ended;
}

bool IsInputMessage(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_NCLBUTTONDOWN:
    case WM_LAYER_MOUSEHELD:
      return true;
    default:
      return false;
  }
}

bool SessionHungUp() {
  return HungUp;
}

ModalState BeginModal(HWND owner) {
  HWND top = GetTopLevel(owner);
  // Focus and enabled state are recorded before the owner is disabled. While it is, QueueMouse
  // drops presses on it and its children. The result has to be handed to EndModal.
  ModalState modal{top, Focus, top && IsWindowEnabled(top)};
  if (top)
    EnableWindow(top, FALSE);
  return modal;
}

void EndModal(const ModalState &modal) {
  HWND top = modal.owner, previousFocus = modal.previousFocus;
  // An owner that was already disabled, as by an outer modal window, stays so. Enabling comes
  // before the focus is given back, because both tests below demand an enabled top-level window.
  if (top && modal.ownerWasEnabled)
    EnableWindow(top, TRUE);
  // The focus goes back where it was when the window opened, when that is
  // still there; else to the owner.
  if (previousFocus && Find(previousFocus) && IsWindowEnabled(GetTopLevel(previousFocus)) &&
      IsWindowVisible(previousFocus))
    SetFocus(previousFocus);
  else if (top && IsWindowEnabled(top))
    SetFocus(top);
}

// ---------------------------------------------------- cursors and icons

HCURSOR LoadCursor(HINSTANCE, WORD cursorId) {
  if (cursorId == IDC_ARROW)
    return ArrowCursor;
  if (cursorId == IDC_WAIT)
    return WaitCursor;
  return 0;
}

// The pointer changes at once, also inside a long synchronous command that
// reads no input until it ends (the hourglass of a conversion run).
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = Cursor;
  Cursor = cursor;
  InvalidateScreen();
  if (cursor != previous)
    PresentScreen();
  return previous;
}

int ShowCursor(BOOL show) {
  // A counter, not a switch: two calls to hide need two calls to show before it is back where it
  // was.
  CursorCount += show ? 1 : -1;
  InvalidateScreen();
  return CursorCount;
}

CursorShape CurrentCursorShape() {
  return Cursor == WaitCursor ? CursorShape::Hourglass : CursorShape::Arrow;
}

// ------------------------------------------------------------ front end

void SetFrontEnd(FrontEnd *frontEnd) {
  TheFrontEnd = frontEnd;
  // Without a front end the last known size is kept; a size that is not positive falls back to 80
  // by 25.
  if (frontEnd)
    frontEnd->ScreenSize(&ScreenWidth, &ScreenHeight);
  if (ScreenWidth <= 0)
    ScreenWidth = 80;
  if (ScreenHeight <= 0)
    ScreenHeight = 25;
}

FrontEnd *CurrentFrontEnd() {
  return TheFrontEnd;
}

void ScreenSizeNow(int *width, int *height) {
  *width = ScreenWidth;
  *height = ScreenHeight;
}

// ------------------------------------------------------------- wsprintf

// Formats %s %d %i %u %x %X %c (and with 'l': a LONG), with '-', '0' and a
// width, into at most 1024 bytes.
int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  constexpr size_t Room = 1024;
  va_list arguments;
  va_start(arguments, format);
  size_t length = 0;
  auto put = [&](char c) {
    // Characters past the limit are dropped without notice, leaving the last of the 1024 bytes for
    // the zero. The function does not know the buffer's size, so the caller must provide room for
    // the whole result.
    if (length + 1 < Room)
      buffer[length++] = c;
  };
  for (const char *p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      put('%');
      continue;
    }
    bool left = false, zero = false;
    for (; *p == '-' || *p == '0'; ++p)
      (*p == '-' ? left : zero) = true;
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      width = width * 10 + (*p - '0');
    if (*p == 'l')
      ++p;
    char field[64];
    const char *text = field;
    switch (*p) {
      case 's':
        // Points at the caller's string instead of field, so a text is not bound by the 64 bytes
        // there.
        text = va_arg(arguments, const char *);
        if (!text)
          text = "(null)";
        break;
      case 'c':
        field[0] = static_cast<char>(va_arg(arguments, int));
        field[1] = 0;
        break;
      case 'd':
      case 'i':
        std::snprintf(field, sizeof field, "%d", va_arg(arguments, int));
        break;
      case 'u':
        std::snprintf(field, sizeof field, "%u", va_arg(arguments, unsigned));
        break;
      case 'x':
        std::snprintf(field, sizeof field, "%x", va_arg(arguments, unsigned));
        break;
      case 'X':
        std::snprintf(field, sizeof field, "%X", va_arg(arguments, unsigned));
        break;
      case 0:
        // The format ended after a '%'. Stepping back lets the loop's own increment land on the
        // final zero instead of running past it.
        --p;
        field[0] = 0;
        break;
      default:
        // An unknown letter stands for itself and takes no argument.
        field[0] = *p;
        field[1] = 0;
        break;
    }
    int textLength = static_cast<int>(std::strlen(text));
    // With zeros as padding the sign has to come first: -5 under %04d is two characters long, so
    // '-' is put, then two zeros, then the 5, giving -005. With '-' in the format the zeros are
    // given up for spaces on the right.
    bool negative = text[0] == '-' && zero && !left;
    if (negative)
      put('-');
    for (int pad = textLength; !left && pad < width; ++pad)
      put(zero ? '0' : ' ');
    for (const char *t = text + (negative ? 1 : 0); *t; ++t)
      put(*t);
    for (int pad = textLength; left && pad < width; ++pad)
      put(' ');
  }
  va_end(arguments);
  buffer[length] = 0;
  return static_cast<int>(length);
}
