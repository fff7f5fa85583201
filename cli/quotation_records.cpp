// Records of quotations: each price's value worked out in integers from its
// digits, so that it is exact, and the rows written as CSV or JSON Lines.
#include "quotation_records.h"

#include <cstdio>
#include <cstring>

constexpr const char *const RecordFields[] = {"line",   "label", "date", "iso_date",
                                              "volume", "high",  "low",  "close"};

namespace {

// The value of digits; the engine gives a line up when a number of its
// prices reaches 1,000,000,000, so every part is below that.
uint64_t ValueOf(const char *digits, size_t length) {
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i)
    value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
  return value;
}

uint64_t CommonDivisor(uint64_t a, uint64_t b) {
  while (b != 0) {
    uint64_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// Whether n/d ends as a decimal: d over their common divisor has no prime
// but 2 and 5.
bool EndsAsDecimal(uint64_t numerator, uint64_t denominator) {
  uint64_t d = denominator / CommonDivisor(numerator, denominator);
  while (d % 2 == 0)
    d /= 2;
  while (d % 5 == 0)
    d /= 5;
  return d == 1;
}

// Adds one to the last digit of the number from `text` to `end` (digits
// and at most one point), carrying to the left; returns its new end.
char *AddOneUlp(char *text, char *end) {
  for (char *digit = end; digit-- > text;) {
    if (*digit == '.')
      continue;
    if (*digit != '9') {
      ++*digit;
      return end;
    }
    *digit = '0';
  }
  memmove(text + 1, text, static_cast<size_t>(end - text));
  *text = '1';
  return end + 1;
}

// Writes `value` in decimal at `out`; returns the end.
char *WriteNumber(char *out, uint64_t value) {
  char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0)
    *out++ = digits[--count];
  return out;
}

}  // namespace

