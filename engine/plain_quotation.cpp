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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One bit for each of the first 64 characters, bit i for character i.
struct CharacterBits {
  uint64_t blank = 0;
  uint64_t digit = 0;
  uint64_t slash = 0;
  uint64_t comma = 0;
  uint64_t newline = 0;
};

const int CHUNK = 16;
const int CHUNKS = 4;

#if defined(__SSE2__)

inline uint64_t BitsOf(__m128i matches, int chunk) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(matches)))
         << (CHUNK * chunk);
}

// Adds the bits of the characters of one chunk of sixteen.
[[gnu::always_inline]] inline void ClassifyChunk(const char *window, int chunk,
                                                 CharacterBits &bits) {
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + CHUNK * chunk));
  // A digit is at most 9 above '0' counted without sign.
  __m128i fromZero = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
  bits.blank |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), chunk);
  bits.digit |= BitsOf(isDigit, chunk);
  bits.slash |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8('/')), chunk);
  bits.comma |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8(',')), chunk);
  bits.newline |= BitsOf(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')), chunk);
}

#else

void ClassifyChunk(const char *window, int chunk, CharacterBits &bits) {
  for (int i = CHUNK * chunk; i < CHUNK * (chunk + 1); ++i) {
    unsigned char c = static_cast<unsigned char>(window[i]);
    uint64_t bit = uint64_t{1} << i;
    bits.blank |= c == ' ' ? bit : 0;
    bits.digit |= static_cast<unsigned>(c - '0') < 10u ? bit : 0;
    bits.slash |= c == '/' ? bit : 0;
    bits.comma |= c == ',' ? bit : 0;
    bits.newline |= c == '\n' ? bit : 0;
  }
}

#endif

// What the first chunk of such a line must be, so that prose and headings
// are turned away before the rest is classified: no newline before the
// 14th character ("1/1/1 1 1 1 1" is the shortest), and before the newline
// no other characters than blanks, digits, slashes and commas outside one
// run, the ticker symbol.
const uint64_t SHORTEST_LINE = 0x1FFF;

