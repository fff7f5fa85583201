// The quotation lines that make up most of a listing, converted in one
// straight pass: a date and volume, perhaps behind a ticker symbol, then
// three prices and the newline, blanks between them. The classes of the
// line's characters are found for all of it at once, its tokens are found
// in those bits, and the result is written with fixed-size stores: no loop
// over the characters and few branches that depend on them.
//
// Only lines that the parser would convert the same way are taken here;
// anything else, unusual or merely rare, is left to the parser:
//   [blanks] [WORD blanks] DATENUMBER blanks PRICE blanks PRICE blanks PRICE [blanks] newline
// where WORD is letters only, DATENUMBER is digits/digits/digits, blanks and
// digit groups joined by single commas, and PRICE is a NUMBER of up to seven
// digits alone, or of up to three digits and then, after blanks, a FRACTION
// of one or two digits over one or two that is a power of two, its share
// under a whole one. The parser writes such a line as the text up to the
// end of the volume, "   %s  %s  %s" of the three prices, and the newline
// its tidying puts back after dropping the blanks before it. The prices are
// those of its integer path (PriceFromDigits in direct.cpp).
#include "engine_internal.h"

#include <cstring>

// The characters are classified sixteen at a time with SSE2 where the
// compiler offers it; a build with DECIMON_PORTABLE_CLASSIFY takes the plain
// loop that machines without it run, so that it is tested.
#if defined(__SSE2__) && !defined(DECIMON_PORTABLE_CLASSIFY)
#include <emmintrin.h>
#endif

namespace {

// One bit for each of the first 64 characters, bit i for character i.
struct CharacterBits {
  uint64_t blank = 0;
  uint64_t digit = 0;
  uint64_t slash = 0;
  uint64_t comma = 0;
};

const int CHUNK = 16;
const int CHUNKS = 4;

// The shortest line of the shape, "1/1/1 1 1 1 1", has 13 characters before
// its newline.
const unsigned SHORTEST_LINE = 13;

// The first look sees blanks and the characters from ',' to '9', among them
// all commas, slashes and digits; the kernels compare with these same
// characters, which are their classes (character_classes.h).
const char FIRST_LOOK_LOW = ',';
const char FIRST_LOOK_HIGH = '9';

constexpr bool IsKnownAtFirstLook(unsigned char c) {
  return c == ' ' || (c >= FIRST_LOOK_LOW && c <= FIRST_LOOK_HIGH);
}

constexpr bool FirstLookKnowsTheClasses() {
  for (int c = 0; c < 256; ++c) {
    CharClass of = ClassOf(static_cast<unsigned char>(c));
    bool classified = of == C_BLANK || of == C_DIGIT || of == C_SLASH || of == C_COMMA;
    if (classified && !IsKnownAtFirstLook(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}
static_assert(FirstLookKnowsTheClasses(), "the first look passes every character classified");

// The SSE2 kernel finds digits as the characters at most DIGIT_SPAN above
// DIGIT_LOW, counted without sign; the same test on one byte is the digit
// class.
const char DIGIT_LOW = '0';
const char DIGIT_SPAN = 9;

constexpr bool IsInDigitRange(unsigned char c) {
  return static_cast<unsigned char>(c - DIGIT_LOW) <= DIGIT_SPAN;
}
static_assert(TestsClass(IsInDigitRange, C_DIGIT), "the kernel's digit range is the digit class");

#if defined(__SSE2__) && !defined(DECIMON_PORTABLE_CLASSIFY)

inline uint64_t BitsOf(__m128i matches, int chunk) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(matches)))
         << (CHUNK * chunk);
}

inline __m128i Chunk(const char *window, int chunk) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + CHUNK * chunk));
}

// Whether each character is at most `span` above `low`, counted without sign.
inline __m128i InRange(__m128i c, char low, char span) {
  __m128i fromLow = _mm_sub_epi8(c, _mm_set1_epi8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(fromLow, _mm_set1_epi8(span)), fromLow);
}

// Adds the bits of the characters of one chunk of sixteen.
[[gnu::always_inline]] inline void ClassifyChunk(const char *window, int chunk,
                                                 CharacterBits &bits) {
  __m128i c = Chunk(window, chunk);
  bits.blank |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), chunk);
  bits.digit |= BitsOf(InRange(c, DIGIT_LOW, DIGIT_SPAN), chunk);
  bits.slash |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8('/')), chunk);
  bits.comma |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8(',')), chunk);
}