namespace {

// The digits of `rest` / `denominator` (rest below it) from `out` on: all of
// them when `places` is negative (the decimal ends), else `places` of them
// rounded half away from zero; the units written before `out` take the
// carry. Division is the shift for a power of two, the common denominator.
template <class Divide>
char *WriteFractionDigits(char *units, char *out, uint64_t rest, uint64_t denominator, int places,
                          Divide divide) {
  if (places < 0) {
    if (rest != 0)
      *out++ = '.';
    while (rest != 0) {
      rest *= 10;
      *out++ = static_cast<char>('0' + divide(rest));
      rest -= divide(rest) * denominator;
    }
    return out;
  }
  if (places > 0)
    *out++ = '.';
  for (int place = 0; place < places; ++place) {
    rest *= 10;
    *out++ = static_cast<char>('0' + divide(rest));
    rest -= divide(rest) * denominator;
  }
  // What is left decides: half a unit of the last place or more goes up.
  return 2 * rest >= denominator ? AddOneUlp(units, out) : out;
}

// The exact decimals of every share n/d under a whole one over a power of
// two d up to 64, the fractions of nearly every listing: the point and up
// to six digits, the first character in the lowest byte, and their count.
const unsigned SHORT_SHIFTS = 7;  // 1 to 64
struct ShareDecimalsTable {
  uint64_t text[SHORT_SHIFTS][64];
  uint8_t length[SHORT_SHIFTS][64];
};

constexpr ShareDecimalsTable MakeShareDecimals() {
  ShareDecimalsTable table{};
  for (unsigned shift = 0; shift < SHORT_SHIFTS; ++shift) {
    uint64_t denominator = uint64_t{1} << shift;
    for (uint64_t numerator = 0; numerator < denominator; ++numerator) {
      char text[8] = {};
      size_t length = 0;
      uint64_t rest = numerator;
      if (rest != 0)
        text[length++] = '.';
      while (rest != 0) {
        rest *= 10;
        text[length++] = static_cast<char>('0' + (rest >> shift));
        rest &= denominator - 1;
      }
      uint64_t bits = 0;
      for (int i = 7; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(text[i]);
      table.text[shift][numerator] = bits;
      table.length[shift][numerator] = static_cast<uint8_t>(length);
    }
  }
  return table;
}

constexpr ShareDecimalsTable ShareDecimals = MakeShareDecimals();

// ---- The same decimals by the fraction's text -------------------------------
//
// A share of the one-pass path's shapes, n/d with d a power of two up to 64
// and n under it, each part of one digit or two (a leading zero included),
// is at most five characters. Its text, the first character in the lowest
// byte, is the key of a table of its decimals, found by a multiplicative
// hash that no two such shares share: one load for a price, where reading
// its digits makes a chain of steps the next field waits for. Slot 0 is the
// key 0's, a price without a fraction, whose decimals are none.
const unsigned SHARE_SLOT_BITS = 11;
const size_t SHARE_SLOTS = size_t{1} << SHARE_SLOT_BITS;
const size_t SHARE_TEXT_LIMIT = 5;

// The text of `number` (below 100) behind `key`'s `length` characters, with
// a leading zero when asked for.
constexpr uint64_t AppendDigits(uint64_t key, unsigned &length, uint64_t number, bool zero) {
  if (number >= 10 || zero)
    key |= static_cast<uint64_t>('0' + number / 10) << (8 * length++);
  return key | static_cast<uint64_t>('0' + number % 10) << (8 * length++);
}

// Calls take(key, shift, numerator) for every text of every such share.
template <class Take>
constexpr void ForEachShareText(Take take) {
  for (unsigned shift = 0; shift < SHORT_SHIFTS; ++shift) {
    uint64_t denominator = uint64_t{1} << shift;
    for (uint64_t numerator = 0; numerator < denominator; ++numerator) {
      for (int form = 0; form < 4; ++form) {
        bool numeratorZero = (form & 1) != 0;
        bool denominatorZero = (form & 2) != 0;
        if ((numeratorZero && numerator >= 10) || (denominatorZero && denominator >= 10))
          continue;
        unsigned length = 0;
        uint64_t key = AppendDigits(0, length, numerator, numeratorZero);
        key |= uint64_t{'/'} << (8 * length++);
        take(AppendDigits(key, length, denominator, denominatorZero), shift, numerator);
      }
    }
  }
}

constexpr size_t ShareSlot(uint64_t key, uint64_t multiplier) {
  return static_cast<size_t>((key * multiplier) >> (64 - SHARE_SLOT_BITS));
}

// The first multiplier of a fixed sequence under which no two texts share
// a slot and none takes slot 0.
constexpr uint64_t FindShareMultiplier() {
  uint64_t multiplier = 0x9E3779B97F4A7C15u;
  for (;;) {
    uint64_t used[SHARE_SLOTS / 64] = {1};
    bool shared = false;
    ForEachShareText([&](uint64_t key, unsigned, uint64_t) {
      size_t slot = ShareSlot(key, multiplier);
      shared = shared || (used[slot / 64] >> (slot % 64) & 1) != 0;
      used[slot / 64] |= uint64_t{1} << (slot % 64);
    });
    if (!shared)
      return multiplier;
    multiplier = (multiplier * 6364136223846793005u + 1442695040888963407u) | 1;
  }
}

constexpr uint64_t SHARE_MULTIPLIER = FindShareMultiplier();

// A slot: the key, and the decimals with their count in the highest byte
// (a point and six digits at most leave it free).
const unsigned LENGTH_SHIFT = 56;
struct ShareTextTable {
  uint64_t key[SHARE_SLOTS];
  uint64_t decimals[SHARE_SLOTS];
};

constexpr ShareTextTable MakeShareTexts() {
  ShareTextTable table{};
  ForEachShareText([&](uint64_t key, unsigned shift, uint64_t numerator) {
    size_t slot = ShareSlot(key, SHARE_MULTIPLIER);
    table.key[slot] = key;
    table.decimals[slot] = ShareDecimals.text[shift][numerator] |
                           uint64_t{ShareDecimals.length[shift][numerator]} << LENGTH_SHIFT;
  });
  return table;
}

constexpr ShareTextTable ShareTexts = MakeShareTexts();

}  // namespace

namespace {

// The units as written, but for their leading zeros; returns the end.
char *WriteUnits(char *out, const char *whole, size_t wholeLength) {
  while (wholeLength > 1 && *whole == '0') {
    ++whole;
    --wholeLength;
  }
  memcpy(out, whole, wholeLength);
  return out + wholeLength;
}

}  // namespace

size_t WritePriceValue(char *out, const char *whole, size_t wholeLength, const char *fraction,
                       size_t fractionLength, int decimals) {
  if (decimals != RecordSettings::EXACT_PRICES) {
    // As the text output rounds, at `decimals` places.
    return PriceAtPlaces(whole, fractionLength > 0 ? fraction : nullptr, decimals, out);
  }
  if (fractionLength == 0)
    return static_cast<size_t>(WriteUnits(out, whole, wholeLength) - out);
  const char *slash = fraction;
  while (*slash != '/')
    ++slash;
  uint64_t numerator = ValueOf(fraction, static_cast<size_t>(slash - fraction));
  uint64_t denominator =
      ValueOf(slash + 1, static_cast<size_t>(fraction + fractionLength - slash - 1));
  char *end;
  if ((denominator & (denominator - 1)) == 0 && numerator < denominator) {
    // Over a power of two every fraction ends; a share under a whole one
    // leaves the units as written.
    unsigned shift = static_cast<unsigned>(__builtin_ctzll(denominator));
    end = WriteUnits(out, whole, wholeLength);
    if (shift < SHORT_SHIFTS) {
      StoreLowFirst(end, ShareDecimals.text[shift][numerator]);
      return static_cast<size_t>(end - out) + ShareDecimals.length[shift][numerator];
    }
    end = WriteFractionDigits(out, end, numerator, denominator, -1,
                              [shift](uint64_t value) { return value >> shift; });
    return static_cast<size_t>(end - out);
  }
  // Below 10^18 + 10^9: no part reaches 10^9.
  uint64_t steps = ValueOf(whole, wholeLength) * denominator + numerator;
  end = WriteNumber(out, steps / denominator);
  uint64_t rest = steps % denominator;
  int places = EndsAsDecimal(rest, denominator) ? -1 : EXACT_PLACES_LIMIT;
  end = WriteFractionDigits(out, end, rest, denominator, places,
                            [denominator](uint64_t value) { return value / denominator; });
  return static_cast<size_t>(end - out);
}

std::string PriceValue(const char *whole, size_t wholeLength, const char *fraction,
                       size_t fractionLength, int decimals) {
  char text[PRICE_VALUE_ROOM];
  return std::string(text,
                     WritePriceValue(text, whole, wholeLength, fraction, fractionLength, decimals));
}

namespace {

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The days a month may have, January first; February's 29th is a day only
// in a leap year.
const int MostDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int DigitValue(char digit) {
  return digit - '0';
}

// The value of a group of one or two digits, a character of which follows
// a single one. Worked out without a branch: one digit or two come mixed in
// a listing's dates, and a branch on it is mispredicted often.
int GroupValue(const char *digits, size_t length) {
  int second = static_cast<int>(length) - 1;
  return DigitValue(digits[0]) * (1 + 9 * second) + second * DigitValue(digits[1]);
}

// A group of one or two digits as two: the one given a leading zero.
void WriteTwoDigitGroup(char *out, const char *digits, size_t length) {
  out[0] = length == 1 ? '0' : digits[0];
  out[1] = digits[length - 1];
}

}  // namespace

size_t WriteIsoDateOfGroups(char *out, const char *date, size_t length, size_t firstSlash,
                            size_t secondSlash, int century) {
  size_t monthDigits = firstSlash;
  size_t dayDigits = secondSlash - firstSlash - 1;
  size_t yearDigits = length - secondSlash - 1;
  if (monthDigits < 1 || monthDigits > 2 || dayDigits < 1 || dayDigits > 2 ||
      (yearDigits != 2 && yearDigits != 4))
    return 0;
  const char *year = date + secondSlash + 1;
  // The year as written, the century put before two digits.
  if (yearDigits == 2) {
    out[0] = static_cast<char>('0' + century / 10);
    out[1] = static_cast<char>('0' + century % 10);
    memcpy(out + 2, year, 2);
  } else {
    memcpy(out, year, 4);
  }
  int month = GroupValue(date, monthDigits);
  int day = GroupValue(date + firstSlash + 1, dayDigits);
  if (month < 1 || month > 12 || day < 1 || day > MostDays[month - 1])
    return 0;
  // The year's value matters only for the 29th of February and for the
  // year 0 of four digits, which is none.
  bool leapDay = month == 2 && day == 29;
  if (leapDay || yearDigits == 4) {
    int value = 0;
    for (int digit = 0; digit < 4; ++digit)
      value = 10 * value + DigitValue(out[digit]);
    if (value == 0 || (leapDay && !IsLeapYear(value)))
      return 0;
  }
  out[4] = '-';
  WriteTwoDigitGroup(out + 5, date, monthDigits);
  out[7] = '-';
  WriteTwoDigitGroup(out + 8, date + firstSlash + 1, dayDigits);
  return ISO_DATE_ROOM;
}

size_t IsoDateCache::Write(char *out, const char *date, size_t length, size_t firstSlash,
                           size_t secondSlash) {
  if (length > KEY_LIMIT)
    return WriteIsoDateOfGroups(out, date, length, firstSlash, secondSlash, century_);
  // The date's characters, none of them a NUL, and zeros behind them.
  uint64_t key = LoadLowFirst(date) & (~uint64_t{0} >> (8 * (KEY_LIMIT - length)));
  const uint64_t MULTIPLIER = 0x9E3779B97F4A7C15u;
  Entry &entry = entries_[(key * MULTIPLIER) >> (64 - SLOT_BITS)];
  if (entry.key != key) {
    entry.key = key;
    entry.length = WriteIsoDateOfGroups(entry.iso, date, length, firstSlash, secondSlash, century_);
  }
  memcpy(out, entry.iso, sizeof entry.iso);
  return entry.length;
}

size_t WriteIsoDate(char *out, const char *date, size_t length, int century) {
  // Digits and two slashes, and nothing else.
  size_t slashes[2];
  size_t slashCount = 0;
  for (size_t at = 0; at < length; ++at) {
    if (date[at] == '/') {
      if (slashCount == 2)
        return 0;
      slashes[slashCount++] = at;
    } else if (date[at] < '0' || date[at] > '9') {
      return 0;
    }
  }
  if (slashCount != 2)
    return 0;
  return WriteIsoDateOfGroups(out, date, length, slashes[0], slashes[1], century);
}

std::string IsoDate(const char *date, size_t length, int century) {
  char text[ISO_DATE_ROOM];
  return std::string(text, WriteIsoDate(text, date, length, century));
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The volume's digits, its commas left out, at `out`; returns their count.
size_t WriteVolume(char *out, const QuotationTexts::Text &volume) {
  size_t count = 0;
  for (size_t i = 0; i < volume.length; ++i)
    if (volume.start[i] != ',')
      out[count++] = volume.start[i];
  return count;
}

// A CSV field at `out`: quoted, its quotes doubled, when it holds a comma,
// a quote or a line end; as it stands otherwise. Returns the end.
char *WriteCsvField(char *out, const QuotationTexts::Text &field) {
  const char *end = field.start + field.length;
  bool plain = true;
  for (const char *c = field.start; c < end && plain; ++c)
    plain = *c != ',' && *c != '"' && *c != '\r' && *c != '\n';
  if (plain) {
    memcpy(out, field.start, field.length);
    return out + field.length;
  }
  *out++ = '"';
  for (const char *c = field.start; c < end; ++c) {
    if (*c == '"')
      *out++ = '"';
    *out++ = *c;
  }
  *out++ = '"';
  return out;
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when its first
// byte starts none (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, or a sequence cut short).
size_t Utf8Length(const unsigned char *at, const unsigned char *end) {
  unsigned char lead = *at;
  if (lead < 0x80)
    return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // what the second byte may be
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - at) < length || at[1] < low || at[1] > high)
    return 0;
  for (size_t i = 2; i < length; ++i)
    if (at[i] < 0x80 || at[i] > 0xBF)
      return 0;
  return length;
}

// A JSON string's characters, its quotes left to what stands about it. A
// byte that is no part of well-formed UTF-8 is written as the escape of
// U+DC00 plus the byte (U+DC80 to U+DCFF), as Python's "surrogateescape"
// reads it, so that the bytes can be had back.
char *WriteJsonCharacters(char *out, const QuotationTexts::Text &text) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text.start);
  const unsigned char *end = at + text.length;
  static const char hex[] = "0123456789abcdef";
  while (at < end) {
    unsigned char c = *at;
    size_t length = Utf8Length(at, end);
    if (length == 0 || c < 0x20) {
      const char escape[6] = {
          '\\', 'u', length == 0 ? 'd' : '0', length == 0 ? 'c' : '0', hex[c >> 4], hex[c & 15]};
      memcpy(out, escape, sizeof escape);
      out += sizeof escape;
      ++at;
    } else if (c == '"' || c == '\\') {
      *out++ = '\\';
      *out++ = static_cast<char>(c);
      ++at;
    } else {
      memcpy(out, at, length);
      out += length;
      at += length;
    }
  }
  return out;
}

