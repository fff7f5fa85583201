// The terminal front end's decoding of input bytes and its encoding of
// cells and of the clipboard sequence, on bytes alone.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <curses.h>
#include <term.h>

#include "terminal.h"

namespace {

std::string ModifierNames(unsigned modifiers) {
  std::string names;
  if (modifiers & ModControl)
    names += "Ctrl+";
  if (modifiers & ModAlt)
    names += "Alt+";
  if (modifiers & ModShift)
    names += "Shift+";
  return names;
}

std::string KeyName(uint16_t key) {
  switch (key) {
    case KeyBackspace:
      return "Backspace";
    case KeyTab:
      return "Tab";
    case KeyEnter:
      return "Enter";
    case KeyEscape:
      return "Esc";
    case KeySpace:
      return "Space";
    case KeyPageUp:
      return "PgUp";
    case KeyPageDown:
      return "PgDn";
    case KeyEnd:
      return "End";
    case KeyHome:
      return "Home";
    case KeyLeft:
      return "Left";
    case KeyUp:
      return "Up";
    case KeyRight:
      return "Right";
    case KeyDown:
      return "Down";
    case KeyInsert:
      return "Ins";
    case KeyDelete:
      return "Del";
    default:
      break;
  }
  if (key >= KeyF1 && key <= KeyF12)
    return "F" + std::to_string(key - KeyF1 + 1);
  return std::string(1, char(key));
}

// One event as a short text: "Key Shift+Del", "Char U+E9", "Press 4,5",
// "Paste [text]".
std::string Describe(const InputEvent &event) {
  switch (event.kind) {
    case InputKind::Key:
      return "Key " + ModifierNames(event.modifiers) + KeyName(event.key);
    case InputKind::Character: {
      char text[16];
      std::snprintf(text, sizeof text, "Char U+%X", unsigned(event.character));
      return text;
    }
    case InputKind::Mouse: {
      static const char *const Actions[] = {"Press", "Release", "Move", "Wheel"};
      std::string text = ModifierNames(event.modifiers) + Actions[int(event.mouse)] + " " +
                         std::to_string(event.x) + "," + std::to_string(event.y);
      if (event.mouse == MouseAction::Wheel)
        text += " " + std::to_string(event.wheel);
      return text;
    }
    case InputKind::Paste:
      return "Paste [" + event.text + "]";
    default:
      return "Other";
  }
}

// Feeds the bytes in the given pieces, then lets the wait for more run out.
std::string Decode(const std::vector<std::string> &pieces, InputDecoder *decoder) {
  std::string result;
  InputEvent event;
  auto take = [&] {
    while (decoder->Next(&event))
      result += (result.empty() ? "" : " | ") + Describe(event);
  };
  for (const std::string &piece : pieces) {
    decoder->Feed(piece.data(), piece.size());
    take();
  }
  decoder->Flush();
  take();
  return result;
}

std::string Decode(const std::vector<std::string> &pieces) {
  InputDecoder decoder;
  return Decode(pieces, &decoder);
}

struct DecodeCase {
  const char *name;
  std::vector<std::string> pieces;
  const char *expected;
};

void PrintTo(const DecodeCase &c, std::ostream *out) {
  *out << c.name;
}

// The keys of the accelerator table and the menus, as xterm and tmux send
// them, and what surrounds them.
const DecodeCase KeyCases[] = {
    {"control letters reach the program",
     {"\x1a\x18\x03\x16"},
     "Key Ctrl+Z | Key Ctrl+X | Key Ctrl+C | Key Ctrl+V"},
    {"Alt+Backspace is ESC DEL", {"\x1b\x7f"}, "Key Alt+Backspace"},
    {"Shift+Del and Del", {"\x1b[3;2~\x1b[3~"}, "Key Shift+Del | Key Del"},
    {"Ctrl+Ins and Shift+Ins", {"\x1b[2;5~\x1b[2;2~"}, "Key Ctrl+Ins | Key Shift+Ins"},
    {"F1 and F3 as SS3, F6 and F10 as CSI",
     {"\x1bOP\x1bOR\x1b[17~\x1b[21~"},
     "Key F1 | Key F3 | Key F6 | Key F10"},
    {"Alt+F6", {"\x1b[17;3~"}, "Key Alt+F6"},
    {"Alt+letters and Alt+Space",
     {"\x1b"
      "e",
      "\x1b"
      "F",
      "\x1b "},
     "Key Alt+E | Key Alt+Shift+F | Key Alt+Space"},
    {"arrows in both cursor modes",
     {"\x1b[A\x1bOB\x1b[C\x1bOD"},
     "Key Up | Key Down | Key Right | Key Left"},
    {"movement with Shift and Ctrl",
     {"\x1b[1;2H\x1b[1;5F\x1b[5;2~\x1b[6;5~\x1b[1;6D"},
     "Key Shift+Home | Key Ctrl+End | Key Shift+PgUp | Key Ctrl+PgDn | Key Ctrl+Shift+Left"},
    {"rxvt's modified keys", {"\x1b[2$\x1b[3^"}, "Key Shift+Ins | Key Ctrl+Del"},
    {"Shift+Tab", {"\x1b[Z"}, "Key Shift+Tab"},
    {"the Linux console's F1 and F5", {"\x1b[[A\x1b[[E"}, "Key F1 | Key F5"},
    {"Enter, Tab, Backspace",
     {"\r\t\x7f\b\n"},
     "Key Enter | Key Tab | Key Backspace | Key Backspace | Key Enter"},
    {"a lone Esc once the wait is over", {"\x1b"}, "Key Esc"},
    {"Esc pressed twice", {"\x1b\x1b"}, "Key Esc | Key Esc"},
    {"Alt+Shift+O is told from SS3 by the wait", {"\x1bO"}, "Key Alt+Shift+O"},
    {"a sequence split between reads", {"\x1b[3", ";2", "~"}, "Key Shift+Del"},
    {"xterm's modifyOtherKeys", {"\x1b[27;5;118~"}, "Key Ctrl+V"},
    {"unknown sequences are dropped, never typed",
     {"\x1b[99~\x1b[?1;2c"
      "a"},
     "Char U+61"},
    {"a sequence cut short is dropped whole", {"\x1b[1;"}, ""},
    {"UTF-8 characters, split or not", {"\xc3\xa9\xe2", "\x82\xac"}, "Char U+E9 | Char U+20AC"},
    {"malformed UTF-8 is dropped", {"\xff\xc3(a"}, "Char U+28 | Char U+61"},
    {"Alt with a character no key carries", {"\x1b\xc3\xa9x"}, "Char U+78"},
};

const DecodeCase MouseAndPasteCases[] = {
    {"click, drag and release of the left button",
     {"\x1b[<0;5;6M\x1b[<32;7;6M\x1b[<0;7;6m"},
     "Press 4,5 | Move 6,5 | Release 6,5"},
    {"the wheel, three lines a notch",
     {"\x1b[<64;1;1M\x1b[<65;2;3M"},
     "Wheel 0,0 3 | Wheel 1,2 -3"},
    {"modifiers with the mouse", {"\x1b[<4;1;1M\x1b[<16;1;1M"}, "Shift+Press 0,0 | Ctrl+Press 0,0"},
    {"other buttons mean nothing", {"\x1b[<2;1;1M\x1b[<1;1;1M"}, ""},
    {"the older byte form", {"\x1b[M !!\x1b[M#!!"}, "Press 0,0 | Release 0,0"},
    {"a paste with line ends, escapes and key sequences inside",
     {"\x1b[200~one\r\ntwo\x1b[3~\x1b\x7f", "three\x1b[201~x"},
     "Paste [one\r\ntwo\x1b[3~\x1b\x7fthree] | Char U+78"},
    {"a paste whose end marker is split", {"\x1b[200~ab\x1b[2", "01~"}, "Paste [ab]"},
    {"a paste whose end never comes", {"\x1b[200~lost"}, "Paste [lost]"},
    {"an empty paste gives nothing", {"\x1b[200~\x1b[201~"}, ""},
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheEventsTheTerminalMeant) {
  const DecodeCase &c = GetParam();
  EXPECT_EQ(Decode(c.pieces), c.expected) << c.name;
}

// The case's name as a test name: letters and digits, words joined by '_'.
std::string CaseName(const testing::TestParamInfo<DecodeCase> &info) {
  std::string name;
  for (const char *c = info.param.name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, Decoding, testing::ValuesIn(KeyCases), CaseName);
INSTANTIATE_TEST_SUITE_P(MouseAndPaste, Decoding, testing::ValuesIn(MouseAndPasteCases), CaseName);

TEST(TerminalInput, PasteIsNotTakenAsEndedWhileItsBytesAreStillComing) {
  InputDecoder decoder;
  std::string start = "\x1b[200~first half ";
  decoder.Feed(start.data(), start.size());
  InputEvent event;
  EXPECT_FALSE(decoder.Next(&event));
  EXPECT_TRUE(decoder.InPaste());
  EXPECT_EQ(Decode({"second half\x1b[201~"}, &decoder), "Paste [first half second half]");
}

TEST(TerminalInput, LoneEscapeWaitsForTheRestOfASequence) {
  InputDecoder decoder;
  decoder.Feed("\x1b", 1);
  InputEvent event;
  EXPECT_FALSE(decoder.Next(&event));
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_EQ(Decode({"[B"}, &decoder), "Key Down");
}

TEST(TerminalInput, SequencesOfTheTerminalDescriptionComeFirst) {
  // The Linux console's Shift+F3 is ESC [ 25 ~, which the xterm forms do
  // not know; ESC [ 2 ~ is Insert in both.
  InputDecoder decoder;
  decoder.AddKeySequence("\x1b[25~", KeyF3, ModShift);
  decoder.AddKeySequence("\x1b[2~", KeyInsert, 0);
  EXPECT_EQ(Decode({"\x1b[25~\x1b[2~\x1b[26~"}, &decoder), "Key Shift+F3 | Key Ins");
}

// ---------------------------------------------------------------- output

TEST(TerminalOutput, CellsShowTheGlyphOfTheirCharacterSet) {
  // As the front end runs: in a UTF-8 locale, where every glyph is one column.
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
  struct {
    ScreenCell cell;
    std::u32string expected;
  } cases[] = {
      // clang-format off
        {{'A', CellOem, 0, 0, 0}, U"A"},
        {{0x01, CellOem, 0, 0, 0}, U"\u263A"},       // a control byte as its glyph
        {{0x0D, CellAnsi, 0, 0, 0}, U"\u266A"},      // the same glyphs under the ANSI set
        {{0x82, CellOem, 0, 0, 0}, U"\u00E9"},       // code page 437
        {{0x82, CellAnsi, 0, 0, 0}, U"\u201A"},      // Windows-1252
        {{0x81, CellAnsi, 0, 0, 0}, U"\uFFFD"},      // undefined in Windows-1252
        {{0xC9, CellOem, 0, 0, 0}, U"\u2554"},       // frames
        {{0x00, CellOem, 0, 0, 0}, U" "},
        {{'x', CellAnsi, CellStrikeOut | CellUnderline, 0, 0}, U"x\u0336"},
        // A character of a UTF-8 text, a mark over it, a wide one and its
        // right half.
        {{0, CellUnicode, 0, 0, 0, U'\u00E9', 0}, U"\u00E9"},
        {{0, CellUnicode, 0, 0, 0, U'e', U'\u0301'}, U"e\u0301"},
        {{0, CellUnicode, 0, 0, 0, U'\u65E5', 0}, U"\u65E5"},
        {{0, CellWideTail, 0, 0, 0, 0, 0}, U" "},
      // clang-format on
  };
  for (const auto &c : cases)
    EXPECT_EQ(CellCharacters(c.cell), c.expected)
        << "byte " << int(c.cell.byte) << " set " << int(c.cell.charSet);
}

const char *ModeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::Monochrome:
      return "monochrome";
    case ColorMode::Ansi8:
      return "8 colours";
    case ColorMode::Ansi16:
      return "16 colours";
    case ColorMode::Palette256:
      return "256 colours";
    case ColorMode::TrueColor:
      return "24-bit";
  }
  return "?";
}

