// The harness: it acts on the program as a user does, through the headless
// front end, and reads the program's windows through winapi.h and the
// layer's test support.
#include "headless.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <set>

#include "headless_frontend.h"
#include "test_support.h"

namespace {

// Turns user actions into input events, hands them to the program in batches and returns once it
// is idle or has ended. Keys, text and mouse actions all pass through Deliver, which afterwards
// lets queued answers act on modal windows; menu, button and list helpers are built on those
// actions. The reading functions look at windows, logs and the last presented screen without
// sending input. StartProgram must come first, since input is dropped before it and after the
// program's end.
bool Started = false;
// Kept here because WinMain gets a pointer into it and runs on its own thread after StartProgram
// has returned.
std::string CommandLine;

std::deque<std::function<void()>> Answers;
// Windows that have already taken an answer. An answer that leaves its box open must not be
// followed by the next one on the same box.
std::set<HWND> Answered;

HWND TopModalUnanswered() {
  std::vector<HWND> windows = TopLevelWindows();
  if (windows.empty())
    return 0;
  // The last window in the list is the topmost, and only that one is considered: a modal window
  // below another waits.
  HWND top = windows.back();
  return IsModalWindow(top) && !Answered.count(top) ? top : 0;
}

// Runs the queued answers while modal windows open that have none yet.
void AnswerModalWindows() {
  // Loops because an answer may close one box and bring up the next.
  while (!Answers.empty() && !ProgramExited()) {
    HWND box = TopModalUnanswered();
    if (!box)
      return;
    // The window is marked and the answer taken off the queue before it runs. Its own clicks come
    // back here through Deliver, and would otherwise start the same answer again on the same
    // window. A box opened by such a click is therefore answered before the outer answer goes on.
    Answered.insert(box);
    std::function<void()> answer = Answers.front();
    Answers.pop_front();
    answer();
  }
}

void Deliver(const std::vector<InputEvent> &events) {
  if (!Started || ProgramExited())
    return;
  // The whole batch is used up before any answer runs, so a box opened by an early event receives
  // the rest of the batch first.
  DeliverToProgram(events);
  AnswerModalWindows();
}

InputEvent MouseEvent(MouseAction action, int x, int y, unsigned modifiers = 0) {
  InputEvent event;
  event.kind = InputKind::Mouse;
  event.mouse = action;
  event.x = x;
  event.y = y;
  event.modifiers = modifiers;
  return event;
}

// An item's text as a user reads it: without '&' and without its key name.
std::string ItemName(const std::string &text) {
  // "&Open...\tCtrl+O" is cut at the tab to "&Open..." and then reads "Open...". Without a tab,
  // find gives npos and the whole text is kept.
  return WithoutMnemonics(text.substr(0, text.find('\t')));
}

std::string MenuText(HMENU menu, int position) {
  char buffer[256];
  GetMenuString(menu, static_cast<UINT>(position), buffer, sizeof buffer, MF_BYPOSITION);
  return buffer;
}

int PopupPosition(const std::string &popup) {
  HMENU bar = GetMenu(MainWindow());
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    if (WithoutMnemonics(MenuText(bar, i)) == popup)
      return i;
  return -1;
}

std::vector<MenuItemState> ItemsOf(HMENU menu) {
  std::vector<MenuItemState> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    items.push_back(MenuItemState{MenuText(menu, i), static_cast<WORD>(GetMenuItemID(menu, i)),
                                  (state & (MF_GRAYED | MF_DISABLED)) != 0,
                                  (state & MF_SEPARATOR) != 0});
  }
  return items;
}

bool OpenPopup(const std::string &popup, int *position) {
  *position = PopupPosition(popup);
  if (*position < 0)
    return false;
  // The popup is opened by Alt and its letter, so one without a mnemonic cannot be opened this
  // way.
  char letter = MnemonicLetter(MenuText(GetMenu(MainWindow()), *position));
  if (!letter)
    return false;
  // Letter keys are named by their capitals, so 'f' is sent as 'F'. The cast keeps toupper from
  // getting a negative value.
  PressKey(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(letter))), ModAlt);
  return MenuIsOpen();
}

