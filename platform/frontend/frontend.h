// The one interface between the platform layer and whatever shows its
// screen and reads the user's input: the headless front end of the tests
// and the terminal front end. The layer composes the whole screen itself,
// as a grid of cells; a front end only presents that grid and hands the
// layer input events. Plain types only, so that a front end can include
// this beside its own system headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a cell shows: one byte of a character set (so every byte of a text
// in such a set is one cell), or one character of a text in UTF-8; and how
// it is drawn.
enum CellCharSet : uint8_t {
  CellOem = 0,       // code page 437, box-drawing bytes of the frames included
  CellAnsi = 1,      // Windows-1252 (control bytes shown as code page 437 glyphs)
  CellUnicode = 2,   // `character`, with `mark` over it when not 0
  CellWideTail = 3,  // the right half of the wide character in the cell before
};

// The character a byte of a cell in the OEM or ANSI set shows: control
// bytes appear as the OEM set's glyphs (a smiling face for 1, a note for
// 13 ...) in both sets, bytes the ANSI set leaves undefined as U+FFFD.
char32_t ByteGlyph(CellCharSet charSet, uint8_t byte);

// Cells a character takes on the screen, as wcwidth says in a UTF-8 locale:
// 2 for wide (East Asian wide and full-width) characters, 0 for combining
// marks and the other characters that join the one before, else 1.
int CharacterWidth(char32_t character);

// Appends `character` to `text` in UTF-8; 0 appends nothing.
void AppendUtf8(char *text, size_t room, size_t *length, char32_t character);
// Decodes the character at `text`, moving `text` behind it; U+FFFD for a
// malformed sequence.
char32_t NextUtf8(const char **text);

enum CellAttribute : uint8_t {
  CellReverse = 0x01,
  CellDim = 0x02,
  CellUnderline = 0x04,
  CellStrikeOut = 0x08,
  CellBold = 0x10,
};

struct ScreenCell {
  uint8_t byte;
  uint8_t charSet;     // a CellCharSet
  uint8_t attributes;  // CellAttribute bits: the whole look where there are no colours
  // The look where the terminal shows colours, each 0xRRGGBB: there the
  // colours take the place of reverse video and dimming.
  uint32_t foreground = 0;
  uint32_t background = 0;
  char32_t character = 0;  // CellUnicode: the character shown
  char32_t mark = 0;       // CellUnicode: a combining mark on it, or 0
};

inline bool SameCell(const ScreenCell &one, const ScreenCell &other) {
  return one.byte == other.byte && one.charSet == other.charSet &&
         one.attributes == other.attributes && one.foreground == other.foreground &&
         one.background == other.background && one.character == other.character &&
         one.mark == other.mark;
}

enum class CursorShape : uint8_t { Arrow, Hourglass };

// One composed screen: `width` x `height` cells, row by row.
struct ScreenFrame {
  int width;
  int height;
  const ScreenCell *cells;
  bool caretVisible;
  int caretX;
  int caretY;
  CursorShape cursor;
};

// Modifier bits of key and mouse events.
enum KeyModifier : unsigned {
  ModShift = 0x1,
  ModControl = 0x2,
  ModAlt = 0x4,
};

// Keys, numbered as the layer's virtual keys: letters 'A'-'Z' and digits
// '0'-'9' are their upper-case ASCII codes.
enum FrontEndKey : uint16_t {
  KeyBackspace = 0x08,
  KeyTab = 0x09,
  KeyEnter = 0x0D,
  KeyEscape = 0x1B,
  KeySpace = 0x20,
  KeyPageUp = 0x21,
  KeyPageDown = 0x22,
  KeyEnd = 0x23,
  KeyHome = 0x24,
  KeyLeft = 0x25,
  KeyUp = 0x26,
  KeyRight = 0x27,
  KeyDown = 0x28,
  KeyInsert = 0x2D,
  KeyDelete = 0x2E,
  KeyF1 = 0x70,
  KeyF2 = 0x71,
  KeyF3 = 0x72,
  KeyF4 = 0x73,
  KeyF5 = 0x74,
  KeyF6 = 0x75,
  KeyF7 = 0x76,
  KeyF8 = 0x77,
  KeyF9 = 0x78,
  KeyF10 = 0x79,
  KeyF11 = 0x7A,
  KeyF12 = 0x7B,
};

// Hold: the left button is still down where the mouse stands and nothing
// else came for a moment; a front end reports it again every moment until
// the release.
enum class MouseAction : uint8_t { Press, Release, Move, Wheel, Hold };

enum class InputKind : uint8_t {
  // A key with modifiers: every key that is not plain text (arrows,
  // function keys, Enter, Tab, Esc, Backspace, Del) and every key held
  // with Ctrl or Alt (Ctrl+Z is key 'Z' with ModControl).
  Key,
  // A character typed without Ctrl or Alt, as a Unicode code point; the
  // layer turns it into the byte of the focused control's character set
  // and refuses it when that set has none.
  Character,
  // The left button pressed, released, still held, the mouse moved with
  // it held, or the wheel turned; positions in screen cells.
  Mouse,
  // The screen has a new size.
  Resize,
  // Text pasted as a whole (UTF-8, any line ends): one replacement in the
  // focused edit control, never typed keys.
  Paste,
  // The system asks the program to end (SIGTERM): the layer asks the
  // program and ends it only when it agrees.
  EndSessionRequest,
  // Nobody is there to answer any more (SIGHUP): the layer tells the
  // program that the session ends, without asking, and ends it.
  HangUp,
  // No input: the layer looks at its queues again (something was posted
  // to the program from outside).
  Wake,
};

struct InputEvent {
  InputKind kind = InputKind::Key;
  unsigned modifiers = 0;  // KeyModifier bits: Key, Mouse
  uint16_t key = 0;        // Key: a FrontEndKey or 'A'-'Z' / '0'-'9'
  char32_t character = 0;  // Character
  MouseAction mouse = MouseAction::Press;
  int x = 0;         // Mouse: cell; Resize: the new width
  int y = 0;         // Mouse: cell; Resize: the new height
  int wheel = 0;     // Mouse Wheel: lines, up positive
  int clicks = 1;    // Mouse Press: 2 for the second press of a double click
  std::string text;  // Paste
};

// The event of `key` pressed with the KeyModifier bits `modifiers`.
inline InputEvent KeyEvent(uint16_t key, unsigned modifiers) {
  InputEvent event;
  event.kind = InputKind::Key;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The size of the screen when the program starts, in cells.
  virtual void ScreenSize(int *width, int *height) = 0;
  // Shows a composed screen. The layer calls it only when the screen
  // differs from the one presented last.
  virtual void Present(const ScreenFrame &frame) = 0;
  // Waits for the next input event. The layer calls it only when the
  // program has nothing else to do; false when no input will ever come
  // again (the layer then ends the program as for HangUp).
  virtual bool WaitForInput(InputEvent *event) = 0;
  // Hands text the program copied or cut (UTF-8) to the system's own
  // clipboard, where there is one.
  virtual void SetSystemClipboard(const std::string &utf8) = 0;
  // Sounds the bell (a key or a character refused).
  virtual void Beep() {}
};

// Defined by the front-end library a program links with; the start-up
// code asks for it once, before WinMain.
FrontEnd *CreateProgramFrontEnd();

// Installs the front end the layer draws and reads through.
void SetFrontEnd(FrontEnd *frontEnd);

// The texts of the message boxes raised after a hang-up, which nobody saw:
// the start-up code writes them to standard error once the terminal is
// given back.
const std::vector<std::string> &MessagesNobodySaw();