// One row a terminal as the program finds it: TERM (whose installed
// description gives the number of colours), COLORTERM and NO_COLOR (null:
// not set), and the colours it is drawn in.
struct TerminalColorCase {
  const char *term;
  const char *colorTerm;
  const char *noColor;
  ColorMode expected;
};
const TerminalColorCase TerminalColorCases[] = {
    // clang-format off
    {"xterm-256color", nullptr, nullptr, ColorMode::Palette256},
    {"xterm-256color", "truecolor", nullptr, ColorMode::TrueColor},
    {"xterm-256color", "24bit", nullptr, ColorMode::TrueColor},
    {"xterm-256color", "yes", nullptr, ColorMode::Palette256},        // no depth named
    {"tmux-256color", "truecolor", "1", ColorMode::Monochrome},       // NO_COLOR wins
    {"tmux-256color", nullptr, "", ColorMode::Palette256},            // NO_COLOR empty: as if not set
    {"linux", nullptr, nullptr, ColorMode::Ansi8},
    {"xterm", nullptr, nullptr, ColorMode::Ansi8},
    {"linux", "truecolor", nullptr, ColorMode::TrueColor},
    {"vt100", nullptr, nullptr, ColorMode::Monochrome},               // no colours in its description
    {"vt100", "truecolor", nullptr, ColorMode::Monochrome},           // a COLORTERM come along from elsewhere
    {"dumb", nullptr, nullptr, ColorMode::Monochrome},
    // clang-format on
};

