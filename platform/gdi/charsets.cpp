// Character-set tables: one row of 16 bytes a line, from the byte value at
// the left of the row to the Unicode character each byte stands for.
#include "charsets.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Code page 437, the OEM set, with the glyphs of the control bytes 1-31 and
// 127 as the screen shows them. Byte 0 is a blank cell.
const char16_t Cp437Glyphs[256] = {
    // clang-format off
    /* 00 */ 0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
             0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    /* 10 */ 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
             0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    /* 20 */ 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
             0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    /* 30 */ 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
             0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    /* 40 */ 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
             0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    /* 50 */ 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
             0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    /* 60 */ 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
             0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    /* 70 */ 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
             0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    /* 80 */ 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
             0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    /* 90 */ 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
             0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    /* A0 */ 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
             0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    /* B0 */ 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
             0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    /* C0 */ 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
             0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    /* D0 */ 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
             0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    /* E0 */ 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
             0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    /* F0 */ 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
             0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    // clang-format on
};

// Windows-1252, the ANSI set, for the bytes 0x80-0x9F (0: undefined); the
// bytes below are ASCII and those above Latin-1, which Unicode keeps at
// the same values.
const char16_t Windows1252High[32] = {
    // clang-format off
    /* 80 */ 0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    /* 90 */ 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    // clang-format on
};

// Ranges of characters that take no cell: they join the character before
// (combining marks, zero-width joiners and spaces, variation selectors).
struct CharacterRange {
  char32_t first;
  char32_t last;
};

const CharacterRange ZeroWidthRanges[] = {
    {0x0300, 0x036F},    // combining diacritical marks
    {0x0483, 0x0489},    // Cyrillic combining marks
    {0x0591, 0x05BD},    // Hebrew points and accents
    {0x05BF, 0x05C7},    // more Hebrew points
    {0x0610, 0x061A},    // Arabic marks
    {0x064B, 0x065F},    // Arabic vowel marks
    {0x0670, 0x0670},    // Arabic superscript alef
    {0x06D6, 0x06ED},    // Arabic Koranic marks
    {0x0900, 0x0902},    // Devanagari signs above
    {0x093A, 0x094F},    // Devanagari vowel signs
    {0x0E31, 0x0E31},    // Thai mai han-akat
    {0x0E34, 0x0E3A},    // Thai vowels above and below
    {0x0E47, 0x0E4E},    // Thai tone marks
    {0x1AB0, 0x1AFF},    // combining diacritical marks extended
    {0x1DC0, 0x1DFF},    // combining diacritical marks supplement
    {0x200B, 0x200F},    // zero-width space, joiners, direction marks
    {0x202A, 0x202E},    // direction embeddings
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x20D0, 0x20FF},    // combining marks for symbols
    {0x302A, 0x302F},    // ideographic tone marks
    {0x3099, 0x309A},    // kana voiced sound marks
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFE20, 0xFE2F},    // combining half marks
    {0xFEFF, 0xFEFF},    // zero-width no-break space
    {0xE0100, 0xE01EF},  // variation selectors supplement
};

// Ranges of characters that take two cells.
const CharacterRange WideRanges[] = {
    {0x1100, 0x115F},    // Hangul Jamo initial consonants
    {0x2E80, 0x303E},    // CJK radicals, Kangxi, ideographic punctuation
    {0x3041, 0x3096},    // Hiragana
    {0x309B, 0x33FF},    // kana, Bopomofo, Hangul compatibility, CJK compatibility
    {0x3400, 0x4DBF},    // CJK unified ideographs extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xA000, 0xA4CF},    // Yi
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE30, 0xFE4F},    // CJK compatibility forms
    {0xFF00, 0xFF60},    // full-width forms
    {0xFFE0, 0xFFE6},    // full-width signs
    {0x1F300, 0x1F64F},  // pictographs and emoticons
    {0x1F900, 0x1F9FF},  // supplemental pictographs
    {0x20000, 0x2FFFD},  // CJK extensions B and beyond
    {0x30000, 0x3FFFD},  // CJK extension G and beyond
};

template <size_t Count>
bool InRanges(const CharacterRange (&ranges)[Count], char32_t character) {
  for (const CharacterRange &range : ranges)
    if (character >= range.first && character <= range.last)
      return true;
  return false;
}

bool IsControlByte(BYTE byte) {
  return byte < 0x20 || byte == 0x7F;
}

char32_t AnsiCharacter(BYTE byte) {
  if (byte >= 0x80 && byte < 0xA0)
    return Windows1252High[byte - 0x80];
  return byte;
}

}  // namespace

char32_t CharsetGlyph(BYTE charSet, BYTE byte) {
  if (charSet == OEM_CHARSET || IsControlByte(byte))
    return Cp437Glyphs[byte];
  char32_t character = AnsiCharacter(byte);
  return character ? character : 0xFFFD;
}

