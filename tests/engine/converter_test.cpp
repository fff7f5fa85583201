// ConvertLine as its callers see it: statuses, the result buffer, the
// tidying of the line's end, rejected lines and the 511-character limit.
#include "engine_test_support.h"

#include <cstring>
#include <memory>
#include <thread>

namespace {

using ConverterTest = EngineTest;

const std::string WORKED_EXAMPLE = "5/12/93  12,300  52 1/4  51 3/4  52\n";
const std::string WORKED_RESULT = "5/12/93  12,300        52.25       51.75       52.00\n";

TEST_F(ConverterTest, WorkedExampleIsReformatted) {
  Conversion c = Convert(WORKED_EXAMPLE);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.text, WORKED_RESULT);
  EXPECT_EQ(ConvertStatus, 1);
  EXPECT_TRUE(ReportedMessages.empty());
}

// A line already in decimal form is left as it is: the period after each
// whole part could belong to the price, so the parser gives the line up.
TEST_F(ConverterTest, ConvertingTheResultAgainLeavesItAsItIs) {
  Conversion c = Convert(WORKED_RESULT);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, WORKED_RESULT);
}

class TidyingTest : public EngineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TidyingTest, EndOfLineIsTidied) {
  Conversion c = Convert(GetParam().input);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LinesWithoutQuotations, TidyingTest,
    // clang-format off
    ::testing::Values(LineCase{"abc 12   \n", "abc 12\n"},       // trailing blanks go
                      LineCase{"ab\t\n", "ab\t\n"},              // a tab is content
                      LineCase{"ab\r\n", "ab\r\n"},              // so is a carriage return
                      LineCase{"ab\n\n\n", "ab\n"},              // one newline ends the line
                      LineCase{"   \n", "   \n"},                // only blanks: length kept
                      LineCase{"\n\n\n", "\n\n\n"},              // only newlines: kept
                      LineCase{"", ""},                          // empty stays empty
                      LineCase{"   ", ""},                       // blanks never written
                      LineCase{"  \n ", "  \n"},                 // the last blank never written
                      LineCase{"a:b - c&d\n", "a:b - c&d\n"},    // copied characters
                      LineCase{"caf\xe9 \xff\x80\n", "caf\xe9 \xff\x80\n"},  // codes above 127
                      LineCase{"on 5/12/93 N/A\n", "on 5/12/93 N/A\n"}));
// clang-format on

class RejectedLineTest : public EngineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RejectedLineTest, ResultIsTheInputTidied) {
  Conversion c = Convert(GetParam().input);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, GetParam().expected);
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{"syntax error"});
}

INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, RejectedLineTest,
    ::testing::Values(
        // clang-format off
        LineCase{"Price 52 1/4\n", "Price 52 1/4\n"},  // fraction outside a quotation
        LineCase{"Price 52 1/4   \n", "Price 52 1/4\n"},
        LineCase{"Price 52 1/4", "Price 52 1/4\n"},
        LineCase{"abc 12", "abc 12\n"},  // content needs a newline to end its line
        LineCase{"5/12/93 12,300 1 2 3", "5/12/93 12,300 1 2 3\n"},
        LineCase{"Volume 1,000 shares\n", "Volume 1,000 shares\n"},
        LineCase{"5/12/93 12,300 52 1/4 51 3/4\n", "5/12/93 12,300 52 1/4 51 3/4\n"},
        // A quotation reformatted before the error does not count.
        LineCase{"5/12/93 12,300 1 2 3 1/2 x 1/2\n", "5/12/93 12,300 1 2 3 1/2 x 1/2\n"}));
// clang-format on

TEST_F(ConverterTest, LineAfterARejectedLineConvertsAsOnItsOwn) {
  const std::string next = "5/12/93  12,300  52 1/4  51 3/4  52\n";
  Conversion alone = Convert(next);
  // Rejected with blanks pending and characters read ahead (the blank after
  // the fraction, or the end marker when the line has no newline).
  const std::string rejectedLines[] = {
      // clang-format off
      "x  52 1/4 q\n", "x 5 1/4", "x 1,000   \n", "5/12/93 12,300 1 2\n",
      "ab  " + std::string(256, 'c') + " d\n",  // given up by the scanner
      "1/1/1 1 2 3 1/0  x\n",                   // given up by a price
      std::string(470, ':') + " 1/1/1 1 2 3 4 1/2  \n",  // given up at the limit
      // clang-format on
  };
  for (const std::string &rejected : rejectedLines) {
    SCOPED_TRACE(rejected);
    ASSERT_EQ(Convert(rejected).status, -1);
    Conversion after = Convert(next);
    EXPECT_EQ(after.status, alone.status);
    EXPECT_EQ(after.text, alone.text);
  }
  EXPECT_EQ(Convert("x 1/2").status, -1);
  EXPECT_EQ(Convert("  abc\n").text, "  abc\n");
}