// Most fields are a few characters: copied in two stores that may overlap,
// without a call.
char *WriteText(char *out, const char *text, size_t length) {
  if (length >= 8 && length <= 16) {
    memcpy(out, text, 8);
    memcpy(out + length - 8, text + length - 8, 8);
  } else if (length >= 4 && length < 8) {
    memcpy(out, text, 4);
    memcpy(out + length - 4, text + length - 4, 4);
  } else {
    memcpy(out, text, length);
  }
  return out + length;
}

// Which fields JSON writes as strings, in the order of RecordFields.
constexpr bool JsonString[RECORD_FIELD_COUNT] = {
    false,  // line
    true,   // label, as read
    true,   // date, as read
    true,   // iso_date
    true,   // volume: a number would lose its leading zeros
    false,  // high
    false,  // low
    false,  // close
};

// What stands before each field of a JSON record, its key with the quotes
// that close the string before and open its own (`{"line":`, `,"label":"`,
// `","date":"`), and after the last, `}` and the newline; each in a block
// of KEY_BLOCK bytes copied whole, one store for the stretch between two
// field texts.
const size_t KEY_BLOCK = 16;
const size_t RECORD_END = RECORD_FIELD_COUNT;
struct JsonKeyTable {
  char text[RECORD_FIELD_COUNT + 1][KEY_BLOCK];
  size_t length[RECORD_FIELD_COUNT + 1];
};

