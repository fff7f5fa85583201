// Records of quotations: each price's value worked out in integers from its
// digits, so that it is exact, and the rows written as CSV or JSON Lines.
#include "quotation_records.h"

#include <cstdio>
#include <cstring>

const char *const RecordFields[] = {"line",   "label", "date", "iso_date",
                                    "volume", "high",  "low",  "close"};

namespace {

// The value of digits; the engine gives a line up when a number of its
// prices reaches 1,000,000,000, so every part is below that.
uint64_t ValueOf(const char *digits, size_t length) {
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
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
  while (d % 2 == 0) d /= 2;
  while (d % 5 == 0) d /= 5;
  return d == 1;
}

// Adds one to the last digit of `text` (digits and at most one point),
// carrying to the left.
void AddOneUlp(std::string &text) {
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '.') continue;
    if (text[i] != '9') {
      ++text[i];
      return;
    }
    text[i] = '0';
  }
  text.insert(text.begin(), '1');
}

}  // namespace

std::string PriceValue(const char *whole, size_t wholeLength, const char *fraction,
                       size_t fractionLength, int decimals) {
  uint64_t numerator = 0;
  uint64_t denominator = 1;
  if (fractionLength > 0) {
    const char *slash = static_cast<const char *>(memchr(fraction, '/', fractionLength));
    numerator = ValueOf(fraction, static_cast<size_t>(slash - fraction));
    denominator = ValueOf(slash + 1, static_cast<size_t>(fraction + fractionLength - slash - 1));
  }
  // Below 10^18 + 10^9: no part reaches 10^9.
  uint64_t steps = ValueOf(whole, wholeLength) * denominator + numerator;
  std::string text = std::to_string(steps / denominator);
  uint64_t rest = steps % denominator;
  bool exact = decimals == RecordSettings::EXACT_PRICES && EndsAsDecimal(rest, denominator);
  int places = decimals == RecordSettings::EXACT_PRICES ? EXACT_PLACES_LIMIT : decimals;
  if (exact) {
    if (rest != 0) text += '.';
    while (rest != 0) {
      rest *= 10;
      text += static_cast<char>('0' + rest / denominator);
      rest %= denominator;
    }
    return text;
  }
  if (places > 0) text += '.';
  for (int place = 0; place < places; ++place) {
    rest *= 10;
    text += static_cast<char>('0' + rest / denominator);
    rest %= denominator;
  }
  // What is left decides: half a unit of the last place or more goes up.
  if (2 * rest >= denominator) AddOneUlp(text);
  return text;
}

