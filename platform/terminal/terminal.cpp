// The terminal front end: the layer's screen drawn with ncurses in the
// terminal's UTF-8, and the terminal's bytes read and decoded here, so that
// keys with modifiers, the mouse and bracketed paste are understood the same
// in every xterm-like terminal and in tmux. Signals arrive through a pipe
// that WaitForInput watches beside the terminal; the terminal is given back
// as it was found on every way out, from signal handlers included.
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"

namespace {

// ------------------------------------------------- the terminal given back

// Kept where the signal handlers reach them: the modes the terminal had when
// the program started and the ones it runs in, and the sequences that leave
// and re-enter the program's screen, prepared beforehand so that a handler
// only writes them.
constexpr int InputFd = 0;
constexpr int OutputFd = 1;
termios ShellModes;
termios ProgramModes;
char LeaveSequence[512];
size_t LeaveLength;
char EnterSequence[512];
size_t EnterLength;
// The program has the terminal (its modes and its screen) at this moment.
volatile sig_atomic_t HoldsTerminal;
// Between start and the normal end: a SIGCONT takes the terminal again.
volatile sig_atomic_t Running;
int WakePipe[2] = {-1, -1};

// What the handlers write into the pipe.
constexpr char WakeEndSession = 'T';
constexpr char WakeHangUp = 'H';
constexpr char WakeResize = 'W';
constexpr char WakeRedraw = 'C';

// Mouse reports while a button is held (button-event tracking) in the SGR
// form, and bracketed paste.
const char InputModesOn[] = "\x1b[?1002h\x1b[?1006h\x1b[?2004h";
const char InputModesOff[] = "\x1b[?2004l\x1b[?1006l\x1b[?1002l";

void WriteAll(const char *bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(OutputFd, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

// Both run in signal handlers: writes and tcsetattr only, never waiting
// for the output to drain (the terminal may be gone).
void GiveTerminalBack() {
  if (!HoldsTerminal)
    return;
  HoldsTerminal = 0;
  WriteAll(LeaveSequence, LeaveLength);
  tcsetattr(InputFd, TCSANOW, &ShellModes);
}

void TakeTerminal() {
  if (HoldsTerminal || !Running)
    return;
  if (tcgetpgrp(InputFd) != getpgrp())
    return;  // in the background: when brought back
  tcsetattr(InputFd, TCSANOW, &ProgramModes);
  WriteAll(EnterSequence, EnterLength);
  HoldsTerminal = 1;
}

void Wake(char reason) {
  int saved = errno;
  if (WakePipe[1] >= 0) {
    ssize_t ignored = write(WakePipe[1], &reason, 1);
    (void)ignored;
  }
  errno = saved;
}

bool HasString(const char *text) {
  return text && text != reinterpret_cast<const char *>(-1);
}

// Appends a terminal description's string without its padding ("$<50>"),
// which only a terminal too slow for its own baud rate would need.
void Append(char *buffer, size_t room, size_t *length, const char *text) {
  if (!HasString(text))
    return;
  std::string bytes;
  for (const char *at = text; *at; ++at) {
    const char *end = at[0] == '$' && at[1] == '<' ? std::strchr(at, '>') : nullptr;
    if (end)
      at = end;
    else
      bytes += *at;
  }
  if (*length + bytes.size() >= room)
    return;
  std::memcpy(buffer + *length, bytes.data(), bytes.size());
  *length += bytes.size();
}

// What clears the screen when the program ends on a terminal that has no
// alternate screen to leave, so that the shell's prompt does not land on
// the last frame; empty on the others.
char ClearAtExit[64];
size_t ClearAtExitLength;

void PrepareSequences() {
  LeaveLength = EnterLength = ClearAtExitLength = 0;
  if (!HasString(tigetstr("rmcup")))
    Append(ClearAtExit, sizeof ClearAtExit, &ClearAtExitLength, tigetstr("clear"));
  Append(LeaveSequence, sizeof LeaveSequence, &LeaveLength, InputModesOff);
  Append(LeaveSequence, sizeof LeaveSequence, &LeaveLength, tigetstr("sgr0"));
  Append(LeaveSequence, sizeof LeaveSequence, &LeaveLength, tigetstr("cnorm"));
  Append(LeaveSequence, sizeof LeaveSequence, &LeaveLength, tigetstr("rmcup"));
  Append(LeaveSequence, sizeof LeaveSequence, &LeaveLength, ClearAtExit);
  Append(EnterSequence, sizeof EnterSequence, &EnterLength, tigetstr("smcup"));
  Append(EnterSequence, sizeof EnterSequence, &EnterLength, InputModesOn);
}

// ----------------------------------------------------------------- signals

// Signals whose default ends the process: the terminal is given back, then
// the signal goes on to what would have handled it without us.
const int FatalSignals[] = {SIGINT,  SIGQUIT, SIGILL,    SIGABRT, SIGBUS,  SIGFPE,
                            SIGSEGV, SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU,
                            SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF};
// Signals that become input: the end of the session, the hang-up, a new size.
const int InputSignals[] = {SIGTERM, SIGHUP, SIGWINCH};
const int StopSignals[] = {SIGTSTP, SIGCONT};

struct sigaction PreviousActions[NSIG];
bool Installed[NSIG];

void OnFatalSignal(int signal) {
  GiveTerminalBack();
  sigaction(signal, &PreviousActions[signal], nullptr);
  raise(signal);  // delivered when the handler returns
}

void OnInputSignal(int signal) {
  Wake(signal == SIGTERM ? WakeEndSession : signal == SIGHUP ? WakeHangUp : WakeResize);
}

// Stopped from outside (kill -TSTP; Ctrl+Z is the program's Undo): the shell
// gets its terminal, the process stops, and SIGCONT takes the terminal back.
void OnStopSignal(int signal) {
  int saved = errno;
  if (signal == SIGTSTP) {
    GiveTerminalBack();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours;
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
  }
  TakeTerminal();
  Wake(WakeRedraw);
  errno = saved;
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  if (sigaction(signal, nullptr, &PreviousActions[signal]) != 0)
    return;
  // A signal the program was started to ignore (nohup) stays ignored.
  if (PreviousActions[signal].sa_handler == SIG_IGN && signal != SIGWINCH && signal != SIGCONT)
    return;
  if (sigaction(signal, &action, nullptr) == 0)
    Installed[signal] = true;
}

void InstallSignalHandlers() {
  // A stack of their own, so that the terminal is given back even when the
  // program's stack overflowed.
  static char alternateStack[64 * 1024];
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
  }
  for (int signal : FatalSignals)
    Install(signal, OnFatalSignal);
  for (int signal : InputSignals)
    Install(signal, OnInputSignal);
  for (int signal : StopSignals)
    Install(signal, OnStopSignal);
}

void RestoreSignalHandlers() {
  for (int signal = 1; signal < NSIG; ++signal)
    if (Installed[signal]) {
      sigaction(signal, &PreviousActions[signal], nullptr);
      Installed[signal] = false;
    }
}

void GiveTerminalBackAtExit() {
  Running = 0;
  GiveTerminalBack();
}

// --------------------------------------------------------------- key names

// Keys the terminal's description names, by capability: its key and
// modifiers. Tried before the xterm forms the decoder knows by itself.
//   capability  key            modifiers
struct DescribedKey {
  const char *capability;
  uint16_t key;
  unsigned modifiers;
};
const DescribedKey DescribedKeys[] = {
    // clang-format off
    {"kcuu1", KeyUp, 0},
    {"kcud1", KeyDown, 0},
    {"kcub1", KeyLeft, 0},
    {"kcuf1", KeyRight, 0},
    {"khome", KeyHome, 0},
    {"kend", KeyEnd, 0},
    {"kpp", KeyPageUp, 0},
    {"knp", KeyPageDown, 0},
    {"kich1", KeyInsert, 0},
    {"kdch1", KeyDelete, 0},
    {"kcbt", KeyTab, ModShift},
    {"kent", KeyEnter, 0},
    {"kri", KeyUp, ModShift},
    {"kind", KeyDown, ModShift},
    {"kUP", KeyUp, ModShift},
    {"kDN", KeyDown, ModShift},
    {"kLFT", KeyLeft, ModShift},
    {"kRIT", KeyRight, ModShift},
    {"kHOM", KeyHome, ModShift},
    {"kEND", KeyEnd, ModShift},
    {"kPRV", KeyPageUp, ModShift},
    {"kNXT", KeyPageDown, ModShift},
    {"kIC", KeyInsert, ModShift},
    {"kDC", KeyDelete, ModShift},
    // clang-format on
};

// ncurses' extended names for the keys with other modifiers: the key's name
// and xterm's modifier number, 3 to 8 (kDC5 is Ctrl+Del, kIC5 Ctrl+Ins).
//   name   key
struct ExtendedKeyName {
  const char *name;
  uint16_t key;
};
const ExtendedKeyName ExtendedKeyNames[] = {
    {"kUP", KeyUp},     {"kDN", KeyDown},   {"kLFT", KeyLeft},   {"kRIT", KeyRight},
    {"kHOM", KeyHome},  {"kEND", KeyEnd},   {"kPRV", KeyPageUp}, {"kNXT", KeyPageDown},
    {"kIC", KeyInsert}, {"kDC", KeyDelete},
};

// xterm numbers the function keys with modifiers on from F13: twelve with
// Shift, twelve with Ctrl, with Ctrl+Shift, with Alt, then Alt+Shift.
const unsigned FunctionKeyGroups[] = {0,      ModShift,         ModControl, ModControl | ModShift,
                                      ModAlt, ModAlt | ModShift};

void AddDescribedKey(InputDecoder *decoder, const char *capability, uint16_t key,
                     unsigned modifiers) {
  const char *sequence = tigetstr(capability);
  if (!HasString(sequence))
    return;
  decoder->AddKeySequence(sequence, key, modifiers);
}

void AddDescribedKeys(InputDecoder *decoder) {
  for (const DescribedKey &key : DescribedKeys)
    AddDescribedKey(decoder, key.capability, key.key, key.modifiers);
  for (const ExtendedKeyName &key : ExtendedKeyNames)
    for (int number = 3; number <= 8; ++number) {
      std::string name = std::string(key.name) + static_cast<char>('0' + number);
      AddDescribedKey(decoder, name.c_str(), key.key, ModifiersOfParameter(number));
    }
  for (int index = 0; index < 72; ++index) {
    std::string name = "kf" + std::to_string(index + 1);
    AddDescribedKey(decoder, name.c_str(), static_cast<uint16_t>(KeyF1 + index % 12),
                    FunctionKeyGroups[index / 12]);
  }
}

// How long the rest of a sequence may take after an ESC, in milliseconds:
// ESCDELAY as for other curses programs, else a twentieth of a second.
int EscapeWait() {
  const char *text = std::getenv("ESCDELAY");
  if (text && *text) {
    int value = std::atoi(text);
    if (value > 0 && value < 10000)
      return value;
  }
  return 50;
}
// A paste that stalls this long has lost its end marker.
constexpr int PasteWait = 2000;
// Terminals report no held button, only its press and release: the front
// end tells the layer it is still held this long after the press, then
// again and again (a held scroll arrow repeats), in milliseconds.
constexpr int FirstHoldWait = 300;
constexpr int RepeatedHoldWait = 75;

// The terminal is taken to speak UTF-8: when the environment's locale names
// another encoding, the characters are handled as C.UTF-8's.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

attr_t CursesAttributes(uint8_t attributes) {
  attr_t result = A_NORMAL;
  if (attributes & CellReverse)
    result |= A_REVERSE;
  if (attributes & CellDim)
    result |= A_DIM;
  if (attributes & CellUnderline)
    result |= A_UNDERLINE;
  if (attributes & CellBold)
    result |= A_BOLD;
  return result;
}

void PutCell(int y, int x, const std::u32string &characters, attr_t attributes) {
  wchar_t text[CCHARW_MAX + 1];
  size_t count = 0;
  for (char32_t character : characters)
    if (count < CCHARW_MAX)
      text[count++] = static_cast<wchar_t>(character);
  text[count] = 0;
  cchar_t cell;
  setcchar(&cell, text, attributes, 0, nullptr);
  mvadd_wch(y, x, &cell);
}

std::string MoveTo(int x, int y) {
  return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
}

class TerminalFrontEnd : public FrontEnd {
 public:
  explicit TerminalFrontEnd(SCREEN *screen)
      : screen_(screen),
        escapeWait_(EscapeWait()),
        colorMode_(ChooseColorMode(TerminalColorFacts())) {}
  ~TerminalFrontEnd() override;

  void Start();
  void ScreenSize(int *width, int *height) override;
  void Present(const ScreenFrame &frame) override;
  bool WaitForInput(InputEvent *event) override;
  void SetSystemClipboard(const std::string &utf8) override;
  void Beep() override { beep(); }

 private:
  void PresentInColor(const ScreenFrame &frame);
  void ReadTerminal();
  void TakeWakeUps();
  void CheckSize();
  void Redraw();
  void ShowCaret();
  void NoteButton(const InputEvent &event);
  int HoldWait() const;
  void CountClicks(InputEvent *event);

  SCREEN *screen_;
  InputDecoder decoder_;
  std::deque<InputEvent> events_;
  int escapeWait_;
  bool inputClosed_ = false;
  bool caretVisible_ = false;
  int caretX_ = 0, caretY_ = 0;
  // The left button, between its press and its release.
  bool buttonHeld_ = false;
  int pointerX_ = 0, pointerY_ = 0;
  std::chrono::steady_clock::time_point holdDue_;
  std::chrono::steady_clock::time_point lastPress_;
  int lastPressX_ = -1, lastPressY_ = -1, lastPressClicks_ = 0;
  // In colour the frame is written here, not by ncurses (whose colours
  // stop at its palette): the frame shown last, whose rows are written
  // again only when they change.
  ColorMode colorMode_;
  std::vector<ScreenCell> shownCells_;
  ScreenFrame shownFrame_{0, 0, nullptr, false, 0, 0, CursorShape::Arrow};
  bool redrawAll_ = true;
};

void TerminalFrontEnd::Start() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // the terminal is read here, not by ncurses
  leaveok(stdscr, FALSE);
  tcgetattr(InputFd, &ProgramModes);
  PrepareSequences();
  AddDescribedKeys(&decoder_);
  WriteAll(InputModesOn, sizeof InputModesOn - 1);
  curs_set(0);
  // ncurses has the screen ready (and its own bytes out) before the front
  // end writes colour frames itself.
  if (colorMode_ != ColorMode::Monochrome)
    refresh();
  HoldsTerminal = 1;
  Running = 1;
}

TerminalFrontEnd::~TerminalFrontEnd() {
  Running = 0;
  RestoreSignalHandlers();
  if (HoldsTerminal) {
    HoldsTerminal = 0;
    WriteAll(InputModesOff, sizeof InputModesOff - 1);
    endwin();
    WriteAll(ClearAtExit, ClearAtExitLength);
  }
  delscreen(screen_);
  tcsetattr(InputFd, TCSADRAIN, &ShellModes);
}

void TerminalFrontEnd::ScreenSize(int *width, int *height) {
  *width = COLS;
  *height = LINES;
}

void TerminalFrontEnd::Present(const ScreenFrame &frame) {
  if (colorMode_ != ColorMode::Monochrome) {
    PresentInColor(frame);
    return;
  }
  // A frame composed before the layer heard of a new size: what it lacks
  // is blank, what it has beyond the terminal is cut.
  int width = frame.width < COLS ? frame.width : COLS;
  int height = frame.height < LINES ? frame.height : LINES;
  const std::u32string blank(1, U' ');
  for (int y = 0; y < LINES; ++y)
    for (int x = 0; x < COLS; ++x) {
      if (y >= height || x >= width) {
        PutCell(y, x, blank, A_NORMAL);
        continue;
      }
      const ScreenCell &cell = CellAt(frame, x, y);
      if (CoveredByCellBefore(frame, x, y))
        continue;
      PutCell(y, x, CellCharacters(cell), CursesAttributes(cell.attributes));
    }
  if (frame.cursor == CursorShape::Hourglass) {
    int length = static_cast<int>(std::strlen(HourglassMarker));
    int start = width - length - 1;
    for (int at = 0; at < length && start + at >= 0; ++at)
      PutCell(0, start + at, std::u32string(1, static_cast<char32_t>(HourglassMarker[at])),
              A_REVERSE | A_BOLD);
  }
  caretVisible_ = frame.caretVisible && frame.caretX >= 0 && frame.caretX < width &&
                  frame.caretY >= 0 && frame.caretY < height;
  caretX_ = frame.caretX;
  caretY_ = frame.caretY;
  ShowCaret();
  if (HoldsTerminal)
    refresh();
}

// The rows that differ from the frame shown last, written at once, then the
// hourglass marker and the caret. A frame smaller than the terminal leaves
// the rest blank, one larger is cut.
void TerminalFrontEnd::PresentInColor(const ScreenFrame &frame) {
  bool all = redrawAll_ || frame.width != shownFrame_.width || frame.height != shownFrame_.height;
  std::vector<bool> rows(static_cast<size_t>(std::max(LINES, frame.height)), all);
  for (int y = 0; y < frame.height && !all; ++y)
    for (int x = 0; x < frame.width && !rows[static_cast<size_t>(y)]; ++x) {
      size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x);
      rows[static_cast<size_t>(y)] = !SameCell(frame.cells[at], shownCells_[at]);
    }
  if (frame.cursor != shownFrame_.cursor)
    rows[0] = true;
  std::string bytes = ColorRows(frame, rows, COLS, colorMode_);
  for (int y = frame.height; y < LINES; ++y)
    if (rows[static_cast<size_t>(y)])
      bytes += MoveTo(0, y) + "\x1b[0m\x1b[K";
  if (frame.cursor == CursorShape::Hourglass) {
    int start = std::max(
        0, std::min(frame.width, COLS) - static_cast<int>(std::strlen(HourglassMarker)) - 1);
    bytes += MoveTo(start, 0) + "\x1b[0;1;7m" + HourglassMarker + "\x1b[0m";
  }
  bool caret = frame.caretVisible && frame.caretX >= 0 &&
               frame.caretX < std::min(frame.width, COLS) && frame.caretY >= 0 &&
               frame.caretY < std::min(frame.height, LINES);
  bytes += caret ? MoveTo(frame.caretX, frame.caretY) + "\x1b[?25h" : std::string("\x1b[?25l");
  shownCells_.assign(frame.cells, frame.cells + static_cast<size_t>(frame.width) *
                                                    static_cast<size_t>(frame.height));
  shownFrame_ = frame;
  shownFrame_.cells = shownCells_.data();
  redrawAll_ = false;
  if (HoldsTerminal)
    WriteAll(bytes.data(), bytes.size());
}