constexpr JsonKeyTable MakeJsonKeys() {
  JsonKeyTable table{};
  for (size_t field = 0; field <= RECORD_END; ++field) {
    char *key = table.text[field];
    size_t length = 0;
    if (field > 0 && JsonString[field - 1])
      key[length++] = '"';
    if (field == RECORD_END) {
      key[length++] = '}';
      key[length++] = '\n';
    } else {
      key[length++] = field == 0 ? '{' : ',';
      key[length++] = '"';
      for (const char *name = RecordFields[field]; *name != '\0'; ++name)
        key[length++] = *name;
      key[length++] = '"';
      key[length++] = ':';
      if (JsonString[field])
        key[length++] = '"';
    }
    table.length[field] = length;
  }
  return table;
}

constexpr JsonKeyTable JsonKeys = MakeJsonKeys();

// The label of a quotation whose date starts at `date`: from `from` on,
// its blanks and tabs trimmed.
QuotationTexts::Text LabelBefore(const char *from, const char *date) {
  while (from < date && IsBlank(*from))
    ++from;
  while (date > from && IsBlank(date[-1]))
    --date;
  return {from, static_cast<size_t>(date - from)};
}

const char *EndOfQuotation(const QuotationTexts &quotation) {
  const QuotationTexts::Text &last =
      quotation.fraction[2].length > 0 ? quotation.fraction[2] : quotation.whole[2];
  return last.start + last.length;
}

}  // namespace

