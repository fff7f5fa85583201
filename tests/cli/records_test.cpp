// tickdec --csv and --jsonl: which quotations give records, what their
// fields hold, how the prices are rounded, and the options that are refused.
#include "../real_table_lines.h"
#include "process.h"
#include "quotation_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The engine's prices are read here through ConvertLine, which reports
// nothing this test needs.
void ReportParseError(const char *) {}

namespace {

Outcome RunWithArgs(const std::vector<std::string> &args, const std::string &input) {
  Launch launch;
  launch.args = args;
  launch.input = input;
  return RunTickdec(launch);
}

const std::string CsvHeader = "line,label,date,iso_date,volume,high,low,close\n";

// The CSV rows of `input` without the header.
std::string CsvRows(const std::string &input, std::vector<std::string> options = {}) {
  options.insert(options.begin(), "--csv");
  Outcome outcome = RunWithArgs(options, input);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.compare(0, CsvHeader.size(), CsvHeader), 0) << outcome.out;
  return outcome.out.substr(CsvHeader.size());
}

struct RecordCase {
  const char *input;
  const char *rows;  // what --csv writes for it after the header
};

// One line each: what the engine converts gives one row a quotation, and
// nothing else gives any.
const RecordCase RecordCases[] = {
    // the plain shape; the ticker before the date is the label
    {"ACME  5/12/93  12,300  52 1/4  51 3/4  52\n",
     "1,ACME,5/12/93,1993-05-12,12300,52.25,51.75,52\n"},
    // the label loses the blanks and tabs around it, not those inside
    {" \tBRK B \t5/12/93 9,750 1 1/16 2 1/256 3 3/1024\n",
     "1,BRK B,5/12/93,1993-05-12,9750,1.0625,2.00390625,3.0029296875\n"},
    // a date, a copied dash and a volume; prices with leading zeros
    {"5/12/93 - 1,000 052 1/2 07 0\n", "1,,5/12/93,1993-05-12,1000,52.5,7,0\n"},
    // fractions that do not end are rounded to six places, halves away
    // from zero; those over twos and fives end; a share over a whole one
    {"5/12/93 1,000 7 1/3 2 2/3 1 1/5\n", "1,,5/12/93,1993-05-12,1000,7.333333,2.666667,1.2\n"},
    {"5/12/93 1,000 1 5/4 0 1/7 0 1/64\n", "1,,5/12/93,1993-05-12,1000,2.25,0.142857,0.015625\n"},
    // a label that needs quoting in CSV
    {"Smith, \"Jr\" 5/12/93 1,000 1 2 3\n",
     "1,\"Smith, \"\"Jr\"\"\",5/12/93,1993-05-12,1000,1,2,3\n"},
    // two quotations on a line: the second's label is what stands between them
    {"A 5/12/93 1,000 1 2 3 B 5/13/93 2,000 4 5 6 1/2\n",
     "1,A,5/12/93,1993-05-12,1000,1,2,3\n1,B,5/13/93,1993-05-13,2000,4,5,6.5\n"},
    // no quotation, or one on a line the engine then gives up on
    {"Acme gained 1 5/8 on the week\n", ""},
    // the one-pass path's shape with prices that end before the third
    {"GRS 12/6/93 9,266 12 1/8 11 1/8\n", ""},
    {"GRS 12/6/93 9,266 12\n", ""},
    {"XYZ 52 1/4\n", ""},
    {"5/12/93 12,300 52 51 50 ABC 1/2\n", ""},
    {"5/12/93 12,300 52 1/4 51 3/4\n", ""},
    // the one-pass path's shapes with ampersands and tabs between columns
    {"S&P\t5/12/93\t12,300\t52\t1/4\t51 3/4\t52\n",
     "1,S&P,5/12/93,1993-05-12,12300,52.25,51.75,52\n"},
    {"AT&T CO\t5/12/93 1,200  101 1/2\t99 7/8\t100\n",
     "1,AT&T CO,5/12/93,1993-05-12,1200,101.5,99.875,100\n"},
    // CR LF, and a last line without a newline
    {"Q 5/12/93 1,000 1 2 3\r\n", "1,Q,5/12/93,1993-05-12,1000,1,2,3\n"},
    {"Q 5/12/93 1,000 1 2 3", "1,Q,5/12/93,1993-05-12,1000,1,2,3\n"},
};