namespace {

// A group of digits of the date, 1 to `most` of them, and its value.
bool DateGroup(const char *&at, const char *end, size_t most, size_t *digits, int *value) {
  const char *start = at;
  *value = 0;
  while (at < end && *at >= '0' && *at <= '9') {
    *value = *value * 10 + (*at - '0');
    ++at;
    if (static_cast<size_t>(at - start) > most) return false;
  }
  *digits = static_cast<size_t>(at - start);
  return *digits > 0;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int month, int year) {
  // Days of each month of a common year, January first.
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

std::string IsoDate(const char *date, size_t length, int century) {
  const char *at = date;
  const char *end = date + length;
  size_t digits;
  int month, day, year;
  if (!DateGroup(at, end, 2, &digits, &month) || at == end || *at++ != '/') return "";
  if (!DateGroup(at, end, 2, &digits, &day) || at == end || *at++ != '/') return "";
  if (!DateGroup(at, end, 4, &digits, &year) || at != end) return "";
  if (digits == 2) {
    year += century * 100;
  } else if (digits != 4 || year == 0) {
    return "";
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return "";
  char text[16];
  snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void Assign(std::string &to, const QuotationTexts::Text &text) {
  to.assign(text.start, text.length);
}

// The volume's digits, its commas left out.
void AssignDigits(std::string &to, const QuotationTexts::Text &text) {
  to.clear();
  for (size_t i = 0; i < text.length; ++i)
    if (text.start[i] != ',') to += text.start[i];
}

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote
// or a line end; as it stands otherwise.
void AppendCsvField(std::string &out, const std::string &field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when its first
// byte starts none (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, or a sequence cut short).
size_t Utf8Length(const unsigned char *at, const unsigned char *end) {
  unsigned char lead = *at;
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // what the second byte may be
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - at) < length || at[1] < low || at[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (at[i] < 0x80 || at[i] > 0xBF) return 0;
  return length;
}

// A JSON string. A byte that is no part of well-formed UTF-8 is written as
// the escape of U+DC00 plus the byte (U+DC80 to U+DCFF), as Python's
// "surrogateescape" reads it, so that the bytes can be had back.
void AppendJsonString(std::string &out, const std::string &text) {
  out += '"';
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text.data());
  const unsigned char *end = at + text.size();
  char escape[8];
  while (at < end) {
    unsigned char c = *at;
    size_t length = Utf8Length(at, end);
    if (length == 0) {
      snprintf(escape, sizeof escape, "\\udc%02x", c);
      out += escape;
      ++at;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else if (c < 0x20) {
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++at;
    } else {
      out.append(reinterpret_cast<const char *>(at), length);
      at += length;
    }
  }
  out += '"';
}

}  // namespace

void LineRecords::TakeQuotation(const QuotationTexts &quotation) {
  if (quotation.line != line_) {
    line_ = quotation.line;
    labelFrom_ = quotation.line;
  }
  if (count_ == quotations_.size()) quotations_.emplace_back();
  Quotation &taken = quotations_[count_++];
  const char *labelEnd = quotation.date.start;
  while (labelFrom_ < labelEnd && IsBlank(*labelFrom_)) ++labelFrom_;
  while (labelEnd > labelFrom_ && IsBlank(labelEnd[-1])) --labelEnd;
  taken.label.assign(labelFrom_, static_cast<size_t>(labelEnd - labelFrom_));
  Assign(taken.date, quotation.date);
  AssignDigits(taken.volume, quotation.volume);
  for (int price = 0; price < 3; ++price) {
    Assign(taken.whole[price], quotation.whole[price]);
    Assign(taken.fraction[price], quotation.fraction[price]);
  }
  const QuotationTexts::Text &last =
      quotation.fraction[2].length > 0 ? quotation.fraction[2] : quotation.whole[2];
  labelFrom_ = last.start + last.length;
}

LineRecords::Record LineRecords::RecordOf(uint64_t line, const Quotation &quotation) const {
  std::string prices[3];
  for (int price = 0; price < 3; ++price) {
    prices[price] = PriceValue(quotation.whole[price].data(), quotation.whole[price].size(),
                               quotation.fraction[price].data(),
                               quotation.fraction[price].size(), settings_.decimals);
  }
  return {line,
          quotation.label,
          quotation.date,
          IsoDate(quotation.date.data(), quotation.date.size(), settings_.century),
          quotation.volume,
          prices[0],
          prices[1],
          prices[2]};
}

void LineRecords::AppendRecords(uint64_t line, std::vector<Record> &records) const {
  for (size_t i = 0; i < count_; ++i) records.push_back(RecordOf(line, quotations_[i]));
}

std::string LineRecords::Header(const RecordSettings &settings) {
  if (settings.format != RECORDS_CSV) return "";
  std::string header;
  for (size_t i = 0; i < RECORD_FIELD_COUNT; ++i) {
    if (i > 0) header += ',';
    header += RecordFields[i];
  }
  return header + '\n';
}

void LineRecords::Write(uint64_t line, std::string &out) const {
  for (size_t i = 0; i < count_; ++i) {
    Record record = RecordOf(line, quotations_[i]);
    const std::string *texts[] = {&record.label, &record.date, &record.isoDate, &record.volume};
    const std::string *prices[] = {&record.high, &record.low, &record.close};
    if (settings_.format == RECORDS_CSV) {
      out += std::to_string(record.line);
      for (const std::string *text : texts) {
        out += ',';
        AppendCsvField(out, *text);
      }
      for (const std::string *price : prices) {
        out += ',';
        out += *price;
      }
      out += '\n';
      continue;
    }
    out += "{\"line\":";
    out += std::to_string(record.line);
    for (size_t field = 0; field < 4; ++field) {
      out += ",\"";
      out += RecordFields[field + 1];
      out += "\":";
      AppendJsonString(out, *texts[field]);
    }
    for (size_t field = 0; field < 3; ++field) {
      out += ",\"";
      out += RecordFields[field + 5];
      out += "\":";
      out += *prices[field];
    }
    out += "}\n";
  }
}
