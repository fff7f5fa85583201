// The quotations tickdec converts, as rows of data instead of text: one
// record a quotation, in CSV or JSON Lines. The engine's parser decides
// which quotations there are (QuotationSink); this file only writes them.
#pragma once

#include "engine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum RecordFormat {
  RECORDS_CSV,    // RFC 4180: a header row, fields quoted where they need it, LF
  RECORDS_JSONL,  // one JSON object a line, the same keys
};

struct RecordSettings {
  RecordFormat format = RECORDS_CSV;
  // Places the prices are rounded to, halves away from zero; EXACT_PRICES
  // writes each price's exact value.
  int decimals = EXACT_PRICES;
  // The century a two-digit year of a date lies in: 19 reads 5/12/93 as
  // 1993-05-12.
  int century = DEFAULT_CENTURY;

  static constexpr int EXACT_PRICES = -1;
  static constexpr int MOST_DECIMALS = 30;
  static constexpr int DEFAULT_CENTURY = 19;
  static constexpr int MOST_CENTURY = 99;
};

// A price that does not end as a decimal is written rounded to this many
// places.
const int EXACT_PLACES_LIMIT = 6;

// The fields of one record, in their order.
extern const char *const RecordFields[];
const size_t RECORD_FIELD_COUNT = 8;

// The value of a price given by the digits of its whole part and its
// fraction ("n/d", or empty for none): exact, the shortest decimal that is,
// when the fraction ends as a decimal (a denominator of twos and fives),
// else rounded to EXACT_PLACES_LIMIT places; rounded to `decimals` places
// unless that is EXACT_PRICES. Halves go away from zero.
std::string PriceValue(const char *whole, size_t wholeLength, const char *fraction,
                       size_t fractionLength, int decimals);

// The date as YYYY-MM-DD when it reads as month/day/year with a day the
// month has; a year of two digits lies in `century`, one of four is taken
// as written. Empty otherwise.
std::string IsoDate(const char *date, size_t length, int century);

// Collects the quotations of the line being converted on this thread and
// writes them as records. Install it with SetQuotationSink around the
// conversion of one line; only a line the engine converts keeps its
// quotations.
class LineRecords : public QuotationSink {
 public:
  explicit LineRecords(const RecordSettings &settings) : settings_(settings) {}

  void TakeQuotation(const QuotationTexts &quotation) override;
  // Forgets what was taken, before each line.
  void Clear() {
    count_ = 0;
    line_ = nullptr;
  }
  // Appends the records of what was taken on input line `line` to `out`.
  void Write(uint64_t line, std::string &out) const;
  size_t Count() const { return count_; }

  // The header row of the format, if it has one.
  static std::string Header(const RecordSettings &settings);

  // A record's fields as text, in the order of RecordFields.
  struct Record {
    uint64_t line;
    std::string label, date, isoDate, volume, high, low, close;
  };
  // The records of what was taken, for callers that want them as fields.
  void AppendRecords(uint64_t line, std::vector<Record> &records) const;

 private:
  struct Quotation {
    std::string label, date, volume;
    std::string whole[3], fraction[3];
  };
  Record RecordOf(uint64_t line, const Quotation &quotation) const;

  RecordSettings settings_;
  // The first count_ are this line's; the rest keep their room for the
  // lines after it.
  std::vector<Quotation> quotations_;
  size_t count_ = 0;
  // The line whose quotations are taken, and where the last one ended on
  // it: the next one's label starts there.
  const char *line_ = nullptr;
  const char *labelFrom_ = nullptr;
};