void ClickWindow(HWND window) {
  RECT rect = WindowScreenRect(window);
  // Right and bottom lie one past the last cell. A button from left 10 to right 20 covers cells 10
  // to 19 and is clicked at (10 + 20 - 1) / 2 = 14; one a single row high is clicked on its top
  // row.
  ClickAt((rect.left + rect.right - 1) / 2, rect.top + (rect.bottom - rect.top - 1) / 2);
}

BoxRecord ToBox(const MessageBoxRecord &record) {
  return BoxRecord{record.text,  record.caption,     record.flags,
                   record.owner, record.window != 0, record.result};
}

}  // namespace

// ------------------------------------------------------------------ running

bool StartProgram(const std::string &commandLine, int width, int height) {
  if (Started)
    return false;
  // Set before the program runs, because answers to boxes opened during startup send input, which
  // Deliver drops while this is false. It is never reset, which limits a process to one run.
  Started = true;
  CommandLine = commandLine;
  StartHeadlessProgram(width, height, [] { return WinMain(1, 0, &CommandLine[0], SW_SHOWNORMAL); });
  // A box can open before the first input; answers queued before the start are used here.
  AnswerModalWindows();
  return true;
}

bool ProgramExited() {
  return HeadlessProgramExited();
}
int ExitCode() {
  return HeadlessExitCode();
}

// -------------------------------------------------------------------- input

void PressKey(uint16_t key, unsigned modifiers) {
  Deliver({KeyEvent(key, modifiers)});
}

// All the text goes in one batch, one event for each code point rather than each byte: "é\n" is
// three bytes but gives a character and an Enter key. Reading stops at the first NUL.
void TypeText(const std::string &text) {
  std::vector<InputEvent> events;
  const char *at = text.c_str();
  while (*at) {
    char32_t character = NextUtf8(&at);
    if (character == '\n') {
      events.push_back(KeyEvent(KeyEnter, 0));
    } else if (character == '\t') {
      events.push_back(KeyEvent(KeyTab, 0));
    } else {
      InputEvent event;
      event.kind = InputKind::Character;
      event.character = character;
      events.push_back(event);
    }
  }
  Deliver(events);
}

// The text travels as a single event, so its line ends are not turned into Enter keys as in
// TypeText.
void Paste(const std::string &utf8) {
  InputEvent event;
  event.kind = InputKind::Paste;
  event.text = utf8;
  Deliver({event});
}

void ClickAt(int x, int y, unsigned modifiers) {
  Deliver({MouseEvent(MouseAction::Press, x, y, modifiers),
           MouseEvent(MouseAction::Release, x, y, modifiers)});
}

void DoubleClickAt(int x, int y) {
  InputEvent second = MouseEvent(MouseAction::Press, x, y);
  // Only the second press carries the count; the first pair is an ordinary click.
  second.clicks = 2;
  Deliver({MouseEvent(MouseAction::Press, x, y), MouseEvent(MouseAction::Release, x, y), second,
           MouseEvent(MouseAction::Release, x, y)});
}

void DragMouse(int fromX, int fromY, int toX, int toY) {
  // The pointer jumps to the end in a single move, with no positions between.
  Deliver({MouseEvent(MouseAction::Press, fromX, fromY), MouseEvent(MouseAction::Move, toX, toY),
           MouseEvent(MouseAction::Release, toX, toY)});
}

void HoldMouse(int x, int y, int moments) {
  std::vector<InputEvent> events = {MouseEvent(MouseAction::Press, x, y)};
  // Three moments give five events: press, three holds, release. Zero gives a plain click.
  for (int moment = 0; moment < moments; ++moment)
    events.push_back(MouseEvent(MouseAction::Hold, x, y));
  events.push_back(MouseEvent(MouseAction::Release, x, y));
  Deliver(events);
}

void DragAndHold(int fromX, int fromY, int toX, int toY, int moments) {
  std::vector<InputEvent> events = {MouseEvent(MouseAction::Press, fromX, fromY),
                                    MouseEvent(MouseAction::Move, toX, toY)};
  // The holds are reported at the end point, where the move left the pointer.
  for (int moment = 0; moment < moments; ++moment)
    events.push_back(MouseEvent(MouseAction::Hold, toX, toY));
  events.push_back(MouseEvent(MouseAction::Release, toX, toY));
  Deliver(events);
}