namespace {

// The line's window can be read well past the texts of its head (the
// label, the date and the volume lie within the first WINDOW_REACH
// characters of PLAIN_WINDOW): a short text goes over as one block.
const size_t SHORT_BLOCK = 16;
char *CopyFromWindow(char *out, const char *text, size_t length) {
  if (length <= SHORT_BLOCK)
    memcpy(out, text, SHORT_BLOCK);
  else
    memcpy(out, text, ClassifiedText::WINDOW_REACH);
  return out + length;
}

// The volume's digits, its commas left out, from the window; returns the
// end.
char *WritePlainVolume(char *out, const QuotationTexts::Text &volume, uint64_t commas) {
  size_t from = 0;
  for (; commas != 0; commas &= commas - 1) {
    size_t comma = static_cast<size_t>(__builtin_ctzll(commas));
    out = CopyFromWindow(out, volume.start + from, comma - from);
    from = comma + 1;
  }
  return CopyFromWindow(out, volume.start + from, volume.length - from);
}

// The exact value of a price of the one-pass path's shapes: its units as
// written, without a leading zero, and its share's decimals found by the
// fraction's text (none for a price without one, whose key is 0). Its
// whole part has at most seven digits, and a character of the line
// follows them; eight bytes can be read at the fraction. Returns null for
// a fraction the table does not hold.
inline char *WritePlainPrice(char *out, const QuotationTexts::Text &whole,
                             const QuotationTexts::Text &fraction) {
  if (fraction.length > SHARE_TEXT_LIMIT)
    return nullptr;
  uint64_t key = LoadLowFirst(fraction.start) & ((uint64_t{1} << (8 * fraction.length)) - 1);
  size_t slot = ShareSlot(key, SHARE_MULTIPLIER);
  if (ShareTexts.key[slot] != key)
    return nullptr;
  memcpy(out, whole.start, 8);
  out += whole.length;
  uint64_t decimals = ShareTexts.decimals[slot];
  StoreLowFirst(out, decimals);
  return out + (decimals >> LENGTH_SHIFT);
}

// What stands between the fields of a format.
template <RecordFormat Format>
struct FieldForm {
  static const bool CSV = Format == RECORDS_CSV;
  // What goes before each field, RECORD_END for what ends the record: a
  // comma or the newline, or the JSON key and quotes.
  static char *Before(char *at, size_t field) {
    if (CSV) {
      if (field > 0)
        *at++ = field == RECORD_END ? '\n' : ',';
      return at;
    }
    memcpy(at, JsonKeys.text[field], KEY_BLOCK);
    return at + JsonKeys.length[field];
  }
  // A text that may need quoting or escaping. Digits, slashes and hyphens
  // need neither, and are copied as they are.
  static char *Text(char *at, const QuotationTexts::Text &text) {
    return CSV ? WriteCsvField(at, text) : WriteJsonCharacters(at, text);
  }
};

// A record's fields in their order, from `fields`, which writes each at
// the place given and returns its end; a price it has none for, null,
// leaves the record unwritten (null is returned).
template <RecordFormat Format, class Fields>
[[gnu::always_inline]] inline char *WriteFields(char *out, const LineNumber &line, Fields &fields) {
  typedef FieldForm<Format> Form;
  char *at = line.WriteAt(Form::Before(out, 0));
  at = fields.template Label<Format>(Form::Before(at, 1));
  at = fields.template Date<Format>(Form::Before(at, 2));
  at = fields.IsoDate(Form::Before(at, 3));
  at = fields.Volume(Form::Before(at, 4));
  // The prices one by one: what stands before each is then known as the
  // program is built, its length no load that the next field waits for.
  at = fields.Price(Form::Before(at, 5), 0);
  if (!at)
    return nullptr;
  at = fields.Price(Form::Before(at, 6), 1);
  if (!at)
    return nullptr;
  at = fields.Price(Form::Before(at, 7), 2);
  if (!at)
    return nullptr;
  return Form::Before(at, RECORD_END);
}

template <class Fields>
char *WriteFieldsAs(char *out, RecordFormat format, const LineNumber &line, Fields &fields) {
  if (format == RECORDS_CSV)
    return WriteFields<RECORDS_CSV>(out, line, fields);
  return WriteFields<RECORDS_JSONL>(out, line, fields);
}

// The fields of a quotation the parser took, from its texts.
class TakenFields {
 public:
  TakenFields(const RecordSettings &settings, const QuotationTexts &quotation,
              QuotationTexts::Text label)
      : settings_(settings), quotation_(quotation), label_(label) {}

