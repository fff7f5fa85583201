// Price text: in the field of QUOTE_FORM ("%10.2f"), rounded on the exact
// binary value with halves going away from zero. The library's formatting
// rounds halves to even (52 1/8 would come out 52.12), so the rounding is
// done here. The common cases are inline, in price.h.
#include "engine_internal.h"

#include <cstring>

// `value`, from 0 to 1e12, rounded to `places` decimals (at most
// MOST_PRICE_PLACES), half away from zero: returns its units and writes the
// digits of its decimals at `decimals`. A double is m * 2^e exactly, with m
// an integer below 2^53, so its units and the rest below them are exact
// integers, and the rest gives one exact digit after another.
static uint64_t RoundToPlaces(double value, int places, char *decimals) {
  memset(decimals, '0', static_cast<size_t>(places));
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (biasedExponent == 0) {
    return 0;  // zero; prices are never subnormal
  }
  uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  int exponent = biasedExponent - 1075;
  if (exponent >= 0) {
    return mantissa << exponent;
  }
  // The smallest price that is not 0, 1/999,999,999, lies above 2^-30: its
  // steps are at least 2^-83, and ten times a rest below them fits 128 bits.
  int shift = -exponent;
  if (shift > 123) {
    return 0;
  }
  __extension__ typedef unsigned __int128 Steps;
  Steps one = Steps{1} << shift;
  uint64_t units = shift >= 64 ? 0 : mantissa >> shift;
  Steps rest = Steps{mantissa} & (one - 1);
  for (int place = 0; place < places; ++place) {
    rest *= 10;
    decimals[place] = static_cast<char>('0' + static_cast<int>(rest >> shift));
    rest &= one - 1;
  }
  if (2 * rest < one) {
    return units;
  }
  for (int place = places; place-- > 0;) {
    if (decimals[place] != '9') {
      ++decimals[place];
      return units;
    }
    decimals[place] = '0';
  }
  return units + 1;
}

// The value in steps of QUOTE_FORM's last decimal, rounded to an integer,
// half away from zero.
static uint64_t RoundToSteps(double value) {
  char decimals[PRICE_DECIMALS];
  uint64_t steps = RoundToPlaces(value, static_cast<int>(PRICE_DECIMALS), decimals);
  for (char decimal : decimals) {
    steps = steps * 10 + static_cast<uint64_t>(decimal - '0');
  }
  return steps;
}

// The units in decimal, then a point and `places` decimals when there are
// any; returns the end.
static char *WriteUnitsAndDecimals(uint64_t units, const char *decimals, int places, char *out) {
  char digits[20];
  int digitCount = 0;
  do {
    digits[digitCount++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  while (digitCount > 0) {
    *out++ = digits[--digitCount];
  }
  if (places > 0) {
    *out++ = '.';
    memcpy(out, decimals, static_cast<size_t>(places));
    out += places;
  }
  return out;
}

// Prices of 10^PRICE_UNITS and more take more than the field.
size_t FormatWideSteps(uint64_t steps, char *text) {
  char decimals[PRICE_DECIMALS];
  uint64_t rest = steps % PRICE_SCALE;
  for (size_t place = PRICE_DECIMALS; place > 0; --place) {
    decimals[place - 1] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  char *out =
      WriteUnitsAndDecimals(steps / PRICE_SCALE, decimals, static_cast<int>(PRICE_DECIMALS), text);
  *out = '\0';
  return static_cast<size_t>(out - text);
}

size_t WritePriceRounded(double price, int places, char *text) {
  char decimals[MOST_PRICE_PLACES];
  uint64_t units = RoundToPlaces(price, places, decimals);
  return static_cast<size_t>(WriteUnitsAndDecimals(units, decimals, places, text) - text);
}

size_t FormatPrice(double price, char *text) {
  return FormatSteps(RoundToSteps(price), text);
}

// The numbers of the price `number` plus `fraction` (null for none); false
// when one reaches 1,000,000,000.
static bool ReadPrice(const char *number, const char *fraction, int32_t &whole, int32_t &numerator,
                      int32_t &denominator) {
  const char *digits = number;
  if (!ReadNumber(digits, whole)) {
    return false;
  }
  numerator = 0;
  denominator = 1;
  if (fraction != nullptr) {
    digits = fraction;
    if (!ReadNumber(digits, numerator)) {
      return false;
    }
    ++digits;  // the slash
    if (!ReadNumber(digits, denominator)) {
      return false;
    }
  }
  return true;
}

size_t MakePrice(const char *number, const char *fraction, char *text) {
  int32_t whole, numerator, denominator;
  if (!ReadPrice(number, fraction, whole, numerator, denominator)) {
    return 0;
  }
  return PriceText(whole, numerator, denominator, text);
}

size_t PriceAtPlaces(const char *number, const char *fraction, int places, char *text) {
  int32_t whole, numerator, denominator;
  if (!ReadPrice(number, fraction, whole, numerator, denominator) || denominator == 0) {
    return 0;
  }
  return WritePriceRounded(PriceSum(whole, numerator, denominator), places, text);
}
