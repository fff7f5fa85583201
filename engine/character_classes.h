// The scanner's classes of characters: one table, the definition that every
// form of the engine classifies by. The quick tests that the direct code,
// the one-pass path and the screen make are checked against it over all 256
// bytes when the engine is compiled.
#pragma once

#include <cstdint>

enum CharClass : uint8_t {
  C_LETTER,     // A-Z and a-z, ASCII only
  C_DIGIT,      // 0-9
  C_SLASH,      // "/"
  C_COMMA,      // ","
  C_BLANK,      // the space; the tab is not a blank
  C_COLON,      // ":"
  C_DASH,       // "-"
  C_AMPERSAND,  // "&"
  C_NEWLINE,    // code 10
  C_OTHER,      // every other code from 1 to 255, tab and CR among them
  C_END,        // code 0: the end of the line's input
  CLASS_COUNT
};

// Class of each byte, eight codes a row. Codes 128 to 255 are "other", so
// the scanner copies them like any other character.
// clang-format off
inline constexpr CharClass CharClassOf[256] = {
    C_END,    C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 00-07
    C_OTHER,  C_OTHER,  C_NEWLINE, C_OTHER,    C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 08-0F (tab, LF, CR)
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 10-17
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 18-1F
    C_BLANK,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_AMPERSAND, C_OTHER, // 20-27  !"#$%&'
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_COMMA,  C_DASH,    C_OTHER,   C_SLASH,  // 28-2F ()*+,-./
    C_DIGIT,  C_DIGIT,  C_DIGIT,  C_DIGIT,     C_DIGIT,  C_DIGIT,   C_DIGIT,   C_DIGIT,  // 30-37 0-7
    C_DIGIT,  C_DIGIT,  C_COLON,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 38-3F 89:;<=>?
    C_OTHER,  C_LETTER, C_LETTER, C_LETTER,    C_LETTER, C_LETTER,  C_LETTER,  C_LETTER, // 40-47 @A-G
    C_LETTER, C_LETTER, C_LETTER, C_LETTER,    C_LETTER, C_LETTER,  C_LETTER,  C_LETTER, // 48-4F H-O
    C_LETTER, C_LETTER, C_LETTER, C_LETTER,    C_LETTER, C_LETTER,  C_LETTER,  C_LETTER, // 50-57 P-W
    C_LETTER, C_LETTER, C_LETTER, C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 58-5F XYZ[\]^_
    C_OTHER,  C_LETTER, C_LETTER, C_LETTER,    C_LETTER, C_LETTER,  C_LETTER,  C_LETTER, // 60-67 `a-g
    C_LETTER, C_LETTER, C_LETTER, C_LETTER,    C_LETTER, C_LETTER,  C_LETTER,  C_LETTER, // 68-6F h-o
    C_LETTER, C_LETTER, C_LETTER, C_LETTER,    C_LETTER, C_LETTER,  C_LETTER,  C_LETTER, // 70-77 p-w
    C_LETTER, C_LETTER, C_LETTER, C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 78-7F xyz{|}~ DEL
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 80-87
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 88-8F
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 90-97
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // 98-9F
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // A0-A7
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // A8-AF
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // B0-B7
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // B8-BF
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // C0-C7
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // C8-CF
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // D0-D7
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // D8-DF
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // E0-E7
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // E8-EF
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // F0-F7
    C_OTHER,  C_OTHER,  C_OTHER,  C_OTHER,     C_OTHER,  C_OTHER,   C_OTHER,   C_OTHER,  // F8-FF
};
// clang-format on

constexpr CharClass ClassOf(unsigned char c) {
  return CharClassOf[c];
}

// The classes of letters and digits as range tests, which cost less on the
// hot paths than a load from the table.
constexpr bool IsDigit(unsigned char c) {
  return static_cast<unsigned>(c - '0') < 10u;
}

constexpr bool IsLetter(unsigned char c) {
  return static_cast<unsigned>((c | 0x20) - 'a') < 26u;
}

// Whether `test` holds for exactly the bytes of class `of`.
constexpr bool TestsClass(bool (*test)(unsigned char), CharClass of) {
  for (int c = 0; c < 256; ++c) {
    unsigned char code = static_cast<unsigned char>(c);
    if (test(code) != (ClassOf(code) == of)) {
      return false;
    }
  }
  return true;
}

static_assert(TestsClass(IsDigit, C_DIGIT), "IsDigit is the digit class");
static_assert(TestsClass(IsLetter, C_LETTER), "IsLetter is the letter class");
// Whether `character` is the one byte of class `of`: the forms test for the
// classes of one character by that character.
constexpr bool IsClassOfOne(char character, CharClass of) {
  for (int c = 0; c < 256; ++c) {
    unsigned char code = static_cast<unsigned char>(c);
    if ((code == static_cast<unsigned char>(character)) != (ClassOf(code) == of)) {
      return false;
    }
  }
  return true;
}

static_assert(IsClassOfOne(' ', C_BLANK) && IsClassOfOne('/', C_SLASH) &&
                  IsClassOfOne(',', C_COMMA) && IsClassOfOne(':', C_COLON) &&
                  IsClassOfOne('-', C_DASH) && IsClassOfOne('&', C_AMPERSAND) &&
                  IsClassOfOne('\n', C_NEWLINE) && IsClassOfOne('\0', C_END),
              "the classes of one character");
