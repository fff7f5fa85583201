// Price text: "%10.2f", rounded on the exact binary value with halves going
// away from zero. The library's formatting rounds halves to even (52 1/8
// would come out 52.12), so the rounding is done here. The common cases are
// inline, in price.h.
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

// Prices of ten million and more take more than the field.
size_t FormatWideHundredths(uint64_t hundredths, char *text) {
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
    if (!ReadNumber(digits, denominator)) {
      return 0;
    }
  }
  return PriceText(whole, numerator, denominator, text);
}