  template <RecordFormat Format>
  char *Label(char *at) const {
    return FieldForm<Format>::Text(at, label_);
  }
  template <RecordFormat Format>
  char *Date(char *at) const {
    return FieldForm<Format>::Text(at, quotation_.date);
  }
  char *IsoDate(char *at) const {
    return at + WriteIsoDate(at, quotation_.date.start, quotation_.date.length, settings_.century);
  }
  char *Volume(char *at) const { return at + WriteVolume(at, quotation_.volume); }
  char *Price(char *at, int price) const {
    const QuotationTexts::Text &whole = quotation_.whole[price];
    const QuotationTexts::Text &fraction = quotation_.fraction[price];
    return at + WritePriceValue(at, whole.start, whole.length, fraction.start, fraction.length,
                                settings_.decimals);
  }

 private:
  const RecordSettings &settings_;
  const QuotationTexts &quotation_;
  QuotationTexts::Text label_;
};

}  // namespace

char *WriteRecord(char *out, const RecordSettings &settings, uint64_t line,
                  const QuotationTexts &quotation, QuotationTexts::Text label) {
  TakenFields fields(settings, quotation, label);
  return WriteFieldsAs(out, settings.format, LineNumber(line), fields);
}

void LineNumber::Set(uint64_t value) {
  value_ = value;
  length_ = static_cast<size_t>(WriteNumber(digits_, value) - digits_);
}

void LineNumber::Step() {
  ++value_;
  for (size_t digit = length_; digit-- > 0;) {
    if (digits_[digit] != '9') {
      ++digits_[digit];
      return;
    }
    digits_[digit] = '0';
  }
  // All nines: a one before as many zeros.
  digits_[0] = '1';
  digits_[length_++] = '0';
}

char *RenumberRecord(char *out, const char *row, const char *rowEnd, uint64_t linesBefore,
                     const RecordSettings &settings) {
  size_t keyLength = settings.format == RECORDS_CSV ? 0 : JsonKeys.length[0];
  out = WriteText(out, row, keyLength);
  const char *digits = row + keyLength;
  const char *comma =
      static_cast<const char *>(memchr(digits, ',', static_cast<size_t>(rowEnd - digits)));
  out = WriteNumber(out, ValueOf(digits, static_cast<size_t>(comma - digits)) + linesBefore);
  return WriteText(out, comma, static_cast<size_t>(rowEnd - comma));
}

namespace {

inline unsigned LowestBit(uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}
inline unsigned HighestBit(uint64_t bits) {
  return 63 - static_cast<unsigned>(__builtin_clzll(bits));
}
// A bit past every window's reach, so that a bit scan finds one.
const uint64_t FAR_BIT = uint64_t{1} << 63;
// The bits below `below`, less than 64.
inline uint64_t BitsBelow(unsigned below) {
  return (uint64_t{1} << below) - 1;
}

// The runs of a window's bits from the first on: where each starts, and
// the character after it, a bit for each.
struct Runs {
  uint64_t starts;
  uint64_t ends;

  explicit Runs(uint64_t bits) : starts(bits & ~(bits << 1)), ends((bits << 1) & ~bits) {}

