// Price text: "%10.2f", rounded on the exact binary value with halves going
// away from zero. The library's formatting rounds halves to even (52 1/8
// would come out 52.12), so the rounding is done here.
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

void FormatHundredths(uint64_t hundredths, char *text) {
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
    return;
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
}

void FormatPrice(double price, char *text) {
  FormatHundredths(RoundToHundredths(price), text);
}
