// The quotation lines that make up most of a listing, converted in one
// straight pass: a date and volume, perhaps behind a ticker of up to three
// words, then three prices and the newline, blanks or tabs between them. The
// classes of the line's characters are found for 64 of them at once, its
// tokens are found in those bits, and the result is written with
// fixed-size stores: no loop over the characters and few branches that
// depend on them.
//
// Only lines that the parser would convert the same way are taken here;
// anything else, unusual or merely rare, is left to the parser:
//   [gaps] [WORD gaps]x0-3 DATE gaps VOLUME gaps PRICE gaps PRICE gaps PRICE [blanks] newline
// where a gap is blanks and tabs, WORD is letters and ampersands, DATE is
// digits/digits/digits, VOLUME is digit groups joined by single commas (at
// least one comma when a tab stands before it: the DATE and a GROUPNUMBER,
// not a DATENUMBER), and PRICE is a NUMBER of up to seven digits alone, or
// of up to four digits and then, after a gap, a FRACTION of one or two
// digits over one or two that is a power of two, its share under a whole
// one; no tab after the last price's start. The scanner writes the words,
// ampersands and tabs before the date as it reads them, so the parser
// writes such a line as the text up to the end of the volume as it stands,
// then what the scanner copies while the prices are read (each tab, after
// the blanks counted since the one before), "   %s  %s  %s" of the three
// prices, and the newline its tidying puts back after dropping the blanks
// before it.
// The prices are those of its integer path (FormatBinaryPrice in price.h):
// a whole part below 10,000 and a denominator of at most 64 keep the float
// sum exact, and the hundredths of the fraction are FractionCents'. The
// tables and the stores are those of two decimals (ONE_PASS_FORM): under a
// QUOTE_FORM they do not fit every line is left to the parser.
// A line of the shape whose prices run out before the third is no
// quotation: the parser gives it up, so it is written as read, and taken
// here as such.
//
// The classes come from the block's bits (classified_text.cpp), in two
// windows: one at the start of the line, in which the volume ends, and one
// from the end of the volume, in which the line ends; most lines end in the
// first.
#include "engine_internal.h"

#include <cstring>

namespace {

typedef ClassifiedText::Window CharacterBits;

// Characters before a window's reach, a bit each.
const uint64_t IN_REACH = (uint64_t{1} << ClassifiedText::WINDOW_REACH) - 1;
static_assert(PLAIN_HEAD == ClassifiedText::WINDOW_REACH &&
                  PLAIN_TAIL == ClassifiedText::WINDOW_REACH,
              "the limits are the windows' reach");

// The shortest line of the shape, "1/1/1 1 1 1 1", has 13 characters before
// its newline.
const unsigned SHORTEST_LINE = 13;
const uint64_t BEFORE_SHORTEST_END = (uint64_t{1} << SHORTEST_LINE) - 1;

// The stores of WritePrice: a field's units in eight bytes, its point, two
// decimals and separator in the eight of a HundredthsForms entry.
constexpr bool ONE_PASS_FORM = IN_HUNDREDTHS && SEPARATOR_IN_HUNDREDTHS_FORM && PRICE_UNITS <= 8;

// Most tickers have one word.
const unsigned TICKER_WORDS = 3;

// The text up to the volume's end goes over as one block.
const size_t PREFIX_BLOCK = 64;
static_assert(PLAIN_HEAD <= PREFIX_BLOCK, "the block holds the head");

// The bits from `start` up to, not including, `end` (both below 64).
inline uint64_t Span(unsigned start, unsigned end) {
  return (~uint64_t{0} << start) & ~(~uint64_t{0} << end);
}

inline unsigned LowestBit(uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}
inline unsigned HighestBit(uint64_t bits) {
  return 63 - static_cast<unsigned>(__builtin_clzll(bits));
}

// The tokens (runs of characters other than blanks) of a window from the
// first on: where each starts, and the character after it, a bit for each.
// A token that runs to the window's last character ends there.
struct Tokens {
  uint64_t starts;
  uint64_t ends;