void TurnWheel(int x, int y, int lines) {
  InputEvent event = MouseEvent(MouseAction::Wheel, x, y);
  event.wheel = lines;
  Deliver({event});
}

void Resize(int width, int height) {
  InputEvent event;
  event.kind = InputKind::Resize;
  event.x = width;
  event.y = height;
  Deliver({event});
}

bool EndSession() {
  InputEvent event;
  event.kind = InputKind::EndSessionRequest;
  Deliver({event});
  // Boxes the program raises about ending are answered from the queue within Deliver, so the
  // result already reflects those answers. A box left open gives false.
  return ProgramExited();
}

void HangUp() {
  InputEvent event;
  event.kind = InputKind::HangUp;
  Deliver({event});
}

void PostFromOutside(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Checked here as well as in Deliver, because the message is posted before Deliver is reached.
  if (!Started || ProgramExited())
    return;
  PostMessage(window, message, wParam, lParam);
  InputEvent event;
  // The program sleeps until an input event arrives; this one only gets it out of that wait so
  // that it finds the posted message.
  event.kind = InputKind::Wake;
  Deliver({event});
}

// -------------------------------------------------------------------- menus

std::vector<MenuItemState> MenuItems(const std::string &popup) {
  // No WM_INITMENUPOPUP is sent, so graying the program does in answer to that message is as it
  // was left the last time.
  int position = PopupPosition(popup);
  if (position < 0)
    return {};
  return ItemsOf(GetSubMenu(GetMenu(MainWindow()), position));
}

MenuChoice ChooseMenuItem(const std::string &popup, const std::string &item) {
  int position;
  if (!OpenPopup(popup, &position)) {
    CloseMenus();
    return MenuChoice{false, false};
  }
  HMENU menu = GetSubMenu(GetMenu(MainWindow()), position);
  // Read after the popup opened, so the states include what the program set while it was opening.
  std::vector<MenuItemState> items = ItemsOf(menu);
  // Down presses needed from the first item, which is highlighted on opening. Separators are
  // skipped by the highlight and not counted, while grayed items are. With New, Open, a separator
  // and Exit, choosing Exit takes two.
  int downs = 0;
  for (const MenuItemState &entry : items) {
    if (!entry.separator && ItemName(entry.text) == item) {
      for (int i = 0; i < downs; ++i)
        PressKey(KeyDown);
      PressKey(KeyEnter);
      // Enter on a grayed item chooses nothing and leaves the menu up.
      if (entry.grayed)
        CloseMenus();
      return MenuChoice{true, entry.grayed};
    }
    if (!entry.separator)
      ++downs;
  }
  CloseMenus();
  return MenuChoice{false, false};
}

std::vector<MenuItemState> OpenMenu(const std::string &popup) {
  int position;
  if (!OpenPopup(popup, &position))
    return {};
  return ItemsOf(GetSubMenu(GetMenu(MainWindow()), position));
}

void ChooseSystemMenuClose() {
  PressKey(KeySpace, ModAlt);
  // Without an open menu the 'C' would reach the window as an ordinary key.
  if (MenuIsOpen())
    PressKey('C');
}

void CloseMenus() {
  // The limit of four keeps a menu that stays open from looping forever.
  for (int tries = 0; tries < 4 && MenuIsOpen() && !ProgramExited(); ++tries)
    PressKey(KeyEscape);
}

bool MenuOpen() {
  return MenuIsOpen();
}

// -------------------------------------------------- dialogs and message boxes

HWND ActiveWindow() {
  std::vector<HWND> windows = TopLevelWindows();
  // Walks from the topmost down. A modal window disables its owner, which is passed over; with a
  // modeless dialog both are enabled and the upper one wins.
  for (auto at = windows.rbegin(); at != windows.rend(); ++at)
    if (IsWindowEnabled(*at))
      return *at;
  return 0;
}

// True means that the button exists and was clicked, not that it did anything: a disabled one
// counts too.
bool PressButton(int id) {
  HWND button = GetDlgItem(ActiveWindow(), id);
  if (!button)
    return false;
  ClickWindow(button);
  return true;
}

bool PressButton(const std::string &text) {
  for (HWND control : ChildWindows(ActiveWindow()))
    if (WindowClass(control) == "button" && WithoutMnemonics(WindowText(control)) == text) {
      ClickWindow(control);
      return true;
    }
  return false;
}