inline bool MayBePlainQuotation(const CharacterBits &bits) {
  const uint64_t chunk = (uint64_t{1} << CHUNK) - 1;
  uint64_t newline = bits.newline & chunk;
  if ((newline & SHORTEST_LINE) != 0) {
    return 0;
  }
  uint64_t beforeNewline = newline != 0 ? (newline & (~newline + 1)) - 1 : chunk;
  uint64_t others = ~(bits.blank | bits.digit | bits.slash | bits.comma) & beforeNewline;
  // Adding its lowest bit to a single run carries through all of it.
  return (others & (others + (others & (~others + 1)))) == 0;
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

inline uint32_t DigitValue(char c) { return static_cast<uint32_t>(c - '0'); }

// One or two digits; the character after a single one is read and not used.
inline uint32_t ValueOfShortPart(const char *digits, unsigned length) {
  uint32_t first = DigitValue(digits[0]);
  uint32_t pair = first * 10 + DigitValue(digits[1]);
  return length == 2 ? pair : first;
}

const unsigned FIELD_UNITS = 7;          // "%10.2f": units, the point, two hundredths
const unsigned PRICE_TEXT = FIELD_UNITS + 3;
const unsigned UNITS_ALONE = 7;          // digits of a whole part without a fraction
const unsigned UNITS_WITH_FRACTION = 3;  // and with one
const unsigned SEPARATOR = 2;            // blanks between prices
const unsigned QUOTE_LEAD = 3;           // blanks before the first

// Writes a price's ten characters at `text`: `units` digits right-aligned
// in seven places, the point and the hundredths. The eight bytes read at
// the units go over as one block; what lands behind the hundredths is
// overwritten by what is written next.
inline void WritePrice(char *text, const char *units, unsigned length, uint32_t cents) {
  memcpy(text, "        ", 8);
  memcpy(text + FIELD_UNITS - length, units, 8);
  text[FIELD_UNITS] = '.';
  memcpy(text + FIELD_UNITS + 1, DigitPairs + 2 * cents, 2);
}

struct Price {
  const char *units;
  unsigned length;
  uint32_t cents;
};

// The line at `line`, its first chunk classified in `bits`: the rest is
// classified and the line converted. Kept out of line, so that the first
// look at prose and headings stays small where it is made.
[[gnu::noinline]] size_t ConvertWindow(const char *line, CharacterBits bits, char *result,
                                       size_t *resultLength, bool *crLf) {
  for (int chunk = 1; chunk < CHUNKS; ++chunk) {
    ClassifyChunk(line, chunk, bits);
  }
  // The line ends at its first newline, within the first 64 characters; a
  // CR before it ends the line with it.
  if (bits.newline == 0) {
    return 0;
  }
  unsigned newlineAt = LowestBit(bits.newline);
  if (newlineAt + 1 >= PLAIN_LINE_LIMIT) {
    return 0;
  }
  *crLf = line[newlineAt - 1] == '\r';
  unsigned contentLength = newlineAt - *crLf;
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

  // Anything but blanks, digits, slashes and commas is a ticker symbol of
  // letters: the first token, all of it.
  uint64_t others = tokenBits & ~(digit | slash | comma);
  if (others != 0) {
    unsigned start = tokens.Start();
    unsigned end = tokens.End();
    if (others != Span(start, end)) {
      return 0;
    }
    for (unsigned i = start; i < end; ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (static_cast<unsigned>((c | 0x20) - 'a') >= 26u) {
        return 0;
      }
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

  // Three prices: a NUMBER and, when the token after it holds a slash, that
  // FRACTION.
  Price prices[3];
  for (Price &price : prices) {
    if (tokens.Empty() || (tokens.EndBit() & slashless) == 0) {
      return 0;
    }
    unsigned start = tokens.Start();
    unsigned units = tokens.End() - start;
    if (units > UNITS_ALONE || (line[start] == '0' && units > 1)) {
      return 0;
    }
    tokens.Drop();
    price.units = line + start;
    price.length = units;
    price.cents = 0;
    if (tokens.Empty() || (tokens.EndBit() & slashless) != 0) {
      continue;
    }
    unsigned fraction = tokens.Start();
    unsigned slashAt = fraction + LowestBit(firstSlashes >> fraction);
    unsigned numeratorLength = slashAt - fraction;
    unsigned denominatorLength = tokens.End() - slashAt - 1;
    if (units > UNITS_WITH_FRACTION || numeratorLength > 2 || denominatorLength > 2) {
      return 0;
    }
    uint32_t numerator = ValueOfShortPart(line + fraction, numeratorLength);
    uint32_t denominator = ValueOfShortPart(line + slashAt + 1, denominatorLength);
    if (denominator == 0 || (denominator & (denominator - 1)) != 0) {
      return 0;
    }
    uint32_t cents = (100 * numerator + denominator / 2) >> __builtin_ctz(denominator);
    if (cents >= 100) {
      return 0;
    }
    price.cents = cents;
    tokens.Drop();
  }
  if (!tokens.Empty()) {
    return 0;
  }

  // The text up to the volume's end, then the quotation and the newline.
  memcpy(result, line, 64);
  char *text = result + prefix;
  memcpy(text, "   ", QUOTE_LEAD);
  text += QUOTE_LEAD;
  for (const Price &price : prices) {
    WritePrice(text, price.units, price.length, price.cents);
    memcpy(text + PRICE_TEXT, "  ", SEPARATOR);
    text += PRICE_TEXT + SEPARATOR;
  }
  text -= SEPARATOR;
  memcpy(text, *crLf ? "\r\n" : "\n", 3);
  *resultLength = static_cast<size_t>(text + 1 + *crLf - result);
  return newlineAt + 1;
}

}  // namespace

size_t PlainQuotationAt(const char *window, char *result, size_t *resultLength, bool *crLf) {
  CharacterBits bits;
  ClassifyChunk(window, 0, bits);
  if (!MayBePlainQuotation(bits)) {
    return 0;
  }
  return ConvertWindow(window, bits, result, resultLength, crLf);
}