  bool Empty() const { return starts == 0; }
  unsigned Start() const { return LowestBit(starts); }
  unsigned End() const { return LowestBit(ends); }
  void Drop() {
    starts &= starts - 1;
    ends &= ends - 1;
  }
};

// The one-pass path takes only lines of its few shapes (plain_quotation.cpp):
// gaps of blanks and tabs, up to three words of letters and ampersands, a
// date and its volume, three prices, each a whole part and perhaps, after
// a gap, a fraction; blanks. The volume ends within a window of the line's
// start and the line within one of the volume's end, so that the texts are
// found in the bits of those two windows alone, and they hold nothing a CSV
// field quotes or a JSON string escapes, but for a tab in the label. The
// head's texts are found first; the prices are found as they are written.
class PlainLineFields {
 public:
  PlainLineFields(int decimals, IsoDateCache &dates, const ClassifiedText &lines, size_t at)
      : decimals_(decimals), dates_(dates) {
    const char *text = lines.Text() + at;
    ClassifiedText::Window head = lines.At(at);
    uint64_t gaps = head.blank | head.tab;
    // The words before the first digit, the date's, are the label.
    unsigned date = LowestBit(head.digit);
    uint64_t labelBits = BitsBelow(date) & ~gaps;
    label_ = {text, 0};
    labelTabs_ = false;
    if (labelBits != 0) {
      unsigned labelStart = LowestBit(labelBits);
      unsigned labelEnd = HighestBit(labelBits) + 1;
      label_ = {text + labelStart, labelEnd - labelStart};
      labelTabs_ = (head.tab & BitsBelow(labelEnd) & ~BitsBelow(labelStart)) != 0;
    }
    // The date, digits and two slashes, and the volume, digits and
    // commas, are the first two runs from the date on.
    Runs headRuns((head.digit | head.slash | head.comma) & ~BitsBelow(date));
    unsigned dateEnd = headRuns.End();
    date_ = {text + date, dateEnd - date};
    uint64_t dateSlashes = head.slash >> date;
    dateSlashes_[0] = LowestBit(dateSlashes);
    dateSlashes_[1] = LowestBit(dateSlashes & (dateSlashes - 1));
    headRuns.Drop();
    unsigned volume = headRuns.Start();
    unsigned volumeEnd = headRuns.End();
    volume_ = {text + volume, volumeEnd - volume};
    volumeCommas_ = (head.comma >> volume) & BitsBelow(volumeEnd - volume);
    // The prices: runs of digits, and of digits about a slash for a
    // fraction, up to the LF (a CR before it is neither).
    tail_ = text + volumeEnd;
    ClassifiedText::Window prices = lines.At(at + volumeEnd);
    unsigned newline = LowestBit(prices.newline);
    lineAfter_ = at + volumeEnd + newline + 1;
    uint64_t numbers = (prices.digit | prices.slash) & BitsBelow(newline);
    runs_ = Runs(numbers);
    // The ends of the runs without a slash: a bit added at a run's start
    // carries through it up to its first slash, or to the character after
    // it.
    slashless_ = ((numbers & ~prices.slash) + runs_.starts) & runs_.ends;
  }

  size_t LineAfter() const { return lineAfter_; }

  template <RecordFormat Format>
  char *Label(char *at) const {
    typedef FieldForm<Format> Form;
    if (!Form::CSV && labelTabs_) {
      // A copy goes to the call: the member's own address would keep all
      // of the fields in memory instead of in registers.
      QuotationTexts::Text label = label_;
      return Form::Text(at, label);
    }
    return CopyFromWindow(at, label_.start, label_.length);
  }
  template <RecordFormat Format>
  char *Date(char *at) const {
    return CopyFromWindow(at, date_.start, date_.length);
  }
  char *IsoDate(char *at) const {
    return at + dates_.Write(at, date_.start, date_.length, dateSlashes_[0], dateSlashes_[1]);
  }
  char *Volume(char *at) const { return WritePlainVolume(at, volume_, volumeCommas_); }
  // The prices in their order: each a run, and the next run when it holds
  // a slash; null when they run out before the third, which leaves the
  // line as read, without a quotation.
  char *Price(char *at, int) {
    if (runs_.Empty())
      return nullptr;
    unsigned whole = runs_.Start();
    unsigned wholeEnd = runs_.End();
    runs_.Drop();
    // Whether the next run is the fraction varies from price to price, and
    // is taken without a branch.
    uint64_t nextEnd = runs_.ends & (~runs_.ends + 1);
    bool share = (nextEnd & ~slashless_) != 0;
    unsigned fraction = LowestBit(runs_.starts | FAR_BIT);
    unsigned fractionEnd = LowestBit(runs_.ends | FAR_BIT);
    QuotationTexts::Text wholeText = {tail_ + whole, wholeEnd - whole};
    QuotationTexts::Text fractionText = {tail_ + wholeEnd, 0};
    if (share)
      fractionText = {tail_ + fraction, fractionEnd - fraction};
    runs_.starts &= share ? runs_.starts - 1 : runs_.starts;
    runs_.ends &= share ? runs_.ends - 1 : runs_.ends;
    if (decimals_ == RecordSettings::EXACT_PRICES) {
      char *end = WritePlainPrice(at, wholeText, fractionText);
      if (end)
        return end;
    }
    return at + WritePriceValue(at, wholeText.start, wholeText.length, fractionText.start,
                                fractionText.length, decimals_);
  }

