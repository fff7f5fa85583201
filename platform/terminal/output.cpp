// What the terminal is sent for a cell and for the clipboard. A cell's byte
// is never sent as it stands: it becomes the character its set gives it, in
// the terminal's UTF-8.
#include "terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr char32_t OverlayStroke = 0x0336;
constexpr char32_t ReplacementCharacter = 0xFFFD;

}  // namespace

const char HourglassMarker[] = " Wait ";

char32_t CellGlyph(const ScreenCell &cell) {
  if (cell.charSet == CellWideTail)
    return ' ';
  if (cell.charSet == CellUnicode) {
    int width = CharacterWidth(cell.character);
    return wcwidth(static_cast<wchar_t>(cell.character)) == width ? cell.character
                                                                  : ReplacementCharacter;
  }
  char32_t glyph = ByteGlyph(CellCharSet(cell.charSet), cell.byte);
  if (wcwidth(static_cast<wchar_t>(glyph)) != 1)
    return ReplacementCharacter;
  return glyph;
}

bool DrawnWide(const ScreenCell &cell) {
  return cell.charSet == CellUnicode && CellGlyph(cell) == cell.character &&
         CharacterWidth(cell.character) == 2;
}

const ScreenCell &CellAt(const ScreenFrame &frame, int x, int y) {
  return frame
      .cells[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
}

bool CoveredByCellBefore(const ScreenFrame &frame, int x, int y) {
  return x > 0 && CellAt(frame, x, y).charSet == CellWideTail && DrawnWide(CellAt(frame, x - 1, y));
}

std::u32string CellCharacters(const ScreenCell &cell) {
  std::u32string characters(1, CellGlyph(cell));
  if (cell.charSet == CellUnicode && cell.mark != 0 &&
      wcwidth(static_cast<wchar_t>(cell.mark)) == 0)
    characters += cell.mark;
  if (cell.attributes & CellStrikeOut)
    characters += OverlayStroke;
  return characters;
}

ColorMode ChooseColorMode(const ColorFacts &facts) {
  if (facts.noColor && *facts.noColor)
    return ColorMode::Monochrome;
  if (facts.colors < 8)
    return ColorMode::Monochrome;
  std::string colorTerm = facts.colorTerm ? facts.colorTerm : "";
  if (colorTerm == "truecolor" || colorTerm == "24bit" || facts.direct)
    return ColorMode::TrueColor;
  if (facts.colors >= 256)
    return ColorMode::Palette256;
  return facts.colors >= 16 ? ColorMode::Ansi16 : ColorMode::Ansi8;
}

namespace {

// The ANSI colours as a VGA shows them, which are also Windows' 16.
const uint32_t AnsiColors[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// The levels of each primary in xterm's colour cube, 16 to 231.
const int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

long Distance(uint32_t a, uint32_t b) {
  long dr = static_cast<long>(a >> 16) - static_cast<long>(b >> 16),
       dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
  long db = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

int NearestLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(CubeLevels[i] - value) < std::abs(CubeLevels[best] - value))
      best = i;
  return best;
}

std::string ColorParameter(uint32_t rgb, bool background, ColorMode mode) {
  switch (mode) {
    case ColorMode::TrueColor:
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ";" +
             std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
    case ColorMode::Palette256:
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(NearestPaletteColor(rgb));
    case ColorMode::Ansi16:
    case ColorMode::Ansi8: {
      int index = NearestAnsiColor(rgb, mode == ColorMode::Ansi16 ? 16 : 8);
      int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      return std::to_string(base + index % 8);
    }
    case ColorMode::Monochrome:
      break;
  }
  return "";
}

}  // namespace

int NearestAnsiColor(uint32_t rgb, int count) {
  int best = 0;
  for (int i = 1; i < count && i < 16; ++i)
    if (Distance(rgb, AnsiColors[i]) < Distance(rgb, AnsiColors[best]))
      best = i;
  return best;
}

int NearestPaletteColor(uint32_t rgb) {
  int r = NearestLevel(static_cast<int>(rgb >> 16)),
      g = NearestLevel(static_cast<int>((rgb >> 8) & 0xFF)),
      b = NearestLevel(static_cast<int>(rgb & 0xFF));
  int cube = 16 + 36 * r + 6 * g + b;
  uint32_t cubeColor = static_cast<uint32_t>(CubeLevels[r]) << 16 |
                       static_cast<uint32_t>(CubeLevels[g]) << 8 |
                       static_cast<uint32_t>(CubeLevels[b]);
  // The grays, 232 to 255: 8, 18, ... 238.
  int average = static_cast<int>(((rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3);
  int step = std::clamp((average - 8 + 5) / 10, 0, 23);
  uint32_t level = static_cast<uint32_t>(8 + 10 * step);
  uint32_t grayColor = level << 16 | level << 8 | level;
  return Distance(rgb, grayColor) < Distance(rgb, cubeColor) ? 232 + step : cube;
}

std::string CellStyle(const ScreenCell &cell, ColorMode mode) {
  std::string style = "0";
  if (cell.attributes & CellBold)
    style += ";1";
  if (cell.attributes & CellUnderline)
    style += ";4";
  uint32_t foreground = cell.foreground;
  // Few colours may give gray text the colour of its background (both
  // silver among 8): it is then dimmed black, or white on black.
  if (mode == ColorMode::Ansi8 || mode == ColorMode::Ansi16) {
    int count = mode == ColorMode::Ansi16 ? 16 : 8;
    int background = NearestAnsiColor(cell.background, count);
    if (cell.foreground != cell.background && NearestAnsiColor(foreground, count) == background) {
      foreground = background == 0 ? AnsiColors[7] : AnsiColors[0];
      style += ";2";
    }
  }
  style += ";" + ColorParameter(foreground, false, mode);
  style += ";" + ColorParameter(cell.background, true, mode);
  return style;
}

std::string ColorRows(const ScreenFrame &frame, const std::vector<bool> &rows, int terminalWidth,
                      ColorMode mode) {
  std::string bytes;
  for (int y = 0; y < frame.height && y < static_cast<int>(rows.size()); ++y) {
    if (!rows[static_cast<size_t>(y)])
      continue;
    bytes += "\x1b[" + std::to_string(y + 1) + ";1H";
    std::string current;
    int width = std::min(frame.width, terminalWidth);
    for (int x = 0; x < width; ++x) {
      const ScreenCell &cell = CellAt(frame, x, y);
      if (CoveredByCellBefore(frame, x, y))
        continue;
      std::string style = CellStyle(cell, mode);
      if (style != current)
        bytes += "\x1b[" + style + "m";
      current = style;
      for (char32_t character : CellCharacters(cell)) {
        char encoded[8];
        size_t count = 0;
        AppendUtf8(encoded, sizeof encoded, &count, character);
        bytes.append(encoded, count);
      }
    }
    bytes += "\x1b[0m";
    if (width < terminalWidth)
      bytes += "\x1b[K";
  }
  return bytes;
}

std::string Base64(const std::string &bytes) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    unsigned group = static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) << 16 |
                                           static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                           static_cast<unsigned char>(bytes[at + 2]));
    encoded += Digits[group >> 18];
    encoded += Digits[(group >> 12) & 63];
    encoded += Digits[(group >> 6) & 63];
    encoded += Digits[group & 63];
  }
  size_t left = bytes.size() - at;
  if (left > 0) {
    unsigned group =
        static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) << 16 |
                              (left == 2 ? static_cast<unsigned char>(bytes[at + 1]) << 8 : 0));
    encoded += Digits[group >> 18];
    encoded += Digits[(group >> 12) & 63];
    encoded += left == 2 ? Digits[(group >> 6) & 63] : '=';
    encoded += '=';
  }
  return encoded;
}