TEST_F(ConverterTest, StatusIsOneOnlyForLinesWithAQuotation) {
  EXPECT_EQ(Convert("5/12/93 12,300 1 2 3\n").status, 1);
  EXPECT_EQ(Convert("no quotation 5/12/93 here\n").status, 0);
  EXPECT_EQ(ConvertStatus, 0);
}

// A report that stores -2 (the editor's does when the parser is out of
// memory): ConvertLine stops at once and leaves the result buffer as it was.
TEST_F(ConverterTest, FatalReportLeavesTheResultUntouched) {
  ReportStopsConversion = true;
  for (const char *line : {"Price 52 1/4\n", "5/12/93 12,300 1 2 3 1/2 x 1/2\n"}) {
    SCOPED_TRACE(line);
    Conversion c = Convert(line);
    EXPECT_EQ(c.status, -2);
    EXPECT_EQ(c.text, UntouchedResult());
  }
  EXPECT_EQ(ReportedMessages.size(), 2u);
}

// ---- The 511-character limit -------------------------------------------

// "1/1/1 1" is a DATENUMBER and 2, 3, 4 1/2 its prices: 17 characters in,
// 7 + 37 = 44 out.
const std::string QUOTE_WITH_FRACTION = "1/1/1 1 2 3 4 1/2";
const std::string QUOTE_TEXT = "1/1/1 1         2.00        3.00        4.50";

std::string Dashes(size_t count) {
  return std::string(count, '-');
}

TEST_F(ConverterTest, OutputOfExactly511CharactersIsKept) {
  std::string line = Dashes(465) + " " + QUOTE_WITH_FRACTION + "\n";
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.text, Dashes(465) + " " + QUOTE_TEXT + "\n");
  EXPECT_EQ(c.text.size(), 511u);
}

TEST_F(ConverterTest, OutputPassing511CharactersGivesTheLineUp) {
  std::string line = Dashes(466) + " " + QUOTE_WITH_FRACTION + "\n";
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, line);
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{"syntax error"});
  EXPECT_LE(strlen(Engine.OutputLine), 511u);
}

// Blanks count when they are flushed, even those the tidying would drop.
TEST_F(ConverterTest, FlushedTrailingBlanksCountTowardsTheLimit) {
  std::string blanks(20, ' ');
  std::string fits = Dashes(445) + " " + QUOTE_WITH_FRACTION + blanks + "\n";
  Conversion kept = Convert(fits);
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.text, Dashes(445) + " " + QUOTE_TEXT + "\n");

  std::string over = Dashes(446) + " " + QUOTE_WITH_FRACTION + blanks + "\n";
  Conversion given_up = Convert(over);
  EXPECT_EQ(given_up.status, -1);
  EXPECT_EQ(given_up.text, Dashes(446) + " " + QUOTE_WITH_FRACTION + "\n");
}

TEST_F(ConverterTest, ManyQuotationsOnOneLineAreGivenUpWhole) {
  std::string line;
  while (line.size() + 12 <= 500) {
    line += "1/1/1 1 2 3 ";
  }
  line += "\n";
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, line.substr(0, line.size() - 2) + "\n");
}

// 511 characters of content and no newline: the closing newline would be
// the 512th character.
TEST_F(ConverterTest, TidyingThatNeedsA512thCharacterGivesUp) {
  std::string line = Dashes(511);
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, line);  // the input as it is
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{"syntax error"});

  EXPECT_EQ(Convert(Dashes(510)).text, Dashes(510) + "\n");
  EXPECT_EQ(Convert(Dashes(510) + " ").text, Dashes(510) + "\n");
}

TEST_F(ConverterTest, TidyingOverflowOfTheOutputGivesBackTheInputTidied) {
  std::string line = Dashes(466) + " " + QUOTE_WITH_FRACTION;  // 484 in, 511 out
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, line + "\n");
}

TEST_F(ConverterTest, RejectedLineWhoseTidyingNeedsA512thCharacterComesBackAsItIs) {
  std::string line = Dashes(505) + " x 1/2";
  ASSERT_EQ(line.size(), 511u);
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, line);
}

TEST_F(ConverterTest, TidyingOverflowStopsWhenTheReportStops) {
  ReportStopsConversion = true;
  Conversion c = Convert(Dashes(511));
  EXPECT_EQ(c.status, -2);
  EXPECT_EQ(c.text, UntouchedResult());
}

// ---- Tokens longer than 255 characters ----------------------------------

struct LongTokenCase {
  std::string input;
  int status;
};

class TokenLengthTest : public EngineTest, public ::testing::WithParamInterface<LongTokenCase> {};