TEST(TerminalOutput, TheColoursFollowTheTerminalAndTheEnvironment) {
  for (const TerminalColorCase &c : TerminalColorCases) {
    SCOPED_TRACE(testing::Message()
                 << c.term << " COLORTERM=" << (c.colorTerm ? c.colorTerm : "(unset)")
                 << " NO_COLOR=" << (c.noColor ? c.noColor : "(unset)"));
    int error = 0;
    ASSERT_EQ(setupterm(c.term, 1, &error), OK) << "no description of " << c.term;
    if (c.colorTerm)
      setenv("COLORTERM", c.colorTerm, 1);
    else
      unsetenv("COLORTERM");
    if (c.noColor)
      setenv("NO_COLOR", c.noColor, 1);
    else
      unsetenv("NO_COLOR");
    EXPECT_STREQ(ModeName(ChooseColorMode(TerminalColorFacts())), ModeName(c.expected));
    del_curterm(cur_term);
  }
  unsetenv("COLORTERM");
  unsetenv("NO_COLOR");
}

// Descriptions this machine may lack: 16 colours, and 24-bit said by the
// description itself (xterm-direct's RGB flag, tmux's Tc).
TEST(TerminalOutput, TheDescriptionsOwnDepthCounts) {
  struct {
    ColorFacts facts;
    ColorMode expected;
  } cases[] = {
      // clang-format off
        {{nullptr, nullptr, 16, false}, ColorMode::Ansi16},
        {{nullptr, nullptr, 88, false}, ColorMode::Ansi16},
        {{nullptr, nullptr, 0x1000000, true}, ColorMode::TrueColor},
        {{nullptr, nullptr, 256, true}, ColorMode::TrueColor},
        {{"1", nullptr, 0x1000000, true}, ColorMode::Monochrome},
        {{nullptr, nullptr, -1, false}, ColorMode::Monochrome},
      // clang-format on
  };
  for (const auto &c : cases)
    EXPECT_STREQ(ModeName(ChooseColorMode(c.facts)), ModeName(c.expected)) << c.facts.colors;
}