// Control characters other than tab and the line ends become the glyphs
// the screen shows for them: pasted into another program, an ESC could
// start a sequence of that program's terminal. None of them is part of a
// longer UTF-8 character, so they are found byte by byte.
std::string ClipboardText(const std::string &utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (char byte : utf8) {
    unsigned char value = static_cast<unsigned char>(byte);
    bool control = value < 0x20 || value == 0x7F;
    if (!control || byte == '\t' || byte == '\n' || byte == '\r') {
      text += byte;
      continue;
    }
    char encoded[8];
    size_t count = 0;
    AppendUtf8(encoded, sizeof encoded, &count, ByteGlyph(CellOem, value));
    text.append(encoded, count);
  }
  return text;
}

// tmux takes OSC 52 itself only with its set-clipboard option on; with
// allow-passthrough on it hands a sequence wrapped in its DCS (every ESC
// doubled) to the terminal outside. Sent both ways, the text arrives
// whichever the user allowed.
std::string ClipboardSequence(const std::string &utf8, bool insideTmux) {
  std::string sequence = "\x1b]52;c;" + Base64(ClipboardText(utf8)) + "\x07";
  if (!insideTmux)
    return sequence;
  std::string wrapped = "\x1bPtmux;";
  for (char c : sequence) {
    if (c == '\x1b')
      wrapped += '\x1b';
    wrapped += c;
  }
  wrapped += "\x1b\\";
  return sequence + wrapped;
}