  explicit Tokens(uint64_t tokenBits)
      : starts(tokenBits & ~(tokenBits << 1)), ends((tokenBits << 1) & ~tokenBits) {}

  bool Empty() const { return starts == 0; }
  unsigned Start() const { return LowestBit(starts); }
  unsigned End() const { return LowestBit(ends); }
  uint64_t StartBit() const { return starts & (~starts + 1); }
  uint64_t EndBit() const { return ends & (~ends + 1); }
  // The end's bit less the start's sets the bits between: no bit scan.
  uint64_t Bits() const { return EndBit() - StartBit(); }
  // Whether the bit of `row` at the front token's end is set.
  bool AtEnd(uint64_t row) const { return ((row >> End()) & 1) != 0; }
  void Drop() {
    starts &= starts - 1;
    ends &= ends - 1;
  }
};

// Characters whose neighbours on both sides are in `bits`.
inline uint64_t Between(uint64_t bits) {
  return (bits << 1) & (bits >> 1);
}

// ---- Fractions by their text --------------------------------------------
//
// A FRACTION of one or two digits over one or two is at most five
// characters. Its text, the first character in the lowest byte, is the key
// of a table of the hundredths that FractionCents gives it, found by a
// multiplicative hash that no two such fractions share; a key found in its
// slot is the fraction itself, so the slot also tells that the token is
// digits, a slash and digits. Both parts are taken in every way they may be
// written: with one digit or two, a leading zero included.
const unsigned SHORT_FRACTION_TEXT = 5;
const uint64_t FRACTION_KEY = (uint64_t{1} << (8 * SHORT_FRACTION_TEXT)) - 1;
const unsigned FRACTION_SLOT_BITS = 12;
const size_t FRACTION_SLOTS = size_t{1} << FRACTION_SLOT_BITS;

// The text of `number` (below 100) behind `key`'s `length` characters, with
// a leading zero when asked for.
constexpr uint64_t AppendNumber(uint64_t key, unsigned &length, uint32_t number, bool zero) {
  if (number >= 10 || zero) {
    key |= uint64_t{static_cast<unsigned char>('0' + number / 10)} << (8 * length++);
  }
  return key | uint64_t{static_cast<unsigned char>('0' + number % 10)} << (8 * length++);
}

// Calls take(key, cents) for every text of every fraction of the table.
template <class Take>
constexpr void ForEachShortFraction(Take take) {
  for (uint32_t numerator = 0; numerator < 100; ++numerator) {
    for (uint32_t denominator = 1; denominator < 100; ++denominator) {
      int8_t cents = FractionCents.of[numerator][denominator];
      for (int form = 0; cents >= 0 && form < 4; ++form) {
        bool numeratorZero = (form & 1) != 0;
        bool denominatorZero = (form & 2) != 0;
        if ((numeratorZero && numerator >= 10) || (denominatorZero && denominator >= 10)) {
          continue;
        }
        unsigned length = 0;
        uint64_t key = AppendNumber(0, length, numerator, numeratorZero);
        key |= uint64_t{'/'} << (8 * length++);
        key = AppendNumber(key, length, denominator, denominatorZero);
        take(key, static_cast<uint32_t>(cents));
      }
    }
  }
}

constexpr size_t FractionSlot(uint64_t key, uint64_t multiplier) {
  return static_cast<size_t>((key * multiplier) >> (64 - FRACTION_SLOT_BITS));
}

// The first multiplier of a fixed sequence under which no two keys share a
// slot.
constexpr uint64_t FindFractionMultiplier() {
  uint64_t multiplier = 0x9E3779B97F4A7C15u;
  for (;;) {
    uint64_t used[FRACTION_SLOTS / 64] = {};
    bool shared = false;
    ForEachShortFraction([&](uint64_t key, uint32_t) {
      size_t slot = FractionSlot(key, multiplier);
      shared = shared || (used[slot / 64] >> (slot % 64) & 1) != 0;
      used[slot / 64] |= uint64_t{1} << (slot % 64);
    });
    if (!shared) {
      return multiplier;
    }
    multiplier = (multiplier * 6364136223846793005u + 1442695040888963407u) | 1;
  }
}

constexpr uint64_t FRACTION_MULTIPLIER = FindFractionMultiplier();

// A slot: the key, and the hundredths above it; 0 where no key falls.
struct FractionTextTable {
  uint64_t slot[FRACTION_SLOTS];
};

constexpr FractionTextTable MakeFractionTexts() {
  FractionTextTable table{};
  ForEachShortFraction([&](uint64_t key, uint32_t cents) {
    table.slot[FractionSlot(key, FRACTION_MULTIPLIER)] = key | uint64_t{cents} << 40;
  });
  return table;
}

constexpr FractionTextTable FractionTexts = MakeFractionTexts();

// The hundredths of the fraction of `length` characters at `text` (eight
// may be read), or -1 when it is not one of the table's.
// The key's bytes of a text of each length, looked up rather than shifted
// into place: it takes fewer instructions in a loop that is short of
// registers (callgrind, quotation lines: 555 to 524 a line with the other
// shifts the walk no longer makes).
struct FractionKeyMaskTable {
  uint64_t of[SHORT_FRACTION_TEXT + 1];
};

constexpr FractionKeyMaskTable MakeFractionKeyMasks() {
  FractionKeyMaskTable table{};
  for (unsigned length = 1; length <= SHORT_FRACTION_TEXT; ++length) {
    table.of[length] = FRACTION_KEY >> (8 * (SHORT_FRACTION_TEXT - length));
  }
  return table;
}

constexpr FractionKeyMaskTable FractionKeyMasks = MakeFractionKeyMasks();

[[gnu::always_inline]] inline int32_t ShortFractionCents(const char *text, unsigned length) {
  if (length > SHORT_FRACTION_TEXT) {
    return -1;
  }
  uint64_t key = LoadLowFirst(text) & FractionKeyMasks.of[length];
  uint64_t entry = FractionTexts.slot[FractionSlot(key, FRACTION_MULTIPLIER)];
  return (entry & FRACTION_KEY) == key ? static_cast<int32_t>(entry >> 40) : -1;
}

// A whole part alone of up to seven digits fills the field's units as it
// stands; with a fraction of one or two digits over one or two, up to four
// (SHORT_FRACTION_UNITS_DIGITS), whose sum is exact.
const unsigned UNITS_ALONE = PRICE_UNITS;
const unsigned UNITS_WITH_FRACTION = SHORT_FRACTION_UNITS_DIGITS;

// Writes a price's field and the separator behind it at `field`: `units`
// digits right-aligned in its units, then the formed point, hundredths and
// separator. The eight bytes read at the units go over as one block; what
// lands behind the separator is overwritten by what is written next.
[[gnu::always_inline]] inline void WritePrice(char *field, const char *units, unsigned length,
                                              uint32_t cents) {
  BlankFieldUnits(field);
  memcpy(field + PRICE_UNITS - length, units, 8);
  StoreLowFirst(field + PRICE_UNITS, HundredthsForms.of[cents]);
}

// The line's head, in the window `bits` of the word that holds its start,
// at bit `start`: gaps, up to three words, the date and the volume. Returns
// the bit where the volume ends (a gap there), 0 when the head is not of
// the shape. The bits below `start`, of the line before, count as gaps.
inline unsigned HeadEnd(const CharacterBits &bits, unsigned start) {
  // A first look that turns prose and headings away: nothing but gaps,
  // letters, ampersands, digits, slashes and commas before the shortest
  // line's end.
  uint64_t gaps = bits.blank | bits.tab;
  if ((~(gaps | bits.letter | bits.ampersand | bits.digit | bits.slash | bits.comma) &
       (BEFORE_SHORTEST_END << start)) != 0) {
    return 0;
  }
  // A token that runs through the window's reach is cut there; the gap
  // checked behind the volume tells a cut one.
  uint64_t tokenBits = ~gaps & ((IN_REACH >> 1) << start);
  Tokens tokens(tokenBits);
  // The date starts with the line's first digit; the tokens before it are
  // the ticker's words, three at most. A line that starts with its date has
  // none; in any other the words are found without a branch on how many
  // there are, which varies from table to table.
  uint64_t firstStart = tokens.starts & (~tokens.starts + 1);
  if ((firstStart & bits.digit) == 0) {
    uint64_t digits = bits.digit & tokenBits;
    uint64_t firstDigit = digits & (~digits + 1);
    uint64_t beforeDate = firstDigit - 1;
    uint64_t words = tokens.starts & beforeDate;
    for (unsigned word = 0; word < TICKER_WORDS; ++word) {
      words &= words - 1;
    }
    if ((firstDigit & tokens.starts) == 0 || words != 0 ||
        (tokenBits & beforeDate & ~(bits.letter | bits.ampersand)) != 0) {
      return 0;
    }
    tokens.starts &= ~beforeDate;
    tokens.ends &= ~beforeDate;
  }
  // The date: digits and two slashes, each between digits.
  uint64_t date = tokens.Bits();
  uint64_t dateSlashes = bits.slash & date;
  uint64_t secondSlash = dateSlashes & (dateSlashes - 1);
  if ((date & ~(bits.digit | dateSlashes)) != 0 || (dateSlashes & ~Between(bits.digit)) != 0 ||
      secondSlash == 0 || (secondSlash & (secondSlash - 1)) != 0) {
    return 0;
  }
  uint64_t dateEnd = tokens.EndBit();
  tokens.Drop();
  // The volume: digits, and commas each between digits.
  if (tokens.Empty()) {
    return 0;
  }
  uint64_t volume = tokens.Bits();
  uint64_t volumeCommas = bits.comma & volume;
  if ((volume & ~(bits.digit | volumeCommas)) != 0 || (volumeCommas & ~Between(bits.digit)) != 0 ||
      (gaps & tokens.EndBit()) == 0) {
    return 0;
  }
  // A tab between the date and the volume leaves a DATE, which the volume
  // continues into a quotation only when it is a GROUPNUMBER.
  if (volumeCommas == 0 && (bits.tab & ((tokens.starts & (~tokens.starts + 1)) - dateEnd)) != 0) {
    return 0;
  }
  return tokens.End();
}

// The line's prices, in the window from the end of its volume: their
// tokens, and which of them hold no slash.
struct Prices {
  const char *text;  // the character of the window's bit 0
  Tokens tokens;
  uint64_t slashless;  // ends of the tokens without a slash
};

// Writes the field of the price at the front of the tokens, a NUMBER and,
// when the token after it holds a slash, that FRACTION, at `field`, and
// drops its tokens; false when it is not of the shape.
[[gnu::always_inline]] inline bool TakePrice(Prices &prices, char *field) {
  Tokens &tokens = prices.tokens;
  if (tokens.Empty() || !tokens.AtEnd(prices.slashless)) {
    return false;
  }
  unsigned start = tokens.Start();
  unsigned units = tokens.End() - start;
  if (units > UNITS_ALONE || (prices.text[start] == '0' && units > 1)) {
    return false;
  }
  tokens.Drop();
  uint32_t cents = 0;
  if (!tokens.Empty() && !tokens.AtEnd(prices.slashless)) {
    unsigned fraction = tokens.Start();
    int32_t share = ShortFractionCents(prices.text + fraction, tokens.End() - fraction);
    if (units > UNITS_WITH_FRACTION || share < 0) {
      return false;
    }
    cents = static_cast<uint32_t>(share);
    tokens.Drop();
  }
  WritePrice(field, prices.text + start, units, cents);
  return true;
}

}  // namespace