// The colours of the scheme and their nearest in each palette: the ANSI
// index, and xterm's 256 (its cube 16 to 231, its grays 232 to 255).
TEST(TerminalOutput, EachColourGoesToItsNearest) {
  struct {
    uint32_t rgb;
    int ansi8, ansi16, palette;
  } cases[] = {
      // clang-format off
        {0x000080, 4, 4, 18},     // navy: captions, the selection
        {0xFFFFFF, 7, 15, 231},   // white: windows, menus
        {0x000000, 0, 0, 16},     // black: text
        {0xC0C0C0, 7, 7, 250},    // gray: button faces, scroll bars
        {0x808080, 7, 8, 244},    // dark gray: shadows, gray text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        EXPECT_EQ(NearestAnsiColor(c.rgb, 8), c.ansi8);
        EXPECT_EQ(NearestAnsiColor(c.rgb, 16), c.ansi16);
        EXPECT_EQ(NearestPaletteColor(c.rgb), c.palette);
    }
    ScreenCell caption{'D', CellAnsi, CellReverse | CellBold, 0xFFFFFF, 0x000080};
    EXPECT_EQ(CellStyle(caption, ColorMode::TrueColor), "0;1;38;2;255;255;255;48;2;0;0;128")
      // clang-format on
      << "reverse video left to the colours";
  EXPECT_EQ(CellStyle(caption, ColorMode::Palette256), "0;1;38;5;231;48;5;18");
  EXPECT_EQ(CellStyle(caption, ColorMode::Ansi16), "0;1;97;44");
  EXPECT_EQ(CellStyle(caption, ColorMode::Ansi8), "0;1;37;44");
  ScreenCell grayed{'O', CellAnsi, CellDim, 0x808080, 0xFFFFFF};  // a grayed menu item
  EXPECT_EQ(CellStyle(grayed, ColorMode::Palette256), "0;38;5;244;48;5;231");
  EXPECT_EQ(CellStyle(grayed, ColorMode::Ansi16), "0;90;107");
  EXPECT_EQ(CellStyle(grayed, ColorMode::Ansi8), "0;2;30;47")
      << "silver on silver among 8: dimmed black";
}

