// GDI fonts and the character sets they draw in.
#include <gtest/gtest.h>

#include <cstring>

#include "charsets.h"
#include "gdi.h"
#include "test_support.h"
#include "winapi.h"

namespace {

// Checks fonts from handle to character set, then the mapping between bytes and characters. The
// font tests read a LOGFONT back through GetObject and compare it, or the set FontCharSet reports,
// with what the stock object or the creating call should give. The character tests run a table of
// bytes forward to glyph and character and back again, then try characters a set lacks and UTF-8
// sequences of each length.
TEST(FontsTest, TheStockOemFontIsTerminalInTheOemSet) {
  HGDIOBJ stock = GetStockObject(OEM_FIXED_FONT);
  ASSERT_NE(stock, 0);
  LOGFONT font;
  EXPECT_EQ(GetObject(stock, 50, &font), 50);
  EXPECT_STREQ(font.lfFaceName, "Terminal");
  EXPECT_EQ(font.lfCharSet, OEM_CHARSET);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_EQ(font.lfPitchAndFamily & FIXED_PITCH, FIXED_PITCH);
  EXPECT_EQ(FontCharSet(stock), OEM_CHARSET);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), 0);
  EXPECT_EQ(GetObject(GetStockObject(WHITE_BRUSH), 50, &font), 0) << "a brush has no LOGFONT";
}

// The live count is compared with its value at the start, so fonts that already exist don't
// matter. The stock font's LOGFONT serves as a filled template for both new fonts.
TEST(FontsTest, CreatedFontsAreCountedUntilDeleted) {
  LOGFONT font;
  GetObject(GetStockObject(OEM_FIXED_FONT), sizeof font, &font);
  int before = LiveFontCount();
  HFONT first = CreateFontIndirect(&font);
  std::strcpy(font.lfFaceName, "Courier");
  font.lfUnderline = 1;
  HFONT second = CreateFontIndirect(&font);
  EXPECT_EQ(LiveFontCount(), before + 2);
  LOGFONT back;
  EXPECT_EQ(GetObject(second, sizeof back, &back), 50);
  // Compares the whole structure, including the bytes behind the face name's terminator.
  EXPECT_EQ(std::memcmp(&back, &font, sizeof font), 0)
      << "a font keeps the LOGFONT it was made from";
  // lfCharSet still holds the OEM value copied from the stock font, so the set follows the face
  // name and not that field.
  EXPECT_EQ(FontCharSet(second), ANSI_CHARSET) << "Courier draws in the ANSI set";
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_FALSE(DeleteObject(second)) << "deleted once only";
  EXPECT_TRUE(DeleteObject(GetStockObject(OEM_FIXED_FONT)))
      << "deleting a stock object does nothing";
  EXPECT_EQ(LiveFontCount(), before);
  EXPECT_NE(GetObject(GetStockObject(OEM_FIXED_FONT), sizeof back, &back), 0);
}

TEST(FontsTest, EveryScreenFaceHasSizes) {
  const char *faces[] = {"Terminal", "Courier", "Fixedsys", "System"};
  for (const char *name : faces) {
    const ScreenFace *face = FindScreenFace(name);
    ASSERT_NE(face, nullptr) << name;
    EXPECT_GE(face->sizeCount, 2u);
    EXPECT_EQ(face->charSet, std::strcmp(name, "Terminal") == 0 ? OEM_CHARSET : ANSI_CHARSET);
  }
  EXPECT_NE(FindScreenFace("courier"), nullptr) << "faces match without regard to case";
}

struct CharacterCase {
  BYTE charSet;
  BYTE byte;
  char32_t glyph;      // what the cell shows
  char32_t character;  // what the byte stands for in a text; 0 none
};

// One row a byte: its set, the byte, the glyph of its cell, the character.
const CharacterCase CharacterCases[] = {
    // clang-format off
    {OEM_CHARSET, 0x01, 0x263A, 0x01},   {OEM_CHARSET, 0x0D, 0x266A, 0x0D},
    {OEM_CHARSET, 0x41, 'A', 'A'},       {OEM_CHARSET, 0x7F, 0x2302, 0x7F},
    {OEM_CHARSET, 0x80, 0x00C7, 0x00C7}, {OEM_CHARSET, 0xB3, 0x2502, 0x2502},
    {OEM_CHARSET, 0xE1, 0x00DF, 0x00DF}, {OEM_CHARSET, 0xFF, 0x00A0, 0x00A0},
    {ANSI_CHARSET, 0x09, 0x25CB, 0x09},  {ANSI_CHARSET, 0x80, 0x20AC, 0x20AC},
    {ANSI_CHARSET, 0x81, 0xFFFD, 0},     {ANSI_CHARSET, 0x93, 0x201C, 0x201C},
    {ANSI_CHARSET, 0xE9, 0x00E9, 0x00E9},
    // clang-format on
};

TEST(CharsetsTest, BytesShowAsTheirSetsGlyphsAndMapBack) {
  for (const CharacterCase &row : CharacterCases) {
    // The casts print numbers; a BYTE would stream as a raw character.
    SCOPED_TRACE(testing::Message() << int(row.charSet) << " byte " << int(row.byte));
    EXPECT_EQ(CharsetGlyph(row.charSet, row.byte), row.glyph);
    EXPECT_EQ(CharsetToUnicode(row.charSet, row.byte), row.character);
    // ANSI byte 0x81 shows 0xFFFD and stands for no character, so it has no way back to test.
    if (row.character) {
      EXPECT_EQ(UnicodeToCharset(row.charSet, row.character), row.byte);
    }
  }
}

TEST(CharsetsTest, CharactersASetLacksAreRefused) {
  EXPECT_EQ(UnicodeToCharset(OEM_CHARSET, 0x20AC), -1) << "no euro sign in code page 437";
  EXPECT_EQ(UnicodeToCharset(ANSI_CHARSET, 0x2502), -1) << "no box drawing in Windows-1252";
  EXPECT_EQ(UnicodeToCharset(ANSI_CHARSET, 0x263A), -1);
  // Two characters lead to OEM byte 1: the control code 0x01, as in the table, and the glyph
  // 0x263A.
  EXPECT_EQ(UnicodeToCharset(OEM_CHARSET, 0x263A), 0x01) << "the OEM set draws byte 1 as that face";
  EXPECT_EQ(UnicodeToCharset(ANSI_CHARSET, 0x1F600), -1);
}

TEST(CharsetsTest, Utf8RoundTrip) {
  const char *text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const char32_t expected[] = {'a', 0xE9, 0x20AC, 0x1F600};
  char encoded[32] = {};
  size_t length = 0;
  // NextUtf8 moves the text pointer and AppendUtf8 the length, by 1, 2, 3 and 4 bytes in turn, 10
  // in all.
  for (char32_t character : expected) {
    EXPECT_EQ(NextUtf8(&text), character);
    AppendUtf8(encoded, sizeof encoded, &length, character);
  }
  EXPECT_STREQ(encoded, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A continuation byte without a lead byte yields 0xFFFD and uses up one byte, so the z behind it
  // is still read.
  const char *broken = "\x80z";
  EXPECT_EQ(NextUtf8(&broken), 0xFFFDu);
  EXPECT_EQ(NextUtf8(&broken), char32_t('z'));
}

}  // namespace