TEST(TickdecRecords, OneRecordForEachQuotationConverted) {
  for (const RecordCase &record : RecordCases) {
    SCOPED_TRACE(record.input);
    EXPECT_EQ(CsvRows(record.input), record.rows);
  }
  // Within a run of quotation lines, as the one-pass path takes them.
  EXPECT_EQ(CsvRows("A 5/12/93 1,000 1 2 3\n"
                    "GRS 12/6/93 9,266 12 1/8 11 1/8\n"
                    "B 5/12/93 1,000 4 5 6\n"),
            "1,A,5/12/93,1993-05-12,1000,1,2,3\n3,B,5/12/93,1993-05-12,1000,4,5,6\n");
}

// Lines are counted as read, whatever the engine does with them: long
// lines that come in pieces, CR LF pairs, a NUL (a piece with one is never
// converted) and blank lines.
TEST(TickdecRecords, LineNumbersCountTheInputLines) {
  const std::string quote = "5/12/93 1,000 1 2 3";
  std::string input = quote + "\r\n" + std::string(1200, 'x') + "\n\n" + std::string("a\0b ", 4) +
                      quote + "\n" + "prose\n" + quote + "\n";
  EXPECT_EQ(CsvRows(input),
            "1,,5/12/93,1993-05-12,1000,1,2,3\n"
            "6,,5/12/93,1993-05-12,1000,1,2,3\n");
}

// Quotation lines whose gaps the prices' fields make narrower than they
// were, in a run long enough to pass the end of the block's classified
// stretch: their records are those of the same lines one by one.
TEST(TickdecRecords, RunsOfLinesLongerThanTheirOutputKeepEveryRecord) {
  std::string input, rows;
  for (int line = 1; line <= 3000; ++line) {
    int day = line % 28 + 1;
    std::string date = "5/" + std::to_string(day) + "/93";
    input += date + " 1,000 1" + std::string(static_cast<size_t>(10 + line % 11), ' ') + "2" +
             std::string(20, ' ') + "3 1/2\n";
    char iso[16];
    snprintf(iso, sizeof iso, "1993-05-%02d", day);
    rows += std::to_string(line) + ",," + date + "," + iso + ",1000,1,2,3.5\n";
  }
  EXPECT_EQ(CsvRows(input), rows);
}

// The quotations of a converted line of the real tables, whose input holds
// no point: three "%10.2f" figures each, a point and two decimals.
size_t QuotationCount(const std::string &converted) {
  auto digit = [&](size_t at) { return converted[at] >= '0' && converted[at] <= '9'; };
  size_t figures = 0;
  for (size_t point = converted.find('.'); point != std::string::npos;
       point = converted.find('.', point + 1)) {
    bool hundredths = point + 2 < converted.size() && digit(point + 1) && digit(point + 2) &&
                      (point + 3 == converted.size() || !digit(point + 3));
    if (hundredths)
      ++figures;
  }
  return figures / 3;
}

// The lines of real tables: a line the engine leaves as read gives no
// record, and the others one for each quotation the text output converts,
// holding its figures at two places.
TEST(TickdecRecords, RealTableLinesGiveTheQuotationsTheTextConverts) {
  for (const RealTableLine &line : RealTableLines()) {
    SCOPED_TRACE(line.shape);
    std::string rows = CsvRows(line.input + "\n", {"--decimals", "2"});
    std::string converted = line.converted;
    size_t records = 0;
    size_t from = 0;
    for (size_t start = 0; start < rows.size(); ++records) {
      size_t end = rows.find('\n', start);
      std::string row = rows.substr(start, end - start);
      start = end + 1;
      // The last three fields are the prices.
      size_t close = row.rfind(',');
      size_t low = row.rfind(',', close - 1);
      size_t high = row.rfind(',', low - 1);
      std::string text = QuotationText(row.substr(high + 1, low - high - 1),
                                       row.substr(low + 1, close - low - 1), row.substr(close + 1));
      size_t at = converted.find(text, from);
      EXPECT_NE(at, std::string::npos) << row;
      if (at != std::string::npos)
        from = at + text.size();
    }
    EXPECT_EQ(records, QuotationCount(converted)) << rows;
  }
}

struct DateCase {
  const char *date;
  const char *century;  // --century, or null for the default
  const char *iso;
};