TEST(TerminalOutput, ClipboardGoesOutAsBase64InOsc52) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64("\xc3\xa9\xff"), "w6n/");
  EXPECT_EQ(ClipboardSequence("1.88\n", false), "\x1b]52;c;MS44OAo=\x07");
}

TEST(TerminalOutput, TheClipboardCarriesNoControlCodes) {
  struct {
    const char *copied;
    const char *text;  // what the clipboard gets
  } cases[] = {
      // clang-format off
        {"\x1b[2J\x1b]0;title\x07", "\u2190[2J\u2190]0;title\u2022"},  // ESC and BEL as the screen shows them
        {"tab\there\r\nand\nthere", "tab\there\r\nand\nthere"},          // tab and line ends stay
        {"\x01\x08\x0b\x0c\x1f\x7f", "\u263A\u25D8\u2642\u2640\u25BC\u2302"},
        {"\xc3\xa9 \xe2\x82\xac \xe2\x86\x90", "\u00E9 \u20AC \u2190"},  // other characters unchanged
        {"", ""},
      // clang-format on
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.copied);
    EXPECT_EQ(ClipboardText(c.copied), c.text);
    EXPECT_EQ(ClipboardSequence(c.copied, false), "\x1b]52;c;" + Base64(c.text) + "\x07");
  }
}

TEST(TerminalOutput, InsideTmuxTheClipboardAlsoPassesThroughWithEscapesDoubled) {
  std::string plain = "\x1b]52;c;aGk=\x07";
  EXPECT_EQ(ClipboardSequence("hi", true), plain + "\x1bPtmux;\x1b\x1b]52;c;aGk=\x07\x1b\\");
}

}  // namespace