 private:
  int decimals_;  // the setting's, read once for a run
  IsoDateCache &dates_;
  QuotationTexts::Text label_, date_, volume_;
  bool labelTabs_;         // a tab stands between the label's words
  size_t dateSlashes_[2];  // where the date's two slashes stand in it
  uint64_t volumeCommas_;  // bit i: the volume's character i is a comma
  const char *tail_;       // the prices' window: from the volume's end
  Runs runs_ = Runs(0);    // of the prices not yet written
  uint64_t slashless_;
  size_t lineAfter_;
};

}  // namespace

namespace {

// The records of a run in one format, in one loop: a call for each line
// costs a tenth of what its record does.
template <RecordFormat Format>
char *WriteRunOfPlainLines(char *out, const char *outEnd, const RecordSettings &settings,
                           IsoDateCache &dates, LineNumber &line, ClassifiedText &lines, size_t *at,
                           size_t end) {
  // Read before the loop: the records' stores could change anything in
  // memory as far as the compiler knows, and it would be read again for
  // each price.
  const int decimals = settings.decimals;
  size_t next = *at;
  do {
    size_t rest = lines.Size() - next;
    lines.Reach(next, rest < PLAIN_LINE_REACH ? rest : PLAIN_LINE_REACH);
    PlainLineFields fields(decimals, dates, lines, next);
    next = fields.LineAfter();
    char *written = WriteFields<Format>(out, line, fields);
    if (written)
      out = written;
    line.Step();
  } while (next < end && static_cast<size_t>(outEnd - out) >= ROW_ROOM);
  *at = next;
  return out;
}

}  // namespace

char *WriteRecordsOfPlainLines(char *out, const char *outEnd, const RecordSettings &settings,
                               IsoDateCache &dates, LineNumber &line, ClassifiedText &lines,
                               size_t *at, size_t end) {
  if (settings.format == RECORDS_CSV)
    return WriteRunOfPlainLines<RECORDS_CSV>(out, outEnd, settings, dates, line, lines, at, end);
  return WriteRunOfPlainLines<RECORDS_JSONL>(out, outEnd, settings, dates, line, lines, at, end);
}

void LineRecords::TakeQuotation(const QuotationTexts &quotation) {
  if (quotation.line != line_) {
    line_ = quotation.line;
    labelFrom_ = quotation.line;
  }
  if (count_ == quotations_.size())
    quotations_.emplace_back();
  Quotation &taken = quotations_[count_++];
  QuotationTexts::Text label = LabelBefore(labelFrom_, quotation.date.start);
  taken.label.assign(label.start, label.length);
  taken.date.assign(quotation.date.start, quotation.date.length);
  taken.volume.assign(quotation.volume.start, quotation.volume.length);
  for (int price = 0; price < 3; ++price) {
    taken.whole[price].assign(quotation.whole[price].start, quotation.whole[price].length);
    taken.fraction[price].assign(quotation.fraction[price].start, quotation.fraction[price].length);
  }
  labelFrom_ = EndOfQuotation(quotation);
}

namespace {

QuotationTexts::Text TextOf(const std::string &text) {
  return {text.data(), text.size()};
}

}  // namespace

QuotationTexts LineRecords::TextsOf(const Quotation &quotation) {
  QuotationTexts texts;
  texts.line = nullptr;
  texts.date = TextOf(quotation.date);
  texts.volume = TextOf(quotation.volume);
  for (int price = 0; price < 3; ++price) {
    texts.whole[price] = TextOf(quotation.whole[price]);
    texts.fraction[price] = TextOf(quotation.fraction[price]);
  }
  return texts;
}

LineRecords::Record LineRecords::RecordOf(uint64_t line, const Quotation &quotation) const {
  std::string prices[3];
  for (int price = 0; price < 3; ++price) {
    prices[price] = PriceValue(quotation.whole[price].data(), quotation.whole[price].size(),
                               quotation.fraction[price].data(), quotation.fraction[price].size(),
                               settings_.decimals);
  }
  char volume[VALUE_ROOM];
  return {line,
          quotation.label,
          quotation.date,
          IsoDate(quotation.date.data(), quotation.date.size(), settings_.century),
          std::string(volume, WriteVolume(volume, TextOf(quotation.volume))),
          prices[0],
          prices[1],
          prices[2]};
}

void LineRecords::AppendRecords(uint64_t line, std::vector<Record> &records) const {
  for (size_t i = 0; i < count_; ++i)
    records.push_back(RecordOf(line, quotations_[i]));
}

std::string LineRecords::Header(const RecordSettings &settings) {
  if (settings.format != RECORDS_CSV)
    return "";
  std::string header;
  for (size_t i = 0; i < RECORD_FIELD_COUNT; ++i) {
    if (i > 0)
      header += ',';
    header += RecordFields[i];
  }
  return header + '\n';
}

char *LineRecords::Write(size_t index, uint64_t line, char *out) const {
  const Quotation &quotation = quotations_[index];
  return WriteRecord(out, settings_, line, TextsOf(quotation), TextOf(quotation.label));
}