// The first sixteen characters that are neither blanks nor from ',' to '9'
// (commas, slashes and digits among them).
inline uint64_t FirstOthers(const char *window) {
  __m128i c = Chunk(window, 0);
  __m128i known = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                               InRange(c, FIRST_LOOK_LOW, FIRST_LOOK_HIGH - FIRST_LOOK_LOW));
  return ~BitsOf(known, 0) & 0xFFFF;
}

#else

void ClassifyChunk(const char *window, int chunk, CharacterBits &bits) {
  for (int i = CHUNK * chunk; i < CHUNK * (chunk + 1); ++i) {
    CharClass of = ClassOf(static_cast<unsigned char>(window[i]));
    uint64_t bit = uint64_t{1} << i;
    bits.blank |= of == C_BLANK ? bit : 0;
    bits.digit |= of == C_DIGIT ? bit : 0;
    bits.slash |= of == C_SLASH ? bit : 0;
    bits.comma |= of == C_COMMA ? bit : 0;
  }
}

uint64_t FirstOthers(const char *window) {
  uint64_t others = 0;
  for (int i = 0; i < CHUNK; ++i) {
    others |= IsKnownAtFirstLook(static_cast<unsigned char>(window[i])) ? 0 : uint64_t{1} << i;
  }
  return others;
}

#endif

// A first look that turns prose and headings away before the whole window
// is classified: in such a line, the characters of the first sixteen that
// are not blanks, digits, slashes or commas are a ticker symbol, the one run
// they may start with, and the newline, not before the shortest line's.
inline bool MayBePlainQuotation(const char *window) {
  uint64_t others = FirstOthers(window);
  uint64_t firstRun = others & ~(others + (others & (~others + 1)));
  uint64_t afterFirstRun = others & ~firstRun;
  return (afterFirstRun & ((uint64_t{1} << SHORTEST_LINE) - 1)) == 0;
}

// The bits from `start` up to, not including, `end` (both below 64).
inline uint64_t Span(unsigned start, unsigned end) {
  return (~uint64_t{0} << start) & ~(~uint64_t{0} << end);
}

inline unsigned LowestBit(uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }

// The line's tokens (runs of characters other than blanks) from the first
// on: where each starts, and the character after it, a bit for each.
struct Tokens {
  uint64_t starts;
  uint64_t ends;

  bool Empty() const { return starts == 0; }
  unsigned Start() const { return LowestBit(starts); }
  unsigned End() const { return LowestBit(ends); }
  uint64_t EndBit() const { return ends & (~ends + 1); }
  void Drop() {
    starts &= starts - 1;
    ends &= ends - 1;
  }
};

// A whole part alone of up to seven digits fills the field's units as it
// stands; with a fraction, up to three (EXACT_UNITS_DIGITS), whose sum is
// exact.
const unsigned UNITS_ALONE = PRICE_UNITS;
const unsigned UNITS_WITH_FRACTION = EXACT_UNITS_DIGITS;

// Writes a price's field at `text`: `units` digits right-aligned in its
// units, the point and the hundredths. The eight bytes read at the units go
// over as one block; what lands behind the hundredths is overwritten by
// what is written next.
inline void WritePrice(char *text, const char *units, unsigned length, uint32_t cents) {
  BlankFieldUnits(text);
  memcpy(text + PRICE_UNITS - length, units, 8);
  WriteFieldHundredths(text, cents);
}