bool TypeIntoControl(int id, const std::string &text) {
  HWND control = GetDlgItem(ActiveWindow(), id);
  if (!control)
    return false;
  ClickWindow(control);
  // End and then Shift+Home select the line the caret is on, wherever the click put it. The first
  // character typed replaces the selection; an empty text types nothing, so Delete has to remove
  // it.
  PressKey(KeyEnd);
  PressKey(KeyHome, ModShift);
  if (text.empty())
    PressKey(KeyDelete);
  else
    TypeText(text);
  return true;
}

bool SelectListItem(int id, const std::string &text) {
  HWND list = GetDlgItem(ActiveWindow(), id);
  if (!list)
    return false;
  int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    char buffer[512] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    // The whole text must match, case included, and the first of equal items is taken. Without a
    // match no input is sent.
    if (text != buffer)
      continue;
    ClickWindow(list);
    // The click may itself have selected some row, so the count starts from the top: index 3 is
    // Home and three Downs.
    PressKey(KeyHome);
    for (int i = 0; i < index; ++i)
      PressKey(KeyDown);
    // A click opens a drop-down's list, and Enter chooses there.
    if (WindowClass(list) == "combobox")
      PressKey(KeyEnter);
    return true;
  }
  return false;
}

bool ControlChecked(int id) {
  return IsDlgButtonChecked(ActiveWindow(), id) != 0;
}

std::string ControlText(int id) {
  // A missing control gives "", since WindowText checks the handle.
  return WindowText(GetDlgItem(ActiveWindow(), id));
}

std::vector<BoxRecord> MessageBoxes() {
  std::vector<BoxRecord> boxes;
  for (const MessageBoxRecord &record : MessageBoxLog())
    boxes.push_back(ToBox(record));
  return boxes;
}

bool OpenMessageBox(BoxRecord *box) {
  const std::vector<MessageBoxRecord> &log = MessageBoxLog();
  // Searched from the newest record back, as boxes can be nested. A null `box` just asks whether
  // one is open.
  for (auto at = log.rbegin(); at != log.rend(); ++at)
    if (at->window) {
      if (box)
        *box = ToBox(*at);
      return true;
    }
  return false;
}

void QueueAnswer(std::function<void()> answer) {
  // Nothing runs yet: a box that is already open takes the answer only after the next input is
  // delivered.
  Answers.push_back(std::move(answer));
}

void AnswerNextMessageBox(int button) {
  // If the window that takes this answer has no such button, the answer is used up and the window
  // stays open.
  QueueAnswer([button] { PressButton(button); });
}

size_t PendingAnswers() {
  return Answers.size();
}
void ClearAnswers() {
  Answers.clear();
}

// ------------------------------------------------------------------ inspect

HWND MainWindow() {
  // Looked up afresh on each call; owned windows and dialogs do not count.
  for (HWND window : TopLevelWindows())
    if (!GetOwner(window) && !IsDialogWindow(window))
      return window;
  return 0;
}

std::vector<WORD> CommandsReceived() {
  // Records are matched against the main window as it is now, so read them while it still exists.
  HWND main = MainWindow();
  std::vector<WORD> commands;
  for (const CommandRecord &record : CommandLog())
    if (record.window == main)
      commands.push_back(record.command);
  return commands;
}

std::string WindowText(HWND window) {
  if (!IsWindow(window))
    return "";
  int length = GetWindowTextLength(window);
  // One more than the length, for the terminator GetWindowText writes; the resize drops it again.
  // "Notes" needs 6 bytes and ends as 5.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int copied = GetWindowText(window, &text[0], length + 1);
  // A negative count would turn into a huge size_t.
  text.resize(static_cast<size_t>(std::max(0, copied)));
  return text;
}

std::string Caption() {
  return WindowText(MainWindow());
}
HWND FocusWindow() {
  return GetFocus();
}
std::string WindowClass(HWND window) {
  return WindowClassName(window);
}
bool WindowEnabled(HWND window) {
  return IsWindowEnabled(window) != 0;
}
HWND DialogItem(HWND dialog, int id) {
  return GetDlgItem(dialog, id);
}
bool IsDialog(HWND window) {
  return IsDialogWindow(window) != 0;
}
RECT ScreenRectOf(HWND window) {
  return WindowScreenRect(window);
}