// Month, day and year; a two-digit year in the century given, 19 unless
// told; anything that is not a day of the calendar gives no ISO date.
const DateCase DateCases[] = {
    // clang-format off
    {"5/12/93", nullptr, "1993-05-12"},  {"05/02/93", nullptr, "1993-05-02"},
    {"2/29/96", nullptr, "1996-02-29"},  {"2/29/00", nullptr, ""},
    {"2/29/00", "20", "2000-02-29"},     {"12/31/99", "18", "1899-12-31"},
    {"2/29/1900", nullptr, ""},          {"2/29/2000", nullptr, "2000-02-29"},
    {"12/31/1999", "18", "1999-12-31"},  {"13/1/93", nullptr, ""},
    {"0/1/93", nullptr, ""},             {"4/31/93", nullptr, ""},
    {"4/0/93", nullptr, ""},             {"1/1/935", nullptr, ""},
    {"1/1/0000", nullptr, ""},           {"001/1/93", nullptr, ""},
    {"1/001/93", nullptr, ""},           {"1/1/3", nullptr, ""},
    // clang-format on
};

TEST(TickdecRecords, IsoDates) {
  for (const DateCase &date : DateCases) {
    SCOPED_TRACE(date.date);
    std::vector<std::string> options;
    if (date.century)
      options = {"--century", date.century};
    std::string rows = CsvRows(std::string(date.date) + " 1,000 1 2 3\n", options);
    EXPECT_EQ(rows, std::string("1,,") + date.date + "," + date.iso + ",1000,1,2,3\n");
  }
}

struct DecimalsCase {
  const char *places;
  const char *prices;  // high, low and close of "52 1/8  51 3/8  0 2/3"
};

// The text output's sum rounded at every number of places, halves away
// from zero (52 1/8 is 52.13 at two, as tickdec writes it; half to even
// would give 52.12); 2/3 is summed as a float, 0.666666686...
const DecimalsCase DecimalsCases[] = {
    {"0", "52,51,1"},
    {"1", "52.1,51.4,0.7"},
    {"2", "52.13,51.38,0.67"},
    {"3", "52.125,51.375,0.667"},
    {"8", "52.12500000,51.37500000,0.66666669"},
};

TEST(TickdecRecords, DecimalsRoundHalvesAwayFromZero) {
  for (const DecimalsCase &decimals : DecimalsCases) {
    SCOPED_TRACE(decimals.places);
    EXPECT_EQ(CsvRows("5/12/93 1,000 52 1/8 51 3/8 0 2/3\n", {"--decimals", decimals.places}),
              std::string("1,,5/12/93,1993-05-12,1000,") + decimals.prices + "\n");
  }
  EXPECT_EQ(CsvRows("5/12/93 1,000 0 1/2 2 1/2 9 999/1000\n", {"--decimals", "0"}),
            "1,,5/12/93,1993-05-12,1000,1,3,10\n");
  // A carry runs through the decimals into the units.
  EXPECT_EQ(CsvRows("5/12/93 1,000 0 249/250 9 99/100 0 1/3\n", {"--decimals", "1"}),
            "1,,5/12/93,1993-05-12,1000,1.0,10.0,0.3\n");
  // 7/40 is 0.175 exactly; as a float (0.17499999... and 1.17499995...) a
  // little less, and beside a whole part past 16 bits, as a double, a
  // little more (40000.17500000000291...): the text output writes 0.17,
  // 40000.18 and 1.17, and so do two places. Without --decimals the values
  // stay exact.
  const std::string sevenFortieths = "5/12/93 1,000 0 7/40 40000 7/40 1 7/40\n";
  EXPECT_EQ(CsvRows(sevenFortieths, {"--decimals", "2"}),
            "1,,5/12/93,1993-05-12,1000,0.17,40000.18,1.17\n");
  EXPECT_EQ(CsvRows(sevenFortieths, {"--decimals", "3"}),
            "1,,5/12/93,1993-05-12,1000,0.175,40000.175,1.175\n");
  EXPECT_EQ(CsvRows(sevenFortieths), "1,,5/12/93,1993-05-12,1000,0.175,40000.175,1.175\n");
}

// --decimals 2 gives tickdec's own figures: for every fraction of one or
// two digits over one or two, beside whole parts on the integer path, the
// float sum and the double sum, the record rounds to the same hundredths.
TEST(TickdecRecords, TwoDecimalsAreTheTextOutputsFigures) {
  const char *const wholes[] = {"0", "1", "52", "999", "9999", "32767", "32768", "1234567"};
  for (const char *whole : wholes) {
    for (int denominator = 1; denominator < 100; ++denominator) {
      for (int numerator = 0; numerator < 100; ++numerator) {
        std::string fraction = std::to_string(numerator) + "/" + std::to_string(denominator);
        std::string line = std::string("5/12/93 1,000 ") + whole + " " + fraction + " 1 1\n";
        char result[LINE_CAPACITY];
        ASSERT_EQ(ConvertLine(line.c_str(), result), 1) << line;
        std::string text = result;
        size_t start = text.find_first_not_of(' ', text.find("1,000") + 5);
        std::string figure = text.substr(start, text.find(' ', start) - start);
        EXPECT_EQ(PriceValue(whole, strlen(whole), fraction.data(), fraction.size(), 2), figure)
            << line;
      }
    }
  }
}

