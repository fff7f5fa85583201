// Prices of quotations: read from their digits, summed as the 16-bit and
// float arithmetic of the quotation format says, and written as "%10.2f"
// with halves rounded away from zero; and the layout of a quotation's text.
// Every form of the engine takes these rules from here. The common cases are
// inline: every form runs them for every price.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Layout ----------------------------------------------------------------

// "%10.2f": a price fills a field of ten characters, right-aligned, blanks in
// front: seven places for the units, the point and two decimals. A wider
// price takes more than the field.
const size_t PRICE_UNITS = 7;
const size_t PRICE_FIELD = PRICE_UNITS + 3;
// "   %s  %s  %s": three blanks before the first price, two between prices.
inline constexpr char QUOTE_LEAD[] = "   ";
inline constexpr char PRICE_SEPARATOR[] = "  ";
const size_t QUOTE_LEAD_LENGTH = sizeof QUOTE_LEAD - 1;
const size_t PRICE_SEPARATOR_LENGTH = sizeof PRICE_SEPARATOR - 1;
// A quotation's text when no price is wider than its field: 37 characters.
const size_t QUOTE_TEXT = QUOTE_LEAD_LENGTH + 3 * PRICE_FIELD + 2 * PRICE_SEPARATOR_LENGTH;

// The two digits of every number from 0 to 99, ten numbers a row.
inline constexpr char DigitPairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

// Blanks the units of the field at `field` and the point's place after them.
inline void BlankFieldUnits(char *field) {
  memset(field, ' ', PRICE_UNITS + 1);
}

// Writes the point and the two decimals `cents` behind the field's units.
inline void WriteFieldHundredths(char *field, uint32_t cents) {
  field[PRICE_UNITS] = '.';
  memcpy(field + PRICE_UNITS + 1, DigitPairs + 2 * cents, 2);
}

// What follows a field's units when another price comes after it, for each
// number of hundredths: the point, the two decimals and the separator, and
// blanks up to eight bytes, the first character in the lowest byte. The
// eight go over as one store; the blanks behind the separator fall where
// the next field's blanks go.
struct HundredthsFormTable {
  uint64_t of[100];
};

constexpr HundredthsFormTable MakeHundredthsForms() {
  HundredthsFormTable table{};
  for (uint32_t cents = 0; cents < 100; ++cents) {
    char form[8] = {'.', DigitPairs[2 * cents], DigitPairs[2 * cents + 1], ' ', ' ', ' ', ' ', ' '};
    for (size_t i = 0; i < PRICE_SEPARATOR_LENGTH; ++i) {
      form[3 + i] = PRICE_SEPARATOR[i];
    }
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
      bits = bits << 8 | static_cast<unsigned char>(form[i]);
    }
    table.of[cents] = bits;
  }
  return table;
}

inline constexpr HundredthsFormTable HundredthsForms = MakeHundredthsForms();
const size_t HUNDREDTHS_FORM = 8;
static_assert(3 + PRICE_SEPARATOR_LENGTH <= HUNDREDTHS_FORM, "the form holds the separator");

// ---- Arithmetic ------------------------------------------------------------

// Writes `price` as "%10.2f" would, except that a value exactly halfway
// between two hundredths rounds away from zero, and returns its length. For
// values from 0 to 1e12; `text` needs room for 17 characters.
size_t FormatPrice(double price, char *text);
// `price` rounded to `places` decimals (up to MOST_PRICE_PLACES) by the rule
// of FormatPrice, written without a field: its units, and a point and the
// decimals when `places` is not 0. Returns the length; `text` needs room for
// 13 characters and the decimals.
size_t WritePriceRounded(double price, int places, char *text);
// FormatHundredths for prices of ten million and more.
size_t FormatWideHundredths(uint64_t hundredths, char *text);

// A price below 10,000,000, seven places of units, fills the ten-character
// field exactly or with blanks in front: its digits are written from the
// right into the blanks.
const uint64_t FIELD_LIMIT = 1000000000;  // in hundredths