HWND EditControl() {
  for (HWND child : ChildWindows(MainWindow()))
    if (SameNameIgnoringCase(WindowClassName(child), "edit"))
      return child;
  return 0;
}

std::string EditText() {
  return WindowText(EditControl());
}

void EditSelection(int *start, int *end) {
  // Both positions come packed in one value, 16 bits each: 0x00080003 is start 3, end 8.
  LRESULT selection = SendMessage(EditControl(), EM_GETSEL, 0, 0);
  *start = LOWORD(selection);
  *end = HIWORD(selection);
}

void EditScroll(int *line, int *column) {
  *line = static_cast<int>(SendMessage(EditControl(), EM_GETFIRSTVISIBLELINE, 0, 0));
  *column = static_cast<int>(SendMessage(EditControl(), EM_GETFIRSTVISIBLECOLUMN, 0, 0));
}

CursorShape CursorShapeShown() {
  return ScreenPresented().cursor;
}

int BeepsHeard() {
  return ScreenPresented().beeps;
}
std::vector<CursorShape> CursorShapesPresented() {
  return ScreenPresented().cursorsShown;
}
int LiveFonts() {
  return LiveFontCount();
}

std::vector<std::string> ScreenLines() {
  const PresentedScreen &shown = ScreenPresented();
  std::vector<std::string> lines;
  for (int y = 0; y < shown.height; ++y) {
    // A cell adds at most a four-byte character and a four-byte mark, so a row of 80 cells needs
    // up to 640 bytes.
    char line[4096];
    size_t length = 0;
    line[0] = 0;
    for (int x = 0; x < shown.width; ++x) {
      const ScreenCell &cell =
          shown.cells[static_cast<size_t>(y) * static_cast<size_t>(shown.width) +
                      static_cast<size_t>(x)];
      // A wide character's right half adds nothing: the row reads as
      // the text does.
      if (cell.charSet == CellUnicode) {
        AppendUtf8(line, sizeof line, &length, cell.character);
        AppendUtf8(line, sizeof line, &length, cell.mark);
      } else if (cell.charSet != CellWideTail) {
        // Other cells hold a byte of some character set, which is turned into its glyph first.
        AppendUtf8(line, sizeof line, &length, ByteGlyph(CellCharSet(cell.charSet), cell.byte));
      }
    }
    lines.emplace_back(line, length);
  }
  return lines;
}

bool CaretShown(int *x, int *y) {
  // The position is filled in even when the caret is hidden, so check the result before relying on
  // it.
  const PresentedScreen &shown = ScreenPresented();
  *x = shown.caretX;
  *y = shown.caretY;
  return shown.caretVisible;
}

unsigned CellAttributesAt(int x, int y) {
  const PresentedScreen &shown = ScreenPresented();
  // Cells lie row by row, so on a screen 80 wide the cell at x 5, y 2 is 2 * 80 + 5 = 165. The
  // check on x matters on its own: x = 80 would otherwise read the start of the next row.
  if (x < 0 || y < 0 || x >= shown.width || y >= shown.height)
    return 0;
  return shown
      .cells[static_cast<size_t>(y) * static_cast<size_t>(shown.width) + static_cast<size_t>(x)]
      .attributes;
}

uint32_t CellForegroundAt(int x, int y) {
  const PresentedScreen &shown = ScreenPresented();
  // Outside the screen the result is 0, which is also the value of black.
  if (x < 0 || y < 0 || x >= shown.width || y >= shown.height)
    return 0;
  return shown
      .cells[static_cast<size_t>(y) * static_cast<size_t>(shown.width) + static_cast<size_t>(x)]
      .foreground;
}

uint32_t CellBackgroundAt(int x, int y) {
  const PresentedScreen &shown = ScreenPresented();
  if (x < 0 || y < 0 || x >= shown.width || y >= shown.height)
    return 0;
  return shown
      .cells[static_cast<size_t>(y) * static_cast<size_t>(shown.width) + static_cast<size_t>(x)]
      .background;
}

size_t ScreensPresented() {
  // Compare the count before and after an action to learn whether it changed the screen.
  return ScreenPresented().count;
}