TEST_P(TokenLengthTest, TokensOver255CharactersGiveTheLineUp) {
  const LongTokenCase &tc = GetParam();
  Conversion c = Convert(tc.input);
  EXPECT_EQ(c.status, tc.status);
  if (tc.status == -1) {
    EXPECT_EQ(c.text, tc.input);
    EXPECT_EQ(ReportedMessages, std::vector<std::string>{"syntax error"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, TokenLengthTest,
    ::testing::Values(LongTokenCase{std::string(255, 'a') + "\n", 0},
                      LongTokenCase{std::string(256, 'a') + "\n", -1},
                      LongTokenCase{
                          "x " + std::string(200, 'a') + "/" + std::string(55, 'b') + "\n", -1},
                      LongTokenCase{std::string(256, '7') + "\n", -1},
                      LongTokenCase{"5/12/93 " + std::string(250, '1') + "\n", -1},
                      LongTokenCase{"1/1/1 1 2 3 1/" + std::string(254, '1') + "\n", -1},
                      LongTokenCase{"5/12/93 1" + std::string(253, ',') + "2\n", -1},
                      // A DATENUMBER long only by its blanks.
                      LongTokenCase{"5/12/93" + std::string(242, ' ') + "12,300 1 2 3\n", 1},
                      LongTokenCase{"5/12/93" + std::string(243, ' ') + "12,300 1 2 3\n", -1}));

TEST_F(ConverterTest, LongerInputThanTheLimitIsCutTo511Characters) {
  std::string line = Dashes(600) + "\n";
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, Dashes(511));
}

// A caller that knows the length hands over characters that need no
// terminator, and learns the result's length.
TEST_F(ConverterTest, LineOfKnownLengthConvertsAsTheSameZeroTerminatedLine) {
  for (const std::string &line : {WORKED_EXAMPLE, std::string("abc 12   \n"),
                                  std::string("5/12/93 1 2 3 1/0\n"), std::string("   ")}) {
    std::string unterminated = line + "9/9/99 1 2 3 4\n";
    char result[LINE_CAPACITY];
    size_t resultLength = 0;
    int16_t status = ConvertLineOfLength(unterminated.data(), line.size(), result, &resultLength);
    Conversion expected = Convert(line);
    EXPECT_EQ(status, expected.status) << line;
    EXPECT_EQ(std::string(result), expected.text) << line;
    EXPECT_EQ(resultLength, expected.text.size()) << line;
  }
}

// A line that ends in a newline is read where it lies: no character behind
// its length is read (the buffer holds exactly the line, for the address
// sanitizer), whatever token ends it, and a line given up is still taken
// whole, with InputLine holding it for the report. The standard allocator
// is left alone once it keeps its blocks, so no allocation fills InputLine.
TEST_F(ConverterTest, LineEndingInANewlineIsReadOnlyUpToItsLength) {
  SetParserStackAllocator(nullptr);
  for (const std::string &line :
       {WORKED_EXAMPLE, std::string("7\n"), std::string("1/2\n"), std::string("ab\n"),
        std::string("1,2\n"), std::string("5/12/93\n"), std::string("5/12/93 12,300\n"),
        std::string("  \n"), std::string("\n"), std::string("a\nb 1\n\n"),
        std::string("5/12/93 1 2 3 1/0\n"), std::string("5/12/93 12,300 52 1/4 51 3/4 52 1/8\n")}) {
    std::unique_ptr<char[]> exact(new char[line.size()]);
    memcpy(exact.get(), line.data(), line.size());
    ReportedMessages.clear();
    char result[LINE_CAPACITY];
    size_t resultLength = 0;
    int16_t status = ConvertLineOfLength(exact.get(), line.size(), result, &resultLength);
    bool reported = !ReportedMessages.empty();
    std::string inputAtReport(Engine.InputLine);
    Conversion expected = Convert(line);
    EXPECT_EQ(status, expected.status) << line;
    EXPECT_EQ(std::string(result), expected.text) << line;
    EXPECT_EQ(resultLength, expected.text.size()) << line;
    if (reported) {
      EXPECT_EQ(inputAtReport, line);
    }
  }
}

// Each thread has its own line buffers: threads converting at the same time
// get what one thread alone gets.
TEST_F(ConverterTest, ThreadsConvertingSideBySideGetTheSameResults) {
  // The counting allocator keeps one log for the process; the standard one
  // keeps its blocks per thread.
  SetParserStackAllocator(nullptr);
  const std::vector<std::string> lines = {WORKED_EXAMPLE,
                                          "5/13/93   9,750  52 5/8  51 7/8  52 3/8\n",
                                          "Acme Castings gained on the week.\n", "   \n"};
  std::vector<std::string> alone;
  for (const std::string &line : lines) {
    alone.push_back(Convert(line).text);
  }
  auto convertMany = [&](size_t offset, bool *same) {
    *same = true;
    char result[LINE_CAPACITY];
    for (int round = 0; round < 20000; ++round) {
      size_t which = (static_cast<size_t>(round) + offset) % lines.size();
      ConvertLine(lines[which].c_str(), result);
      *same = *same && alone[which] == result;
    }
  };
  bool same[2];
  std::thread first(convertMany, 0, &same[0]);
  std::thread second(convertMany, 1, &same[1]);
  first.join();
  second.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

}  // namespace
