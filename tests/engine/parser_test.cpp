// The quote parser: what it accepts, the order in which its text and the
// scanner's land in OutputLine, and the allocation of its stacks.
#include "engine_test_support.h"

namespace {

using ParserTest = EngineTest;

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

// "   %s  %s  %s" with the prices right-aligned in ten characters each.
std::string QuoteText(const std::string &first, const std::string &second,
                      const std::string &third) {
  return Blanks(13 - first.size()) + first + Blanks(12 - second.size()) + second +
         Blanks(12 - third.size()) + third;
}

class OutputOrderTest : public EngineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(OutputOrderTest, QuotationIsWrittenWhereItIsReduced) {
  Conversion c = Convert(GetParam().input);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.text, GetParam().expected);

  char reference[LINE_CAPACITY];
  size_t referenceLength;
  const std::string &input = GetParam().input;
  EXPECT_EQ(ConvertLineByTables(input.c_str(), input.size(), reference, &referenceLength), 1);
  EXPECT_EQ(std::string(reference), GetParam().expected) << "the table-driven parser";
}

INSTANTIATE_TEST_SUITE_P(
    Quotations, OutputOrderTest,
    ::testing::Values(
        // The scanner takes "5/12/93 52" as the DATENUMBER.
        LineCase{"5/12/93 52 51 50 49\n",
                 "5/12/93 52" + Blanks(8) + "51.00" + Blanks(7) + "50.00" + Blanks(7) + "49.00\n"},
        // DATE, a copied dash, GROUPNUMBER.
        LineCase{"5/12/93 - 1,000 1 2 3\n", "5/12/93 - 1,000" + Blanks(9) + "1.00" + Blanks(8) +
                                                "2.00" + Blanks(8) + "3.00\n"},
        // Commas read while looking past each price come out before the prices.
        LineCase{"5/12/93 12,300 52, 51, 50\n", "5/12/93 12,300 , ," + Blanks(8) + "52.00" +
                                                    Blanks(7) + "51.00" + Blanks(7) + "50.00\n"},
        // A bare third price: the blank read after it is dropped.
        LineCase{"XYZ  5/12/93 12,300 52 51 50 XYZ\n", "XYZ  5/12/93 12,300" + Blanks(8) + "52.00" +
                                                           Blanks(7) + "51.00" + Blanks(7) +
                                                           "50.00XYZ\n"},
        // A third price with a fraction is reduced at once: the blank stays.
        LineCase{
            "5/12/93 12,300 52 1/16 51 3/16 52 7/8 x\n",
            "5/12/93 12,300" + Blanks(8) + "52.06" + Blanks(7) + "51.19" + Blanks(7) + "52.88 x\n"},
        // Two quotations, the first ending in a fraction: each where it stands.
        LineCase{"A 1/1/93 1,000 1 2 3 1/2 and 2/2/93 2,000 4 5 6 end\n",
                 "A 1/1/93 1,000" + Blanks(9) + "1.00" + Blanks(8) + "2.00" + Blanks(8) +
                     "3.50 and 2/2/93 2,000" + Blanks(9) + "4.00" + Blanks(8) + "5.00" + Blanks(8) +
                     "6.00end\n"},
        // The first ending in a bare number: the next date is matched while
        // the parser looks past that number; it comes after the prices, with
        // the blanks it flushed.
        LineCase{"1/1/93 1,000 1 2 3 2/2/93 2,000 4 5 6\n",
                 "1/1/93 1,000" + QuoteText("1.00", "2.00", "3.00") + "    2/2/93 2,000" +
                     QuoteText("4.00", "5.00", "6.00") + "\n"},
        // A character copied inside a quotation flushes the blanks before it.
        LineCase{"5/12/93 12,300  52 :  51 & 50\n", "5/12/93 12,300   :   &" + Blanks(8) + "52.00" +
                                                        Blanks(7) + "51.00" + Blanks(7) +
                                                        "50.00\n"},
        // The states that reduce at once, each followed by a character the
        // scanner copies: read ahead, it would land before their text.
        // A third price with a fraction (20), R12 (22) and the quotation (9):
        LineCase{"1/1/93 1,000 1 2 3 1/2 : x\n",
                 "1/1/93 1,000" + QuoteText("1.00", "2.00", "3.50") + " : x\n"},
        // R11 (23):
        LineCase{"5/12/93 - 1,000 1 2 3 1/2 &x\n",
                 "5/12/93 - 1,000" + QuoteText("1.00", "2.00", "3.50") + " &x\n"},
        // A WORD (6) and a NUMBER (7) outside a quotation:
        LineCase{"A: 7- 1/1/93 1,000 1 2 3\n",
                 "A: 7- 1/1/93 1,000" + QuoteText("1.00", "2.00", "3.00") + "\n"},
        // A newline alone (4) and one after a list (13):
        LineCase{"\n:1/1/93 1,000 1 2 3\n.\n",
                 "\n:1/1/93 1,000" + QuoteText("1.00", "2.00", "3.00") + "\n.\n"}));

