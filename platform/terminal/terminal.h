// Inside the terminal front end: the pieces that do not touch the terminal
// themselves, so that they can be tried on bytes alone. Programs see only
// CreateProgramFrontEnd (frontend.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frontend.h"

// ------------------------------------------------------------------ input

// xterm's modifier parameter (ESC [ 3 ; 5 ~, ncurses' kDC5): 1 plus Shift 1,
// Alt 2, Ctrl 4, Meta 8.
unsigned ModifiersOfParameter(int parameter);

// Turns the bytes a terminal sends into the layer's input events: keys with
// their modifiers (xterm's CSI and SS3 forms, whatever the terminal
// description names, ESC before a key as Alt), UTF-8 characters, SGR mouse
// reports, and bracketed paste as one Paste event.
class InputDecoder {
 public:
  InputDecoder();

  // A sequence the terminal description gives for a key; tried before the
  // built-in xterm forms, so that a terminal of another kind is understood.
  void AddKeySequence(const std::string &sequence, uint16_t key, unsigned modifiers);
  void Feed(const char *bytes, size_t count);
  // The next event that the bytes fed so far make; false when none is
  // complete yet.
  bool Next(InputEvent *event);
  // Bytes are held that may begin a longer sequence (a lone ESC): the
  // caller waits a moment for the rest and calls Flush when none came.
  bool Waiting() const;
  bool InPaste() const { return inPaste_; }
  // Takes what is held as complete: a lone ESC is the Esc key, a paste
  // whose end never came is pasted as it stands.
  void Flush();

 private:
  struct KeySequence {
    std::string bytes;
    uint16_t key;
    unsigned modifiers;
  };
  // What the bytes at the front make: an event; the start of more bytes
  // still to come; nothing (dropped); the start of a paste. Unknown: the
  // terminal's description names no such key.
  enum class Match { Complete, Partial, Dropped, PasteBegins, Unknown };

  Match MatchKeySequence(size_t *length, InputEvent *event) const;
  Match DecodeEscape(size_t *length, InputEvent *event) const;
  Match DecodeControlSequence(size_t *length, InputEvent *event) const;
  Match DecodeSingleShift(size_t *length, InputEvent *event) const;
  Match DecodeMouse(size_t start, size_t *length, InputEvent *event) const;
  Match DecodePlain(size_t start, size_t *length, InputEvent *event) const;
  bool TakePaste(InputEvent *event);

  std::vector<KeySequence> sequences_;
  std::string pending_;
  std::string paste_;
  bool inPaste_ = false;
  bool flushing_ = false;
};

// ----------------------------------------------------------------- output

// The character a cell shows (its byte in its character set, or its
// character) and whether it can be drawn in as many columns as the layer
// gave it; a glyph the terminal's locale counts otherwise is shown as
// U+FFFD so that the grid stays aligned. The right half of a wide character
// shows a blank.
char32_t CellGlyph(const ScreenCell &cell);

// True when the cell's character is drawn two columns wide, over the cell
// after it.
bool DrawnWide(const ScreenCell &cell);

// The cell as the characters to draw: the glyph, its combining mark, then
// the combining overlay stroke U+0336 when the cell is struck out.
std::u32string CellCharacters(const ScreenCell &cell);
// The cell at column x of row y of the frame.
const ScreenCell &CellAt(const ScreenFrame &frame, int x, int y);
// True for the right half of a wide character that the cell before draws:
// nothing is sent for it.
bool CoveredByCellBefore(const ScreenFrame &frame, int x, int y);

// The marker the caption row carries while the cursor is the hourglass.
extern const char HourglassMarker[];

// How the cells' colours are shown: not at all (the attributes alone, as
// on a terminal without colours), as the nearest of the 8 or 16 ANSI
// colours or of the 256 of xterm's palette, or as they are.
enum class ColorMode { Monochrome, Ansi8, Ansi16, Palette256, TrueColor };

// What the choice goes by: the environment (null for a variable not set)
// and the terminal's description.
struct ColorFacts {
  const char *noColor;    // NO_COLOR
  const char *colorTerm;  // COLORTERM
  int colors;             // the description's "colors"; -1 when it has none
  bool direct;            // the description's "RGB" or "Tc" flag
};

// NO_COLOR set (not empty): monochrome. A description without colours:
// monochrome, whatever COLORTERM says, which often comes along from another
// terminal. Else 24-bit where COLORTERM says "truecolor" or "24bit" or the
// description says so, else the palette its number of colours gives.
ColorMode ChooseColorMode(const ColorFacts &facts);
// The facts of the terminal description set up now and of the environment.
ColorFacts TerminalColorFacts();

// The SGR parameters ("38;2;0;0;128;48;2;255;255;255") of a cell's colours
// and its attributes that colours leave (bold, underline) in a colour mode.
std::string CellStyle(const ScreenCell &cell, ColorMode mode);
// The index of the colour nearest to 0xRRGGBB among the first `count` (8,
// 16) ANSI colours, or in xterm's palette of 256 (its cube and grays).
int NearestAnsiColor(uint32_t rgb, int count);
int NearestPaletteColor(uint32_t rgb);

// The bytes that draw the rows of `frame` marked in `rows` in a colour mode,
// `terminalWidth` wide: every cell in its style, the rest of a row blank.
std::string ColorRows(const ScreenFrame &frame, const std::vector<bool> &rows, int terminalWidth,
                      ColorMode mode);

// The text the clipboard gets for `utf8`: control characters other than
// tab, CR and LF (below 32, and 127) as the glyphs the screen shows.
std::string ClipboardText(const std::string &utf8);
// The sequence that hands ClipboardText(`utf8`) to the terminal's clipboard
// (OSC 52, base64 of the text); inside tmux also wrapped for passing
// through to the outer terminal.
std::string ClipboardSequence(const std::string &utf8, bool insideTmux);
std::string Base64(const std::string &bytes);