// Classifies the window at `line` and converts the line there. Kept out of
// line, so that the first look at prose and headings stays small where it
// is made.
[[gnu::noinline]] size_t ConvertWindow(const char *line, char *result, size_t *resultLength,
                                       bool *crLf) {
  CharacterBits bits;
  for (int chunk = 0; chunk < CHUNKS; ++chunk) {
    ClassifyChunk(line, chunk, bits);
  }
  // Anything but blanks, digits, slashes and commas is a ticker symbol of
  // letters, the line's first token, or the end of the line: its newline,
  // or a CR and the newline.
  uint64_t others = ~(bits.blank | bits.digit | bits.slash | bits.comma);
  if (others == 0) {
    return 0;
  }
  uint64_t ticker = 0;
  if (IsLetter(line[LowestBit(others)])) {
    ticker = others & ~(others + (others & (~others + 1)));
    for (uint64_t letters = ticker; letters != 0; letters &= letters - 1) {
      if (!IsLetter(line[LowestBit(letters)])) {
        return 0;
      }
    }
    others &= ~ticker;
    if (others == 0) {
      return 0;
    }
  }
  unsigned contentLength = LowestBit(others);
  *crLf = line[contentLength] == '\r';
  unsigned newlineAt = contentLength + *crLf;
  if (line[newlineAt] != '\n' || newlineAt + 1 >= PLAIN_LINE_LIMIT) {
    return 0;
  }
  uint64_t content = (uint64_t{1} << contentLength) - 1;
  uint64_t digit = bits.digit & content;
  uint64_t slash = bits.slash & content;
  uint64_t comma = bits.comma & content;
  uint64_t tokenBits = content & ~bits.blank;
  Tokens tokens{tokenBits & ~(tokenBits << 1), (tokenBits << 1) & ~tokenBits};

  // A slash or a comma stands between two digits.
  uint64_t betweenDigits = (digit << 1) & (digit >> 1);
  if (((slash | comma) & ~betweenDigits) != 0) {
    return 0;
  }
  if (ticker != 0) {
    if (Span(tokens.Start(), tokens.End()) != ticker) {
      return 0;
    }
    tokens.Drop();
  }

  // A bit added at each token's start carries through its characters up to
  // its first slash or, in a token without one, to the character after it.
  uint64_t carried = (tokenBits & ~slash) + tokens.starts;
  uint64_t slashless = carried & tokens.ends;  // ends of the tokens without a slash
  uint64_t firstSlashes = carried & slash;

  // The date: two slashes, the only second slash of a token. The volume: no
  // slash, and all the commas of the line.
  if (tokens.Empty()) {
    return 0;
  }
  uint64_t dateSlashes = slash & Span(tokens.Start(), tokens.End());
  uint64_t secondSlash = dateSlashes & (dateSlashes - 1);
  if (secondSlash == 0 || (secondSlash & (secondSlash - 1)) != 0 ||
      (slash & ~firstSlashes) != secondSlash) {
    return 0;
  }
  tokens.Drop();
  if (tokens.Empty() || (tokens.EndBit() & slashless) == 0 ||
      (comma & ~Span(tokens.Start(), tokens.End())) != 0) {
    return 0;
  }
  unsigned prefix = tokens.End();
  tokens.Drop();

  // The text up to the volume's end, then the quotation, written as its
  // three prices are read: a NUMBER and, when the token after it holds a
  // slash, that FRACTION. A line turned away on the way leaves the result
  // written over.
  memcpy(result, line, 64);
  char *text = result + prefix;
  memcpy(text, QUOTE_LEAD, QUOTE_LEAD_LENGTH);
  text += QUOTE_LEAD_LENGTH;
#pragma GCC unroll 3
  for (int price = 0; price < 3; ++price) {
    if (tokens.Empty() || (tokens.EndBit() & slashless) == 0) {
      return 0;
    }
    unsigned start = tokens.Start();
    unsigned units = tokens.End() - start;
    if (units > UNITS_ALONE || (line[start] == '0' && units > 1)) {
      return 0;
    }
    tokens.Drop();
    uint32_t cents = 0;
    if (!tokens.Empty() && (tokens.EndBit() & slashless) == 0) {
      unsigned fraction = tokens.Start();
      unsigned slashAt = fraction + LowestBit(firstSlashes >> fraction);
      unsigned numeratorLength = slashAt - fraction;
      unsigned denominatorLength = tokens.End() - slashAt - 1;
      // Both parts have one or two digits.
      if (units > UNITS_WITH_FRACTION || ((numeratorLength - 1) | (denominatorLength - 1)) > 1) {
        return 0;
      }
      int8_t share = FractionCents.of[ValueOfShortDigits(line + fraction, numeratorLength)]
                                     [ValueOfShortDigits(line + slashAt + 1, denominatorLength)];
      if (share < 0) {
        return 0;
      }
      cents = static_cast<uint32_t>(share);
      tokens.Drop();
    }
    WritePrice(text, line + start, units, cents);
    memcpy(text + PRICE_FIELD, PRICE_SEPARATOR, PRICE_SEPARATOR_LENGTH);
    text += PRICE_FIELD + PRICE_SEPARATOR_LENGTH;
  }
  if (!tokens.Empty()) {
    return 0;
  }
  // The line's own ending: a newline, or a CR and a newline.
  text -= PRICE_SEPARATOR_LENGTH;
  text[0] = '\r';
  text += *crLf;
  text[0] = '\n';
  text[1] = '\0';
  *resultLength = static_cast<size_t>(text + 1 - result);
  return newlineAt + 1;
}

}  // namespace

size_t PlainQuotationAt(const char *window, char *result, size_t *resultLength, bool *crLf) {
  if (!MayBePlainQuotation(window)) {
    return 0;
  }
  return ConvertWindow(window, result, resultLength, crLf);
}
