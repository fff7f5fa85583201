// The token scanner on its own: the tokens and values it hands out, the text
// it copies into OutputLine, the blanks it leaves pending and its rules.
#include "engine_test_support.h"

#include <cstring>

namespace {

using ScannerTest = EngineTest;

// A code outside the listed ones comes back as its number, so an unexpected token still shows up
// readably in a failed comparison.
std::string TokenName(int16_t code) {
  switch (code) {
    case WORD:
      return "WORD";
    case NUMBER:
      return "NUMBER";
    case GROUPNUMBER:
      return "GROUPNUMBER";
    case DATENUMBER:
      return "DATENUMBER";
    case FRACTION:
      return "FRACTION";
    case DATE:
      return "DATE";
    case EOL:
      return "EOL";
    default:
      return "code " + std::to_string(code);
  }
}

struct Scan {
  std::vector<std::string> tokens;  // name and value, as "NUMBER 52"
  std::string output;
  // Blanks met since the last copied text and not yet written: for "5/12/93  x" the output stays
  // "5/12/93" and 2 are pending.
  int pendingBlanks;
};

// Installs `line` and takes tokens until the end, as the parser would.
Scan ScanLine(const std::string &line) {
  // No length is passed, so a line under test must not contain a NUL.
  StartLine(line.c_str());
  Scan scan;
  // The end code also comes when the scanner gives a line up, so a finished loop alone does not
  // show that the whole line was read; callers check LineGivenUp for that.
  for (int16_t code = NextToken(); code != END_OF_INPUT; code = NextToken()) {
    scan.tokens.push_back(code == EOL ? "EOL" : TokenName(code) + " " + Scanner.TokenValue);
  }
  scan.output = Engine.OutputLine;
  scan.pendingBlanks = Engine.PendingBlanks;
  return scan;
}

struct ScanCase {
  const char *input;
  std::vector<std::string> tokens;
  // Holds only what scanning itself copies: grouped numbers, dates and single marks. Words, plain
  // numbers and fractions show up in the tokens alone.
  const char *output;
  int pendingBlanks;
};

class TokenTest : public EngineTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(TokenTest, LineIsCutIntoTokens) {
  const ScanCase &tc = GetParam();
  Scan scan = ScanLine(tc.input);
  EXPECT_EQ(scan.tokens, tc.tokens);
  EXPECT_EQ(scan.output, tc.output);
  EXPECT_EQ(scan.pendingBlanks, tc.pendingBlanks);
  EXPECT_FALSE(Engine.LineGivenUp);
}

// A comma or slash joins a token only when the right character follows, otherwise it is copied by
// itself: "12," gives NUMBER 12 and output ",". A DATENUMBER carries just the date as its value,
// while blanks and number go to the output with it. In "a - b & c" the dash writes one pending
// blank, the ampersand the two gathered around b, and the blank before c stays pending, hence " -
// &" and 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, TokenTest,
    ::testing::Values(
        // clang-format off
        ScanCase{"12,300", {"GROUPNUMBER 12,300"}, "12,300", 0},
        ScanCase{"  12,300", {"GROUPNUMBER 12,300"}, "  12,300", 0},
        ScanCase{"1,,2", {"GROUPNUMBER 1,,2"}, "1,,2", 0},
        ScanCase{"12,", {"NUMBER 12"}, ",", 0},
        ScanCase{"1,234/5", {"GROUPNUMBER 1,234", "NUMBER 5"}, "1,234/", 0},
        ScanCase{"5/12/93  12,300", {"DATENUMBER 5/12/93"}, "5/12/93  12,300", 0},
        ScanCase{"5/12/93 12,", {"DATENUMBER 5/12/93"}, "5/12/93 12,", 0},
        ScanCase{"5/12/93  x", {"DATE 5/12/93", "WORD x"}, "5/12/93", 2},
        ScanCase{"5/12/93 ", {"DATE 5/12/93"}, "5/12/93", 1},
        ScanCase{"5/12/93 7/8", {"DATENUMBER 5/12/93", "NUMBER 8"}, "5/12/93 7/", 0},
        ScanCase{"12/31", {"FRACTION 12/31"}, "", 0},
        ScanCase{"12/31/1993", {"DATE 12/31/1993"}, "12/31/1993", 0},
        ScanCase{"1/2/3/4", {"DATE 1/2/3", "NUMBER 4"}, "1/2/3/", 0},
        ScanCase{"12/", {"NUMBER 12"}, "/", 0},
        ScanCase{"1/2/", {"FRACTION 1/2"}, "/", 0},
        ScanCase{"N/A", {"WORD N/A"}, "", 0},
        ScanCase{"N/ ", {"WORD N"}, "/", 1},
        ScanCase{"N/A/B", {"WORD N/A", "WORD B"}, "/", 0},
        ScanCase{"ABC123", {"WORD ABC", "NUMBER 123"}, "", 0},
        ScanCase{"52.25", {"NUMBER 52", "NUMBER 25"}, ".", 0},
        ScanCase{"   :", {}, "   :", 0},
        ScanCase{"   \t", {}, "   \t", 0},
        ScanCase{"a - b & c", {"WORD a", "WORD b", "WORD c"}, " -  &", 1},
        ScanCase{"\xff\x80", {}, "\xff\x80", 0},
        ScanCase{"  \n", {"EOL"}, "", 2},
        ScanCase{"", {}, "", 0}));
// clang-format on

