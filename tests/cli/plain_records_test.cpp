// The records of the lines the one-pass path takes, written from the
// block's rows (WriteRecordsOfPlainLines), against the records of the same
// lines through the parser's sink (LineRecords): the same bytes, in both
// formats, exact and rounded, on the benchmark listings, the example, the
// engine's generated lines and fuzz seeds, and lines made to reach each of
// the fast writer's cases.
#include "../engine/line_corpora.h"
#include "quotation_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The parser's reports are not looked at here.
void ReportParseError(const char *) {}

namespace {

// Lines of the one-pass path's shapes that reach each case of the writer
// from the rows: dates that read as no day or as a day of a leap year, or
// that are too long to be kept; labels with ampersands and tabs; volumes of
// many groups; prices at the limits of their shapes, fractions written
// with leading zeros; CR LF; prices that end before the third.
const char *const HostileLines[] = {
    "5/12/93 12,300 52 1/4 51 3/4 52\n",
    "13/1/93 1,000 1 2 3\n",
    "0/1/93 1,000 1 2 3\n",
    "4/31/93 1,000 1 2 3\n",
    "4/0/93 1,000 1 2 3\n",
    "99/99/99 1,000 1 2 3\n",
    "2/29/96 1,000 1 2 3\n",
    "2/29/00 1,000 1 2 3\n",
    "2/29/1900 1,000 1 2 3\n",
    "2/29/2000 1,000 1 2 3\n",
    "12/31/1999 1,000 1 2 3\n",
    "1/1/0000 1,000 1 2 3\n",
    "1/1/935 1,000 1 2 3\n",
    "1/1/3 1,000 1 2 3\n",
    "001/1/93 1,000 1 2 3\n",
    "1/001/93 1,000 1 2 3\n",
    "05/02/93 1,000 1 2 3\n",
    "1234/5678/9012 1,000 1 2 3\n",
    "AT&T CO\t5/12/93 1,200  101 1/2\t99 7/8\t100\n",
    "S&P\t5/12/93\t12,300\t52\t1/4\t51 3/4\t52\n",
    "  A\tB C  5/12/93 1,000 1 2 3\n",
    "BRK B 5/12/93 9,750 1 1/16 2 1/32 3 63/64\n",
    "ACME pr A 5/12/93 9,750 1 1/16 2 1/32 3 63/64\n",
    "5/12/93 1,2,3,4 1 2 3\n",
    "5/12/93 123,456,789,012 1 2 3\n",
    "5/12/93 1234567890123 1 2 3\n",
    "5/12/93 0 0 0 0\n",
    "5/12/93 1,000 9999999 1234 63/64 0 1/64\n",
    "5/12/93 1,000 1 01/08 2 1/08 3 01/8\n",
    "5/12/93 1,000 1 0/1 2 0/64 3 00/02\n",
    "5/12/93 1,000 52 1/4 51 3/4 52\r\n",
    "GRS 12/6/93 9,266 12 1/8 11 1/8\n",
    "GRS 12/6/93 9,266 12\n",
};

struct Settings {
  const char *name;
  RecordSettings settings;
};

RecordSettings MakeSettings(RecordFormat format, int decimals, int century) {
  RecordSettings settings;
  settings.format = format;
  settings.decimals = decimals;
  settings.century = century;
  return settings;
}

const Settings SettingsCases[] = {
    {"csv", MakeSettings(RECORDS_CSV, RecordSettings::EXACT_PRICES, 19)},
    {"jsonl, century 20", MakeSettings(RECORDS_JSONL, RecordSettings::EXACT_PRICES, 20)},
    {"csv, two places", MakeSettings(RECORDS_CSV, 2, 19)},
    {"jsonl, eight places", MakeSettings(RECORDS_JSONL, 8, 19)},
};

// The records of `line` through the parser, as the line loop writes them.
std::string ParsedRecords(LineRecords &records, std::string line, uint64_t number) {
  bool crLf = line.size() >= 2 && line[line.size() - 2] == '\r';
  if (crLf)
    line.erase(line.size() - 2, 1);
  line.back() = '\n';
  SetQuotationSink(&records);
  records.Clear();
  char result[LINE_CAPACITY];
  size_t resultLength;
  int16_t status = ConvertLineOfLength(line.data(), line.size(), result, &resultLength);
  SetQuotationSink(nullptr);
  std::string rows;
  if (status != 1)
    return rows;
  std::vector<char> row(ROW_ROOM);
  for (size_t i = 0; i < records.Count(); ++i)
    rows.append(row.data(), records.Write(i, number, row.data()));
  return rows;
}

// Runs the lines through both writers; returns how many the one-pass path
// took.
size_t ExpectSameRecords(const std::vector<std::string> &lines) {
  size_t taken = 0;
  for (const Settings &settings : SettingsCases) {
    SCOPED_TRACE(settings.name);
    LineRecords records(settings.settings);
    IsoDateCache dates(settings.settings.century);
    int failures = 0;
    uint64_t number = 1;
    std::vector<std::string> pieces;
    for (const std::string &text : lines)
      for (const std::string &piece : Pieces(text))
        pieces.push_back(piece);
    // Whole lines without a NUL, as the line loop gives the one-pass path
    // and the parser.
    for (const std::string &line : pieces) {
      if (line.back() != '\n' || line.find('\0') != std::string::npos)
        continue;
      // The parser first: the one-pass path takes a line only once the
      // parser's stacks are kept.
      std::string parsed = ParsedRecords(records, line, number);
      // The window behind the line can be read, as in a block of input.
      std::string block = line + std::string(2 * PLAIN_LINE_REACH, '\n');
      ClassifiedText classified(block.data(), block.size());
      std::vector<char> converted(block.size() + 4 * LINE_CAPACITY);
      size_t written;
      bool refused;
      size_t plain = ConvertQuotationsAt(classified, 0, converted.data(), converted.size(),
                                         &written, &refused);
      if (plain == 0)
        continue;
      ++taken;
      EXPECT_EQ(plain, line.size()) << line;
      ClassifiedText rows(block.data(), block.size());
      std::vector<char> row(ROW_ROOM);
      size_t after = 0;
      LineNumber lineNumber(number);
      char *end = WriteRecordsOfPlainLines(row.data(), row.data() + row.size(), settings.settings,
                                           dates, lineNumber, rows, &after, line.size());
      EXPECT_EQ(after, line.size()) << line;
      EXPECT_EQ(lineNumber.Value(), number + 1);
      std::string fast(row.data(), end);
      if (fast != parsed && ++failures <= 5)
        ADD_FAILURE() << line << "rows: " << fast << "parser: " << parsed;
      ++number;
    }
  }
  return taken / (sizeof SettingsCases / sizeof SettingsCases[0]);
}

TEST(PlainLineRecords, AreTheParsersOnTheListings) {
  for (const char *kind : {"quotes", "realistic"}) {
    SCOPED_TRACE(kind);
    EXPECT_GT(ExpectSameRecords(Listing(kind)), 20000u);
  }
  EXPECT_GT(ExpectSameRecords(Pieces(ReadWhole(QUOTES_EXAMPLE_PATH))), 0u);
}

TEST(PlainLineRecords, AreTheParsersOnGeneratedLinesAndFuzzSeeds) {
  EXPECT_GT(ExpectSameRecords(GeneratedLines(50000)), 0u);
  EXPECT_GT(ExpectSameRecords(RealTableLineTexts()), 0u);
  ExpectSameRecords(FuzzSeedLines());
}

TEST(PlainLineRecords, AreTheParsersOnLinesAtTheLimitsOfTheShapes) {
  std::vector<std::string> lines(std::begin(HostileLines), std::end(HostileLines));
  size_t count = lines.size();
  EXPECT_EQ(ExpectSameRecords(lines), count);
}

// Every share over a power of two up to 64, each part written with one
// digit or two, in each place of a quotation, and shares the one-pass path
// leaves to the parser.
TEST(PlainLineRecords, AreTheParsersForEveryShare) {
  std::vector<std::string> lines;
  for (int denominator = 1; denominator <= 128; denominator *= 2)
    for (int numerator = 0; numerator <= denominator; ++numerator)
      for (const char *numeratorForm : {"%d", "%02d"})
        for (const char *denominatorForm : {"%d", "%02d"}) {
          char share[16];
          std::string form = std::string(numeratorForm) + "/" + denominatorForm;
          snprintf(share, sizeof share, form.c_str(), numerator, denominator);
          lines.push_back(std::string("5/12/93 1,000 1 ") + share + " 2 " + share + " 3 " + share +
                          "\n");
        }
  EXPECT_GT(ExpectSameRecords(lines), 200u);
}

// The ISO dates kept for the dates read: every day of two years, twice
// over, interleaved, so that kept dates are found again and displaced.
TEST(PlainLineRecords, KeptIsoDatesAreTheDatesRead) {
  std::vector<std::string> lines;
  for (int pass = 0; pass < 2; ++pass)
    for (int day = 1; day <= 31; ++day)
      for (int month = 1; month <= 12; ++month)
        for (int year : {96, 1900, 97, 2000})
          lines.push_back(std::to_string(month) + "/" + std::to_string(day) + "/" +
                          std::to_string(year) + " 1,000 1 2 3\n");
  EXPECT_EQ(ExpectSameRecords(lines), lines.size());
}

}  // namespace