// Converts the line at `at`: its head, then the three prices and the
// line's end in the window from the end of the volume. Both windows are
// read as they lie in the rows, the bits of each character at its place in
// the word (the frame) that holds the window's start: positions are bits
// of the frame, and `frame` is the text of its bit 0.
size_t PlainQuotationAt(const ClassifiedText &classified, size_t at, char *result,
                        size_t *resultLength, bool *crLf) {
  if constexpr (!ONE_PASS_FORM) {
    return 0;
  }
  const char *line = classified.Text() + at;
  unsigned lineStart = classified.WideShift(at);
  CharacterBits bits = classified.AlignedAt(at);
  unsigned volumeEnd = HeadEnd(bits, lineStart);
  if (volumeEnd == 0) {
    return 0;
  }
  unsigned prefix = volumeEnd - lineStart;
  // Anything but gaps, digits and slashes ends the prices: the newline,
  // or a CR and the newline. When the line ends in the first window, its
  // bits from the volume's end on are those of the second.
  const char *frame = line - lineStart;
  unsigned tailStart = volumeEnd;
  uint64_t others = ~(bits.blank | bits.tab | bits.digit | bits.slash) & (IN_REACH << lineStart) &
                    (~uint64_t{0} << volumeEnd);
  if (others == 0) {
    tailStart = classified.WideShift(at + prefix);
    bits = classified.AlignedAt(at + prefix);
    frame = line + prefix - tailStart;
    others = ~(bits.blank | bits.tab | bits.digit | bits.slash) & (IN_REACH << tailStart);
    if (others == 0) {
      return 0;
    }
  }
  unsigned contentEnd = LowestBit(others);
  *crLf = frame[contentEnd] == '\r';
  unsigned newlineAt = contentEnd - tailStart + *crLf;
  if (frame[tailStart + newlineAt] != '\n' || newlineAt + 1 >= PLAIN_TAIL) {
    return 0;
  }
  uint64_t content = Span(tailStart, contentEnd);
  uint64_t slash = bits.slash & content;
  uint64_t tabs = bits.tab & content;
  uint64_t gaps = (bits.blank | tabs) & content;
  uint64_t tokenBits = content & ~gaps;
  Prices prices{frame, Tokens(tokenBits), 0};
  // A bit added at each token's start carries through its characters up to
  // its first slash or, in a token without one, to the character after it.
  // A token with a slash is taken only as a fraction of the table.
  uint64_t carried = (tokenBits & ~slash) + prices.tokens.starts;
  prices.slashless = carried & prices.tokens.ends;

  // The text up to the volume's end, then the quotation, written as its
  // three prices are read. A line turned away on the way leaves the result
  // written over.
  memcpy(result, line, PREFIX_BLOCK);
  char *text = result + prefix;
  // The scanner copies a tab among the prices as it reads it, after the
  // blanks counted since the last one: before the prices, which the
  // quotation writes when it ends. A tab after the last price's start
  // would land after the prices or before them, by how that price ends.
  if (tabs != 0) {
    if (tokenBits == 0 || (tabs >> HighestBit(prices.tokens.starts)) != 0) {
      return 0;
    }
    uint64_t copied = gaps & Span(0, HighestBit(tabs) + 1);
    for (; copied != 0; copied &= copied - 1) {
      *text++ = frame[LowestBit(copied)];
    }
  }
  memcpy(text, QUOTE_LEAD, QUOTE_LEAD_LENGTH);
  text += QUOTE_LEAD_LENGTH;
  const size_t FIELD = PRICE_FIELD + PRICE_SEPARATOR_LENGTH;
  if (!TakePrice(prices, text) || !TakePrice(prices, text + FIELD) ||
      !TakePrice(prices, text + 2 * FIELD) || !prices.tokens.Empty()) {
    // Prices of the shape that run out before the third are no quotation:
    // the parser gives the line up at its end, and it is written as read.
    // Listings carry such lines (a close missing), and the parser costs
    // them about three times what a quotation costs here.
    if (!prices.tokens.Empty()) {
      return 0;
    }
    *resultLength = 0;
    return prefix + newlineAt + 1;
  }
  // The line's own ending: a newline, or a CR and a newline.
  text += 3 * FIELD - PRICE_SEPARATOR_LENGTH;
  text[0] = '\r';
  text += *crLf;
  text[0] = '\n';
  text[1] = '\0';
  *resultLength = static_cast<size_t>(text + 1 - result);
  return prefix + newlineAt + 1;
}