TEST_F(ParserTest, EmptyInputIsAcceptedAndWritesNothing) {
  StartLine("");
  EXPECT_EQ(yyparse(), 0);
  EXPECT_EQ(std::string(Engine.OutputLine), "");
}

TEST_F(ParserTest, NewlineAloneWritesThePendingBlanksAndTheNewline) {
  StartLine("  \n");
  EXPECT_EQ(yyparse(), 0);
  EXPECT_EQ(std::string(Engine.OutputLine), "  \n");
}

// A WORD or NUMBER outside a quotation is written as soon as it is read.
TEST_F(ParserTest, SyntaxErrorLeavesWhatWasWrittenBeforeIt) {
  StartLine("XYZ 52 1/4 more\n");
  EXPECT_EQ(yyparse(), 1);
  EXPECT_EQ(std::string(Engine.OutputLine), "XYZ 52");
  EXPECT_EQ(Engine.PendingBlanks, 1);
  // Only the blank that ended the fraction was read after it, and given back:
  // it is the next character to be read.
  EXPECT_EQ(Engine.InputPos, 10);
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{"syntax error"});
}

struct GrammarCase {
  const char *input;
  int result;
};

class GrammarTest : public EngineTest, public ::testing::WithParamInterface<GrammarCase> {};

TEST_P(GrammarTest, LineIsAcceptedOrRejected) {
  StartLine(GetParam().input);
  EXPECT_EQ(yyparse(), GetParam().result);
  EXPECT_EQ(ReportedMessages.size(), GetParam().result == 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GrammarTest,
    ::testing::Values(GrammarCase{"words 12 and 5/12/93\n", 0},
                      // clang-format off
                      GrammarCase{"a\nb\n\nc\n", 0},
                      GrammarCase{"  \n  ", 0},
                      GrammarCase{"- & :", 0},
                      GrammarCase{"no newline", 1},  // a line with content ends in EOL
                      GrammarCase{"5/12/93 12,300 1 2 3", 1},
                      GrammarCase{"5/12/93 12,300 52 1/4 51 3/4\n", 1},  // two prices
                      GrammarCase{"5/12/93 52 1/4 51 3/4 52\n", 1},      // price starts with a fraction
                      GrammarCase{"Volume 1,000 shares\n", 1},
                      GrammarCase{"1/2\n", 1},
                      GrammarCase{"5/12/93 12,300\n", 1},
                      GrammarCase{"a\n1,000\n", 1}));
// clang-format on

// ---- The stacks ---------------------------------------------------------

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "a\n";
  }
  return text;
}