// Rule numbers in priority order, as yylook reports them.
TEST_F(ScannerTest, YylookReturnsTheRuleOfEachMatch) {
  // The fraction, the date with a number and the lone date stand in the order 12, 11, 10. The last
  // date is followed by a blank and "?", so it cannot match as rule 11.
  StartLine(" :-&\nab a/b 12 1,2 1/2 1/2/3 4 1/2/3 ?");
  std::vector<int> rules;
  std::vector<std::string> texts;
  for (int16_t rule = yylook(); rule != 0; rule = yylook()) {
    rules.push_back(rule);
    // The text is cut by TokenLength and copied at once, before the next match replaces it.
    texts.push_back(std::string(Scanner.TokenText, Scanner.TokenLength));
  }
  EXPECT_EQ(rules,
            (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 7, 1, 8, 1, 9, 1, 12, 1, 11, 1, 10, 1, 13}));
  EXPECT_EQ(texts.back(), "?");
  EXPECT_EQ(texts[15], "1/2/3 4");
}

TEST_F(ScannerTest, EndIsReportedAgainUntilANewLineIsInstalled) {
  StartLine("");
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  StartLine("ab");
  EXPECT_EQ(NextToken(), WORD);
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  // Asking again at the end does not move the position past the two characters.
  EXPECT_EQ(Engine.InputPos, 2);
}

TEST_F(ScannerTest, EndOfInputEmptiesThePushBackStore) {
  StartLine("5/12/93  ");
  EXPECT_EQ(NextToken(), DATE);
  EXPECT_EQ(Engine.InputPos, 7);  // the two blanks and the end marker given back
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  EXPECT_EQ(Engine.InputPos, 9);  // at the end marker, read and given back
  EXPECT_EQ(Engine.PendingBlanks, 2);
}

TEST_F(ScannerTest, GivenBackCharactersAreReadAgainInInputOrder) {
  StartLine("xyz");
  const char *cursor = Engine.InputLine;
  std::string read;
  for (int c = ReadChar(cursor); c != 0; c = ReadChar(cursor)) {
    read += static_cast<char>(c);
  }
  // Characters go back last read first: the end marker, z, then y. Reading on yields y and z
  // again, so "xyz" becomes "xyzyz".
  PushBackChar(cursor);  // the end marker
  PushBackChar(cursor);  // z
  PushBackChar(cursor);  // y
  for (int c = ReadChar(cursor); c != 0; c = ReadChar(cursor)) {
    read += static_cast<char>(c);
  }
  EXPECT_EQ(read, "xyzyz");
  PushBackChar(cursor);
  EXPECT_EQ(ReadChar(cursor), 0);
}

TEST_F(ScannerTest, ReadInputCharHandsOutHighCodesAndThenTheEndMarker) {
  // The literal is split because "a" is a hex digit and would otherwise be taken into the \xff
  // escape.
  StartLine(
      "\xff"
      "a");
  // A sign-extended char would give -1 here, the same value as the end marker.
  EXPECT_EQ(ReadInputChar(), 255);
  EXPECT_EQ(ReadInputChar(), 'a');
  EXPECT_EQ(ReadInputChar(), -1);
  EXPECT_EQ(ReadInputChar(), -1);
  EXPECT_EQ(Engine.InputPos, 2);
}

TEST_F(ScannerTest, TokenOf255CharactersFitsItsValue) {
  std::string word(255, 'w');
  StartLine(word.c_str());
  EXPECT_EQ(NextToken(), WORD);
  EXPECT_EQ(std::string(Scanner.TokenValue), word);
}

TEST_F(ScannerTest, TokenOver255CharactersStopsTheScanner) {
  // One character more than a token value can take; "cd" after it is never handed out.
  std::string line = "ab " + std::string(256, '9') + " cd";
  StartLine(line.c_str());
  EXPECT_EQ(NextToken(), WORD);
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  EXPECT_TRUE(Engine.LineGivenUp);
}

TEST_F(ScannerTest, CopyThatWouldPass511CharactersStopsTheScanner) {
  std::string line(300, ':');
  StartLine(line.c_str());
  // Set after StartLine, which begins the line's output anew. From 300 characters, 211 colons
  // still fit up to 511, and the 212th is the one that stops the scanner.
  Engine.OutputLength = 300;  // as if the line had grown by quotations
  memset(Engine.OutputLine, '=', 300);
  Engine.OutputLine[300] = '\0';
  EXPECT_EQ(NextToken(), END_OF_INPUT);
  EXPECT_TRUE(Engine.LineGivenUp);
  EXPECT_EQ(Engine.OutputLength, 511);
  EXPECT_EQ(Engine.InputPos, 212);  // nothing read after the character that did not fit
}

TEST_F(ScannerTest, AppendsAndFlushesStopAt511Characters) {
  StartLine("");
  AppendOutput(std::string(510, 'x').c_str());
  // 510 and 2 would make 512, so neither blank is written, yet the count is cleared.
  Engine.PendingBlanks = 2;
  FlushBlanks();
  EXPECT_TRUE(Engine.LineGivenUp);
  EXPECT_EQ(Engine.PendingBlanks, 0);
  AppendOutput("y");  // nothing more is written once the line is given up
  EXPECT_EQ(std::string(Engine.OutputLine), std::string(510, 'x'));

  // Installing a line also clears the given-up mark left by the first half.
  StartLine("");
  AppendOutput(std::string(510, 'x').c_str());
  Engine.PendingBlanks = 1;
  FlushBlanks();
  EXPECT_FALSE(Engine.LineGivenUp);
  EXPECT_EQ(Engine.OutputLength, 511);
  // A negative count writes nothing, and does not give the line up even when the output is full.
  Engine.PendingBlanks = -3;
  FlushBlanks();
  EXPECT_FALSE(Engine.LineGivenUp);
  EXPECT_EQ(Engine.OutputLength, 511);
}

}  // namespace