char32_t ByteGlyph(CellCharSet charSet, uint8_t byte) {
  return CharsetGlyph(charSet == CellOem ? OEM_CHARSET : ANSI_CHARSET, byte);
}

char32_t CharsetToUnicode(BYTE charSet, BYTE byte) {
  if (IsControlByte(byte))
    return byte;
  return charSet == OEM_CHARSET ? static_cast<char32_t>(Cp437Glyphs[byte]) : AnsiCharacter(byte);
}

int UnicodeToCharset(BYTE charSet, char32_t character) {
  if (character < 0x20 || character == 0x7F)
    return static_cast<int>(character);
  if (charSet == OEM_CHARSET) {
    for (int byte = 1; byte < 256; ++byte)
      if (Cp437Glyphs[byte] == character)
        return byte;
    return -1;
  }
  if (character < 0x80 || (character >= 0xA0 && character < 0x100))
    return static_cast<int>(character);
  for (int index = 0; index < 32; ++index)
    if (Windows1252High[index] == character && character != 0)
      return 0x80 + index;
  return -1;
}

void AppendUtf8(char *text, size_t room, size_t *length, char32_t character) {
  char bytes[4];
  size_t count = 0;
  if (character == 0)
    return;
  if (character < 0x80) {
    bytes[count++] = static_cast<char>(character);
  } else if (character < 0x800) {
    bytes[count++] = static_cast<char>(0xC0 | (character >> 6));
    bytes[count++] = static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    bytes[count++] = static_cast<char>(0xE0 | (character >> 12));
    bytes[count++] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes[count++] = static_cast<char>(0x80 | (character & 0x3F));
  } else {
    bytes[count++] = static_cast<char>(0xF0 | (character >> 18));
    bytes[count++] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    bytes[count++] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes[count++] = static_cast<char>(0x80 | (character & 0x3F));
  }
  if (*length + count >= room)
    return;
  for (size_t index = 0; index < count; ++index)
    text[(*length)++] = bytes[index];
  text[*length] = 0;
}

char32_t NextUtf8(const char **text) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(*text);
  unsigned char lead = *at++;
  int following = 0;
  char32_t character = lead;
  if (lead >= 0xF8) {
    *text = reinterpret_cast<const char *>(at);
    return 0xFFFD;
  } else if (lead >= 0xF0) {
    following = 3;
    character = lead & 0x07;
  } else if (lead >= 0xE0) {
    following = 2;
    character = lead & 0x0F;
  } else if (lead >= 0xC0) {
    following = 1;
    character = lead & 0x1F;
  } else if (lead >= 0x80) {
    *text = reinterpret_cast<const char *>(at);
    return 0xFFFD;
  }
  for (int index = 0; index < following; ++index) {
    if ((*at & 0xC0) != 0x80) {
      *text = reinterpret_cast<const char *>(at);
      return 0xFFFD;
    }
    character = (character << 6) | (*at++ & 0x3F);
  }
  *text = reinterpret_cast<const char *>(at);
  return character;
}

const char *CharsetName(BYTE charSet) {
  if (charSet == UTF8_CHARSET)
    return "UTF-8";
  return charSet == OEM_CHARSET ? "code page 437" : "Windows-1252";
}

size_t Utf8LeadLength(BYTE lead) {
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

size_t Utf8SequenceLength(const char *text, size_t left) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
  size_t length = Utf8LeadLength(at[0]);
  if (length == 0 || length > left)
    return 1;
  for (size_t index = 1; index < length; ++index)
    if ((at[index] & 0xC0) != 0x80)
      return 1;
  // Overlong forms, surrogates and what lies beyond U+10FFFF.
  if (at[0] == 0xE0 && at[1] < 0xA0)
    return 1;
  if (at[0] == 0xED && at[1] >= 0xA0)
    return 1;
  if (at[0] == 0xF0 && at[1] < 0x90)
    return 1;
  if (at[0] == 0xF4 && at[1] >= 0x90)
    return 1;
  return length;
}

bool IsValidUtf8(const char *text, size_t length) {
  for (size_t at = 0; at < length;) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    size_t sequence = Utf8SequenceLength(text + at, length - at);
    if (sequence == 1)
      return false;
    at += sequence;
  }
  return true;
}

int CharacterWidth(char32_t character) {
  if (InRanges(ZeroWidthRanges, character))
    return 0;
  return InRanges(WideRanges, character) ? 2 : 1;
}

bool LocaleIsUtf8() {
  const char *locale = nullptr;
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = std::getenv(name);
    if (locale && *locale)
      break;
  }
  if (!locale)
    return false;
  for (const char *form : {"UTF-8", "utf-8", "UTF8", "utf8"})
    if (std::strstr(locale, form))
      return true;
  return false;
}