// FormatPrice for a price already rounded to a whole number of hundredths.
inline size_t FormatHundredths(uint64_t hundredths, char *text) {
  if (hundredths >= FIELD_LIMIT) {
    return FormatWideHundredths(hundredths, text);
  }
  uint32_t units = static_cast<uint32_t>(hundredths) / 100;
  uint32_t cents = static_cast<uint32_t>(hundredths) % 100;
  BlankFieldUnits(text);
  WriteFieldHundredths(text, cents);
  text[PRICE_FIELD] = '\0';
  char *out = text + PRICE_UNITS;
  while (units >= 100) {
    out -= 2;
    memcpy(out, DigitPairs + 2 * (units % 100), 2);
    units /= 100;
  }
  if (units >= 10) {
    memcpy(out - 2, DigitPairs + 2 * units, 2);
  } else {
    out[-1] = static_cast<char>('0' + units);
  }
  return PRICE_FIELD;
}

const int32_t NARROW_LIMIT = 32767;
const int32_t NUMBER_LIMIT = 1000000000;

// Reads the decimal digits at `text` into `number`; false when the number is
// 1,000,000,000 or more.
inline bool ReadNumber(const char *&text, int32_t &number) {
  int64_t value = 0;
  for (unsigned digit; (digit = static_cast<unsigned char>(*text) - unsigned{'0'}) < 10; ++text) {
    value = value * 10 + digit;
    if (value >= NUMBER_LIMIT) {
      return false;
    }
  }
  number = static_cast<int32_t>(value);
  return true;
}

// Nine digits stay below NUMBER_LIMIT whatever they are.
const size_t SAFE_DIGITS = 9;

inline uint32_t DigitAt(const char *digits, size_t i) {
  return static_cast<uint32_t>(digits[i] - '0');
}

// The value of `length` digits, at most SAFE_DIGITS of them. Prices have
// one to three digits in the whole part and one or two in each part of the
// fraction; those are read without a loop.
inline int32_t ValueOfDigits(const char *digits, size_t length) {
  switch (length) {
    case 1:
      return static_cast<int32_t>(DigitAt(digits, 0));
    case 2:
      return static_cast<int32_t>(DigitAt(digits, 0) * 10 + DigitAt(digits, 1));
    case 3:
      return static_cast<int32_t>(DigitAt(digits, 0) * 100 + DigitAt(digits, 1) * 10 +
                                  DigitAt(digits, 2));
    default: {
      uint32_t value = 0;
      for (size_t i = 0; i < length; ++i) {
        value = value * 10 + DigitAt(digits, i);
      }
      return static_cast<int32_t>(value);
    }
  }
}

// The value of one or two digits, all that nearly every part of a listing's
// fractions holds, read without a branch on how many there are, which a mix
// of the two would mispredict: the character after a single digit ends its
// run and is always there to be read, and is not used.
inline uint32_t ValueOfShortDigits(const char *digits, size_t length) {
  uint32_t first = DigitAt(digits, 0);
  uint32_t pair = first * 10 + DigitAt(digits, 1);
  return length == 2 ? pair : first;
}

const uint32_t FLOAT_SIGNIFICAND = uint32_t{1} << 24;

constexpr bool IsPowerOfTwo(uint32_t number) {
  return number != 0 && (number & (number - 1)) == 0;
}

// The hundredths of `steps` steps of 1/denominator, a power of two: the
// exact value times 100, rounded with halves going up, which for these
// values, none below zero, is away from zero.
template <class Unsigned>
constexpr Unsigned BinaryHundredths(Unsigned steps, Unsigned denominator) {
  return (Unsigned{100} * steps + denominator / 2) >>
         __builtin_ctz(static_cast<unsigned>(denominator));
}