TEST_F(ParserTest, StacksAreAllocatedForAHundredEntriesAndFreed) {
  Convert("5/12/93 12,300 1 2 3\n");
  EXPECT_EQ(StackLog.firstAllocations, 2);
  EXPECT_EQ(StackLog.growths, 0);
  EXPECT_EQ(StackLog.requestedSizes, (std::vector<size_t>{100 * sizeof(int16_t), 100 * 256}));
  EXPECT_EQ(StackLog.frees, 2);
}

TEST_F(ParserTest, StacksGrowByAHundredForATextOfManyLines) {
  std::string text = Lines(200);
  Conversion c = Convert(text);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.text, text);
  EXPECT_EQ(StackLog.growths, 4);  // two steps, both stacks each time
  EXPECT_EQ(StackLog.requestedSizes, (std::vector<size_t>{200, 25600, 400, 51200, 600, 76800}));
}

// Every line of a text keeps one entry on the stacks until the end (the
// file rules nest to the right), so a hundred lines fill the first hundred.
TEST_F(ParserTest, StacksGrowOnlyNearAHundredLines) {
  std::string newlines(99, '\n');
  Convert(newlines);
  EXPECT_EQ(StackLog.growths, 0);
  Convert(newlines + "\n");
  EXPECT_EQ(StackLog.growths, 2);
  Convert(Lines(98));
  EXPECT_EQ(StackLog.growths, 2);
  Convert(Lines(99));
  EXPECT_EQ(StackLog.growths, 4);
}

TEST_F(ParserTest, FailedGrowthReportsStackOverflow) {
  StackLog.failGrowth = true;
  std::string text = Lines(150);
  Conversion c = Convert(text);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, text);
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{StackOverflowMessage});
  EXPECT_STRNE(StackOverflowMessage, "syntax error");
  EXPECT_STRNE(StackOverflowMessage, "out of memory");
}

// The rejected line comes back tidied: two blanks without a newline become
// one blank and a newline.
TEST_F(ParserTest, FailedFirstAllocationReportsOutOfMemory) {
  for (int failing : {1, 2}) {
    for (const LineCase &line :
         {LineCase{"5/12/93 12,300 1 2 3   \n", "5/12/93 12,300 1 2 3\n"}, LineCase{"  ", " \n"}}) {
      SCOPED_TRACE(failing);
      SCOPED_TRACE(line.input);
      ReportedMessages.clear();
      StackLog = StackAllocatorLog();
      StackLog.failFirstAllocationNumber = failing;
      Conversion c = Convert(line.input);
      EXPECT_EQ(c.status, -1);
      EXPECT_EQ(c.text, line.expected);
      EXPECT_EQ(ReportedMessages, std::vector<std::string>{"out of memory"});
      EXPECT_EQ(Engine.InputPos, 0);  // nothing was read
      EXPECT_EQ(StackLog.liveBlocks, 0);
    }
  }
}

TEST_F(ParserTest, OutOfMemoryInTheEditorStops) {
  ReportStopsConversion = true;
  StackLog.failFirstAllocationNumber = 1;
  Conversion c = Convert("abc\n");
  EXPECT_EQ(c.status, -2);
  EXPECT_EQ(c.text, UntouchedResult());
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{"out of memory"});
}

// The standard allocator keeps the blocks of one parse for the next; grown
// blocks go back to the heap. Under the sanitizers a block used after it
// was given back, or given back twice, would show here.
TEST_F(ParserTest, StandardAllocatorServesParseAfterParse) {
  SetParserStackAllocator(nullptr);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Convert("5/12/93 12,300 1 2 3\n").status, 1);
    std::string text = Lines(250);
    Conversion grown = Convert(text);
    EXPECT_EQ(grown.status, 0);
    EXPECT_EQ(grown.text, text);
    EXPECT_EQ(Convert("abc\n").text, "abc\n");
  }
}

TEST_F(ParserTest, StandardAllocatorIsRestoredByNull) {
  SetParserStackAllocator(nullptr);
  Conversion c = Convert(Lines(150));
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(StackLog.firstAllocations, 0);
}

}  // namespace
