// Prices of quotations: read from their digits, summed as the 16-bit and
// float arithmetic of the quotation format says, and written as "%10.2f"
// with halves rounded away from zero. The common cases are inline: both
// parsers run them for every price.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes `price` as "%10.2f" would, except that a value exactly halfway
// between two hundredths rounds away from zero, and returns its length. For
// values from 0 to 1e12; `text` needs room for 17 characters.
size_t FormatPrice(double price, char *text);
// FormatHundredths for prices of ten million and more.
size_t FormatWideHundredths(uint64_t hundredths, char *text);

// A price below 10,000,000 fills the ten-character field exactly or with
// blanks in front: its digits are written from the right into the blanks.
const uint64_t FIELD_LIMIT = 1000000000;  // in hundredths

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

// FormatPrice for a price already rounded to a whole number of hundredths.
inline size_t FormatHundredths(uint64_t hundredths, char *text) {
  if (hundredths >= FIELD_LIMIT) {
    return FormatWideHundredths(hundredths, text);
  }
  memcpy(text, "          ", 10);
  text[10] = '\0';
  uint32_t units = static_cast<uint32_t>(hundredths) / 100;
  uint32_t cents = static_cast<uint32_t>(hundredths) % 100;
  memcpy(text + 8, DigitPairs + 2 * cents, 2);
  text[7] = '.';
  char *out = text + 7;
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
  return 10;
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

const uint32_t FLOAT_SIGNIFICAND = uint32_t{1} << 24;

// A price whose denominator is a power of two is exact in binary: as long as
// its value counted in steps of 1/denominator needs at most 24 bits, the
// 32-bit float sum is that value exactly, and its hundredths, rounded with
// halves going up, follow in integers. Writes nothing for any other price
// (0 then), the length of the text otherwise.
inline size_t FormatBinaryPrice(int32_t whole, int32_t numerator, int32_t denominator, char *text) {
  uint32_t steps = static_cast<uint32_t>(whole) * static_cast<uint32_t>(denominator) +
                   static_cast<uint32_t>(numerator);
  if ((denominator & (denominator - 1)) != 0 || steps >= FLOAT_SIGNIFICAND) {
    return 0;
  }
  int shift = __builtin_ctz(static_cast<unsigned>(denominator));
  uint64_t hundredths = (uint64_t{100} * steps + static_cast<uint64_t>(denominator / 2)) >> shift;
  return FormatHundredths(hundredths, text);
}

// The "%10.2f" text of whole + numerator / denominator (all below
// NUMBER_LIMIT), written to `text` (17 characters of room). A price whose
// numbers all fit 16 bits is summed as a 32-bit float; a wider one as a
// double. Returns the text's length, or 0 for a denominator of 0, which
// gives the line up.
[[gnu::always_inline]] inline size_t PriceText(int32_t whole, int32_t numerator,
                                               int32_t denominator, char *text) {
  if (denominator == 0) {
    return 0;
  }
  if (whole <= NARROW_LIMIT && numerator <= NARROW_LIMIT && denominator <= NARROW_LIMIT) {
    size_t length = FormatBinaryPrice(whole, numerator, denominator, text);
    if (length != 0) {
      return length;
    }
    int16_t narrowWhole = static_cast<int16_t>(whole);
    int16_t narrowNumerator = static_cast<int16_t>(numerator);
    int16_t narrowDenominator = static_cast<int16_t>(denominator);
    float sum = static_cast<float>(narrowWhole + static_cast<double>(narrowNumerator) / narrowDenominator);
    return FormatPrice(sum, text);
  }
  return FormatPrice(whole + static_cast<double>(numerator) / denominator, text);
}

// PriceText of the price `number` (digits) plus `fraction` (digits, a slash,
// digits; null for none), each ending at its first character that is not a
// digit. Numbers of 1,000,000,000 or more give the line up (0).
size_t MakePrice(const char *number, const char *fraction, char *text);