// A price whose denominator is a power of two is exact in binary: as long as
// its value counted in steps of 1/denominator needs at most 24 bits, the
// 32-bit float sum is that value exactly, and its hundredths follow in
// integers. Writes nothing for any other price (0 then), the length of the
// text otherwise.
inline size_t FormatBinaryPrice(int32_t whole, int32_t numerator, int32_t denominator, char *text) {
  uint32_t steps = static_cast<uint32_t>(whole) * static_cast<uint32_t>(denominator) +
                   static_cast<uint32_t>(numerator);
  if (!IsPowerOfTwo(static_cast<uint32_t>(denominator)) || steps >= FLOAT_SIGNIFICAND) {
    return 0;
  }
  return FormatHundredths(BinaryHundredths<uint64_t>(steps, static_cast<uint64_t>(denominator)),
                          text);
}

// A whole part of up to three digits and a power-of-two denominator of up
// to four digits (8192 at most) with a numerator of up to four stay below
// 24 bits of steps: such prices are always exact, and the forms that take
// only them need not count the steps.
const size_t EXACT_UNITS_DIGITS = 3;
const size_t EXACT_FRACTION_DIGITS = 4;
static_assert(999 * 8192 + 9999 < FLOAT_SIGNIFICAND, "prices of those digits are exact");
// So are a whole part of up to four digits, within 16 bits, and a fraction
// of one or two digits over one or two (a power of two of 64 at most).
const size_t SHORT_FRACTION_UNITS_DIGITS = 4;
static_assert(9999 <= NARROW_LIMIT && 9999 * 64 + 99 < FLOAT_SIGNIFICAND,
              "prices of those digits are exact");

// The hundredths that a fraction of one or two digits over one or two adds
// on the integer path: for a denominator that is a power of two and a share
// under a whole one, BinaryHundredths of the numerator; -1 for every other
// fraction.
struct FractionCentsTable {
  int8_t of[100][100];  // [numerator][denominator]
};

constexpr FractionCentsTable MakeFractionCents() {
  FractionCentsTable table{};
  for (uint32_t numerator = 0; numerator < 100; ++numerator) {
    for (uint32_t denominator = 0; denominator < 100; ++denominator) {
      table.of[numerator][denominator] = -1;
      if (IsPowerOfTwo(denominator)) {
        uint32_t cents = BinaryHundredths(numerator, denominator);
        if (cents < 100) {
          table.of[numerator][denominator] = static_cast<int8_t>(cents);
        }
      }
    }
  }
  return table;
}

inline constexpr FractionCentsTable FractionCents = MakeFractionCents();

inline bool IsNarrowPrice(int32_t whole, int32_t numerator, int32_t denominator) {
  return whole <= NARROW_LIMIT && numerator <= NARROW_LIMIT && denominator <= NARROW_LIMIT;
}

// The value a price's text is rounded from: whole + numerator / denominator
// (all below NUMBER_LIMIT, the denominator not 0) summed as a 32-bit float
// when the numbers all fit 16 bits, as a double when one is wider.
inline double PriceSum(int32_t whole, int32_t numerator, int32_t denominator) {
  if (IsNarrowPrice(whole, numerator, denominator)) {
    int16_t narrowWhole = static_cast<int16_t>(whole);
    int16_t narrowNumerator = static_cast<int16_t>(numerator);
    int16_t narrowDenominator = static_cast<int16_t>(denominator);
    return static_cast<float>(narrowWhole +
                              static_cast<double>(narrowNumerator) / narrowDenominator);
  }
  return whole + static_cast<double>(numerator) / denominator;
}

// The "%10.2f" text of PriceSum, written to `text` (17 characters of room).
// Returns the text's length, or 0 for a denominator of 0, which gives the
// line up.
[[gnu::always_inline]] inline size_t PriceText(int32_t whole, int32_t numerator,
                                               int32_t denominator, char *text) {
  if (denominator == 0) {
    return 0;
  }
  if (IsNarrowPrice(whole, numerator, denominator)) {
    size_t length = FormatBinaryPrice(whole, numerator, denominator, text);
    if (length != 0) {
      return length;
    }
  }
  return FormatPrice(PriceSum(whole, numerator, denominator), text);
}

// PriceText of the price `number` (digits) plus `fraction` (digits, a slash,
// digits; null for none), each ending at its first character that is not a
// digit. Numbers of 1,000,000,000 or more give the line up (0).
size_t MakePrice(const char *number, const char *fraction, char *text);
