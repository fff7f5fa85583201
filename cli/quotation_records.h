// The quotations tickdec converts, as rows of data instead of text: one
// record a quotation, in CSV or JSON Lines. The engine's parser decides
// which quotations there are (QuotationSink); this file only writes them.
#pragma once

#include "engine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum RecordFormat {
  RECORDS_CSV,    // RFC 4180: a header row, fields quoted where they need it, LF
  RECORDS_JSONL,  // one JSON object a line, the same keys
};

struct RecordSettings {
  RecordFormat format = RECORDS_CSV;
  // Places the prices are rounded to as the text output rounds its two;
  // EXACT_PRICES writes each price's exact value.
  int decimals = EXACT_PRICES;
  // The century a two-digit year of a date lies in: 19 reads 5/12/93 as
  // 1993-05-12.
  int century = DEFAULT_CENTURY;

  static constexpr int EXACT_PRICES = -1;
  static constexpr int MOST_DECIMALS = MOST_PRICE_PLACES;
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
// else rounded to EXACT_PLACES_LIMIT places, halves away from zero. With
// `decimals` other than EXACT_PRICES, the text output's figure at that many
// places (PriceAtPlaces), whose sum may be a float's.
std::string PriceValue(const char *whole, size_t wholeLength, const char *fraction,
                       size_t fractionLength, int decimals);

// PriceValue written at `out`, PRICE_VALUE_ROOM bytes; returns its length.
size_t WritePriceValue(char *out, const char *whole, size_t wholeLength, const char *fraction,
                       size_t fractionLength, int decimals);
// Twenty digits of the units (more than 10^18 + 10^9 takes), the point, a
// fraction over a power of two up to 2^30 in full or MOST_DECIMALS places.
const size_t PRICE_VALUE_ROOM = 64;

// The date as YYYY-MM-DD when it reads as month/day/year with a day the
// month has; a year of two digits lies in `century`, one of four is taken
// as written. Empty otherwise.
std::string IsoDate(const char *date, size_t length, int century);
// IsoDate written at `out`, ISO_DATE_ROOM bytes (those past its length
// written over); returns its length.
size_t WriteIsoDate(char *out, const char *date, size_t length, int century);
const size_t ISO_DATE_ROOM = 10;
// WriteIsoDate for a date that holds digits and two slashes alone, at
// `firstSlash` and `secondSlash`.
size_t WriteIsoDateOfGroups(char *out, const char *date, size_t length, size_t firstSlash,
                            size_t secondSlash, int century);
// A token's text, the volume's among them, is shorter than a token's value.
const size_t VALUE_ROOM = 256;

// A record's longest text: a label of LINE_LIMIT bytes each escaped in six,
// the date and the volume, the prices, the ISO date, and the keys, quotes,
// separators and line number.
const size_t ROW_ROOM =
    6 * LINE_LIMIT + 2 * VALUE_ROOM + 3 * PRICE_VALUE_ROOM + ISO_DATE_ROOM + 256;

// An input line's number, kept as its decimal digits too: the records of a
// run of lines step it with a carry instead of writing it out a division a
// digit.
class LineNumber {
 public:
  explicit LineNumber(uint64_t value) { Set(value); }
  uint64_t Value() const { return value_; }
  void Set(uint64_t value);
  // The next line's number.
  void Step();
  // Writes the digits at `out`, with room for DIGITS_ROOM bytes; returns
  // their end.
  char *WriteAt(char *out) const {
    memcpy(out, digits_, DIGITS_ROOM);
    return out + length_;
  }
  // As many digits as 2^64 takes, and what makes them one block.
  static const size_t DIGITS_ROOM = 24;

 private:
  uint64_t value_;
  size_t length_;
  char digits_[DIGITS_ROOM] = {};
};

// The ISO dates of the dates last read: a listing repeats its dates (a
// table's day on each of its lines, or a few months of days over its
// tables), and a date is found here in fewer steps than it is read. A date
// of up to eight characters, digits and two slashes, is its own key.
class IsoDateCache {
 public:
  explicit IsoDateCache(int century) : century_(century), entries_(SLOTS) {}
  // WriteIsoDateOfGroups for a date of which eight bytes can be read, at
  // `out`, with room for ISO_DATE_ROOM + 6 bytes.
  size_t Write(char *out, const char *date, size_t length, size_t firstSlash, size_t secondSlash);

 private:
  static const unsigned SLOT_BITS = 10;
  static const size_t SLOTS = size_t{1} << SLOT_BITS;
  static const size_t KEY_LIMIT = 8;
  struct Entry {
    uint64_t key = 0;  // no date's
    char iso[16];
    size_t length;
  };
  int century_;
  std::vector<Entry> entries_;
};

// Writes the record of `quotation`, with `label`, found on input line
// `line`, at `out` (ROW_ROOM bytes); returns its end.
char *WriteRecord(char *out, const RecordSettings &settings, uint64_t line,
                  const QuotationTexts &quotation, QuotationTexts::Text label);
// Writes the records of the lines of `lines` from *at up to `end`, which
// the one-pass path took: lines of its shapes, each with one quotation or
// (written as read) none, when its prices end before the third. Each line
// is made readable for PLAIN_LINE_REACH characters, and `line`, its
// number, stepped past it. Writes the first line's record and those after
// it while ROW_ROOM bytes are left before `outEnd`; returns the end of the
// records, with *at at the first line not written.
const size_t PLAIN_LINE_REACH = 2 * ClassifiedText::WINDOW_REACH;
char *WriteRecordsOfPlainLines(char *out, const char *outEnd, const RecordSettings &settings,
                               IsoDateCache &dates, LineNumber &line, ClassifiedText &lines,
                               size_t *at, size_t end);

// Writes the record from `row` to `rowEnd`, as WriteRecord wrote it, at
// `out` with `linesBefore` added to its line number; returns its end. The
// threads number records from their block's start.
char *RenumberRecord(char *out, const char *row, const char *rowEnd, uint64_t linesBefore,
                     const RecordSettings &settings);

// Collects the quotations of the line being converted on this thread and
// writes them as records. Install it with SetQuotationSink around the
// conversion of one line; only a line the engine converts keeps its
// quotations.
class LineRecords : public QuotationSink {
 public:
  explicit LineRecords(const RecordSettings &settings)
      : settings_(settings), dates_(settings.century) {}

  void TakeQuotation(const QuotationTexts &quotation) override;
  // Forgets what was taken, before each line.
  void Clear() {
    count_ = 0;
    line_ = nullptr;
  }
  // Writes the record of quotation `index` of those taken, on input line
  // `line`, at `out` (ROW_ROOM bytes); returns its end.
  char *Write(size_t index, uint64_t line, char *out) const;
  size_t Count() const { return count_; }
  const RecordSettings &Settings() const { return settings_; }
  // The ISO dates of the one-pass lines' records.
  IsoDateCache &Dates() { return dates_; }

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
  static QuotationTexts TextsOf(const Quotation &quotation);

  RecordSettings settings_;
  IsoDateCache dates_;
  // The first count_ are this line's; the rest keep their room for the
  // lines after it.
  std::vector<Quotation> quotations_;
  size_t count_ = 0;
  // The line whose quotations are taken, and where the last one ended on
  // it: the next one's label starts there.
  const char *line_ = nullptr;
  const char *labelFrom_ = nullptr;
};