// JSON Lines: the same keys, numbers for the line and the prices, strings
// for the rest; a label's bytes that are no UTF-8 as \udcXX escapes, valid
// UTF-8 as it is, quotes, backslashes and control characters escaped. CSV
// carries the label's bytes as they are.
TEST(TickdecRecords, JsonLinesAndTheBytesOfLabels) {
  const std::string input =
      "Z\xc3\xbcrich \xe9t\xe9 \"a\\b\"\tc \xed\xa0\x80 5/12/93 1,000 1 1/4 2 3\n";
  Outcome json = RunWithArgs({"--jsonl"}, input);
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_EQ(json.out,
            "{\"line\":1,\"label\":\"Z\xc3\xbcrich \\udce9t\\udce9 \\\"a\\\\b\\\"\\u0009c "
            "\\udced\\udca0\\udc80\",\"date\":\"5/12/93\",\"iso_date\":\"1993-05-12\","
            "\"volume\":\"1000\",\"high\":1.25,\"low\":2,\"close\":3}\n");
  EXPECT_EQ(CsvRows(input),
            "1,\"Z\xc3\xbcrich \xe9t\xe9 \"\"a\\b\"\"\tc \xed\xa0\x80\",5/12/93,1993-05-12,1000,"
            "1.25,2,3\n");
}

// A source alone is read into standard output; a source and a destination
// as in the text form.
TEST(TickdecRecords, FileForms) {
  ScratchFolder folder;
  std::string source = folder.Path("in.txt");
  std::string destination = folder.Path("out.csv");
  FILE *file = fopen(source.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("5/12/93 1,000 1 2 3\n", file);
  fclose(file);
  const std::string rows = CsvHeader + "1,,5/12/93,1993-05-12,1000,1,2,3\n";
  EXPECT_EQ(RunWithArgs({"--csv", source}, "").out, rows);
  Outcome written = RunWithArgs({source, destination, "--csv"}, "");
  EXPECT_EQ(written.exitStatus, 0);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(ReadWholeFile(destination), rows);
}

struct RefusedCase {
  std::vector<std::string> args;
  const char *message;
};

// Options tickdec cannot follow: the message on standard error, status 2,
// and nothing opened or written.
const RefusedCase RefusedCases[] = {
    {{"--csv", "--decimals", "x"}, "--decimals takes a number of places from 0 to 30, not x"},
    {{"--csv", "--decimals", "31"}, "--decimals takes a number of places from 0 to 30, not 31"},
    {{"--csv", "--decimals", "-1"}, "--decimals takes a number of places from 0 to 30, not -1"},
    {{"--csv", "--decimals"}, "--decimals needs a value"},
    {{"--jsonl", "--century", "0"}, "--century takes the hundreds of a year from 1 to 99, not 0"},
    {{"--jsonl", "--century", "1x"}, "--century takes the hundreds of a year from 1 to 99, not 1x"},
    {{"--decimals", "2"}, "--decimals and --century go with --csv or --jsonl"},
    {{"--century", "18", "in", "out"}, "--decimals and --century go with --csv or --jsonl"},
    {{"--csv", "--jsonl"}, "--csv and --jsonl exclude each other"},
    {{"--csv", "--tabs"}, "unknown option --tabs"},
    {{"--csv", "a", "b", "c"}, "too many file names"},
};

TEST(TickdecRecords, RefusedOptionsEndWithStatusTwoBeforeAnythingIsWritten) {
  ScratchFolder folder;
  std::string destination = folder.Path("out.csv");
  for (const RefusedCase &refused : RefusedCases) {
    std::vector<std::string> args = refused.args;
    SCOPED_TRACE(args.back());
    Outcome outcome = RunWithArgs(args, "5/12/93 1,000 1 2 3\n");
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, std::string("tickdec: ") + refused.message +
                               "\nUsage:  tickdec {--csv | --jsonl} [--decimals N] "
                               "[--century CC] [source [dest]]\n");
    // Given files, it touches none of them.
    args.push_back("/nonexistent/in.txt");
    args.push_back(destination);
    EXPECT_EQ(RunWithArgs(args, "").exitStatus, 2);
    EXPECT_EQ(fopen(destination.c_str(), "r"), nullptr);
  }
}

}  // namespace