void TerminalFrontEnd::ShowCaret() {
  if (caretVisible_) {
    move(caretY_, caretX_);
    curs_set(1);
  } else {
    curs_set(0);
  }
}

// Terminals report presses only: a press on the cell of a single click
// within half a second of it is the second click of a double click.
void TerminalFrontEnd::CountClicks(InputEvent *event) {
  if (event->kind != InputKind::Mouse || event->mouse != MouseAction::Press)
    return;
  constexpr std::chrono::milliseconds DoubleClickTime(500);
  auto now = std::chrono::steady_clock::now();
  bool second = lastPressClicks_ == 1 && event->x == lastPressX_ && event->y == lastPressY_ &&
                now - lastPress_ <= DoubleClickTime;
  event->clicks = second ? 2 : 1;
  lastPress_ = now;
  lastPressX_ = event->x;
  lastPressY_ = event->y;
  lastPressClicks_ = event->clicks;
}

void TerminalFrontEnd::SetSystemClipboard(const std::string &utf8) {
  if (!HoldsTerminal)
    return;
  std::string sequence = ClipboardSequence(utf8, std::getenv("TMUX") != nullptr);
  WriteAll(sequence.data(), sequence.size());
}

bool TerminalFrontEnd::WaitForInput(InputEvent *event) {
  for (;;) {
    if (!events_.empty()) {
      *event = std::move(events_.front());
      events_.pop_front();
      NoteButton(*event);
      return true;
    }
    if (inputClosed_)
      return false;
    pollfd watched[2] = {{InputFd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    bool decoderWaits = decoder_.InPaste() || decoder_.Waiting();
    int timeout = decoder_.InPaste() ? PasteWait : decoder_.Waiting() ? escapeWait_ : HoldWait();
    int ready = poll(watched, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      events_.push_back(InputEvent{});
      events_.back().kind = InputKind::HangUp;
      inputClosed_ = true;
      continue;
    }
    if (ready == 0 && decoderWaits) {
      decoder_.Flush();
    } else if (ready == 0 && buttonHeld_) {
      InputEvent held;
      held.kind = InputKind::Mouse;
      held.mouse = MouseAction::Hold;
      held.x = pointerX_;
      held.y = pointerY_;
      events_.push_back(held);
      holdDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(RepeatedHoldWait);
    }
    if (watched[1].revents & POLLIN)
      TakeWakeUps();
    if (watched[0].revents & (POLLIN | POLLHUP | POLLERR))
      ReadTerminal();
    InputEvent decoded;
    while (!inputClosed_ && decoder_.Next(&decoded)) {
      CountClicks(&decoded);
      events_.push_back(std::move(decoded));
    }
  }
}

void TerminalFrontEnd::NoteButton(const InputEvent &event) {
  if (event.kind != InputKind::Mouse)
    return;
  switch (event.mouse) {
    case MouseAction::Press:
      buttonHeld_ = true;
      holdDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(FirstHoldWait);
      break;
    case MouseAction::Release:
      buttonHeld_ = false;
      break;
    default:
      break;
  }
  pointerX_ = event.x;
  pointerY_ = event.y;
}

// How long poll may wait before the button counts as held: -1 (for ever)
// while it is up.
int TerminalFrontEnd::HoldWait() const {
  if (!buttonHeld_)
    return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      holdDue_ - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

void TerminalFrontEnd::ReadTerminal() {
  char bytes[4096];
  ssize_t count = read(InputFd, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN))
    return;
  if (count <= 0) {
    // The terminal is gone: nobody is there to answer.
    InputEvent hangUp;
    hangUp.kind = InputKind::HangUp;
    events_.push_back(hangUp);
    inputClosed_ = true;
    return;
  }
  decoder_.Feed(bytes, static_cast<size_t>(count));
}

void TerminalFrontEnd::TakeWakeUps() {
  char reasons[64];
  ssize_t count = read(WakePipe[0], reasons, sizeof reasons);
  bool resize = false, redraw = false;
  for (ssize_t at = 0; at < count; ++at) {
    InputEvent event;
    switch (reasons[at]) {
      case WakeEndSession:
        event.kind = InputKind::EndSessionRequest;
        events_.push_back(event);
        break;
      case WakeHangUp:
        event.kind = InputKind::HangUp;
        events_.push_back(event);
        break;
      case WakeResize:
        resize = true;
        break;
      case WakeRedraw:
        redraw = true;
        break;
      default:
        break;
    }
  }
  if (resize || redraw)
    CheckSize();
  if (redraw)
    Redraw();
}

void TerminalFrontEnd::CheckSize() {
  winsize size{};
  if (ioctl(OutputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return;
  if (size.ws_col == COLS && size.ws_row == LINES)
    return;
  resizeterm(size.ws_row, size.ws_col);
  clearok(curscr, TRUE);
  redrawAll_ = true;
  InputEvent event;
  event.kind = InputKind::Resize;
  event.x = COLS;
  event.y = LINES;
  events_.push_back(event);
}

// Back from a stop: the terminal shows whatever the shell left, so the
// whole screen is drawn again, the caret's state with it.
void TerminalFrontEnd::Redraw() {
  if (!HoldsTerminal)
    return;
  if (colorMode_ != ColorMode::Monochrome) {
    redrawAll_ = true;
    // A copy: presenting replaces what was shown.
    std::vector<ScreenCell> cells = shownCells_;
    ScreenFrame frame = shownFrame_;
    frame.cells = cells.data();
    if (!cells.empty())
      PresentInColor(frame);
    return;
  }
  curs_set(caretVisible_ ? 0 : 1);
  ShowCaret();
  clearok(curscr, TRUE);
  refresh();
}

// A terminal whose description cannot place the cursor (dumb) would show
// only the last row of each frame.
bool CanAddressCursor() {
  int error = 0;
  if (setupterm(nullptr, OutputFd, &error) != OK)
    return false;
  bool addressable = HasString(tigetstr("cup"));
  del_curterm(cur_term);
  return addressable;
}

}  // namespace

ColorFacts TerminalColorFacts() {
  return ColorFacts{std::getenv("NO_COLOR"), std::getenv("COLORTERM"), tigetnum("colors"),
                    tigetflag("RGB") > 0 || tigetflag("Tc") > 0};
}

FrontEnd *CreateProgramFrontEnd() {
  if (!isatty(InputFd) || !isatty(OutputFd)) {
    std::fprintf(stderr, "%s: needs a terminal for its input and output\n",
                 program_invocation_short_name);
    std::exit(1);
  }
  UseUtf8Locale();
  tcgetattr(InputFd, &ShellModes);
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror(program_invocation_short_name);
    std::exit(1);
  }
  // Before ncurses starts, so that it leaves these signals to us.
  InstallSignalHandlers();
  std::atexit(GiveTerminalBackAtExit);
  SCREEN *screen = CanAddressCursor() ? newterm(nullptr, stdout, stdin) : nullptr;
  if (!screen) {
    RestoreSignalHandlers();
    const char *name = std::getenv("TERM");
    std::fprintf(stderr, "%s: cannot use the terminal \"%s\"\n", program_invocation_short_name,
                 name ? name : "");
    std::exit(1);
  }
  set_term(screen);
  auto *frontEnd = new TerminalFrontEnd(screen);
  frontEnd->Start();
  return frontEnd;
}
