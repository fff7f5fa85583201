// Prices of quotations, read from their digits, and their text: "%10.2f",
// rounded on the exact binary value with halves going away from zero. The
// library's formatting rounds halves to even (52 1/8 would come out 52.12),
// so the rounding is done here.
#include "engine_internal.h"

#include <cstring>

// The value times 100, rounded to an integer, half away from zero. A double
// is m * 2^e exactly, with m an integer below 2^53, so 100 * m * 2^e can be
// split exactly into its integer part and the fraction that decides.
static uint64_t RoundToHundredths(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (biasedExponent == 0) {
    return 0;  // zero, or too small to reach half a hundredth
  }
  uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  int exponent = biasedExponent - 1075;
  uint64_t scaled = mantissa * 100;  // below 2^60
  if (exponent >= 0) {
    return scaled << exponent;
  }
  int shift = -exponent;
  if (shift > 61) {
    return 0;  // scaled is below 2^60, less than half of 2^shift
  }
  uint64_t whole = scaled >> shift;
  uint64_t dropped = scaled & ((uint64_t{1} << shift) - 1);
  uint64_t half = uint64_t{1} << (shift - 1);
  return dropped >= half ? whole + 1 : whole;
}

// A price below 10,000,000 fills the ten-character field exactly or with
// blanks in front: its digits are written from the right into the blanks.
const uint64_t FIELD_LIMIT = 1000000000;  // in hundredths

// The two digits of every number from 0 to 99, ten numbers a row.
static const char DigitPairs[] =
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

size_t FormatHundredths(uint64_t hundredths, char *text) {
  if (hundredths < FIELD_LIMIT) {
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

  uint64_t units = hundredths / 100;
  unsigned cents = static_cast<unsigned>(hundredths % 100);
  char digits[20];
  int digitCount = 0;
  do {
    digits[digitCount++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);

  char *out = text;
  while (digitCount > 0) {
    *out++ = digits[--digitCount];
  }
  *out++ = '.';
  *out++ = static_cast<char>('0' + cents / 10);
  *out++ = static_cast<char>('0' + cents % 10);
  *out = '\0';
  return static_cast<size_t>(out - text);
}

size_t FormatPrice(double price, char *text) {
  return FormatHundredths(RoundToHundredths(price), text);
}

// ---- Prices of quotations -------------------------------------------------

const int32_t NARROW_LIMIT = 32767;
const int32_t NUMBER_LIMIT = 1000000000;

// Reads the decimal digits at `text` into `number`; false when the number is
// 1,000,000,000 or more.
static bool ReadNumber(const char *&text, int32_t &number) {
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

const uint32_t FLOAT_SIGNIFICAND = uint32_t{1} << 24;

// A price whose denominator is a power of two is exact in binary: as long as
// its value counted in steps of 1/denominator needs at most 24 bits, the
// 32-bit float sum is that value exactly, and its hundredths, rounded with
// halves going up, follow in integers. Writes nothing for
// any other price (0 then), the length of the text otherwise.
static size_t FormatBinaryPrice(int32_t whole, int32_t numerator, int32_t denominator, char *text) {
  uint32_t steps = static_cast<uint32_t>(whole) * static_cast<uint32_t>(denominator) +
                   static_cast<uint32_t>(numerator);
  if ((denominator & (denominator - 1)) != 0 || steps >= FLOAT_SIGNIFICAND) {
    return 0;
  }
  int shift = __builtin_ctz(static_cast<unsigned>(denominator));
  uint64_t hundredths = (uint64_t{100} * steps + static_cast<uint64_t>(denominator / 2)) >> shift;
  return FormatHundredths(hundredths, text);
}

// The decimal text of a price, the number and the fraction read from their
// digits (each ends at its first character that is not a digit). A price
// whose numbers all fit 16 bits is summed as a 32-bit float; a wider one as a
// double. Numbers of 1,000,000,000 or more, or a denominator of 0, give the
// line up.
size_t MakePrice(const char *number, const char *fraction, char *text) {
  const char *digits = number;
  int32_t whole;
  if (!ReadNumber(digits, whole)) {
    return 0;
  }
  int32_t numerator = 0;
  int32_t denominator = 1;
  if (fraction != nullptr) {
    digits = fraction;
    if (!ReadNumber(digits, numerator)) {
      return 0;
    }
    ++digits;  // the slash
    if (!ReadNumber(digits, denominator) || denominator == 0) {
      return 0;
    }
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
