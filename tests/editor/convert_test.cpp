// Convert All Quotes: every line through the engine, reformatted lines
// replaced in place, rejected lines left as they are, the run stopped by the
// engine's lack of memory or the edit control's limit, the hourglass given
// back.
#include "editor_test_support.h"

#include "../real_table_lines.h"

#include "engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

const std::string QUOTE_1 = "5/12/93  12,300  52 1/4  51 3/4  52";
const std::string QUOTE_2 = "5/13/93   9,750  52 5/8  51 7/8  52 3/8";
const std::string QUOTE_3 = "5/14/93  11,020  53 1/8  52 1/4  52 7/8";
// The lines as the engine reformats them, written out: the tests compare
// with these, not with a second run of Convert All's loop.
const std::string CONVERTED_1 = "5/12/93  12,300        52.25       51.75       52.00";
const std::string CONVERTED_2 = "5/13/93   9,750        52.63       51.88       52.38";
const std::string CONVERTED_3 = "5/14/93  11,020        53.13       52.25       52.88";
// A fraction outside a quotation: the parser rejects the line.
const std::string REJECTED = "Acme gained 3/4 on the week";

// What tickdec writes for the file at `path`.
std::string TickdecOutput(const std::string &path) {
  std::string output;
  FILE *pipe = popen((std::string(TICKDEC_PATH) + " < '" + path + "'").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "tickdec could not be run";
    return output;
  }
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, count);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return output;
}

void ConvertAll() {
  MenuChoice choice = ChooseMenuItem("Edit", "Convert All Quotes");
  ASSERT_TRUE(choice.found);
  ASSERT_FALSE(choice.grayed);
}

int ParsesStarted;
void *CountingAllocator(void *block, size_t bytes) {
  if (bytes == 0) {
    std::free(block);
    return nullptr;
  }
  if (block == nullptr) {
    ++ParsesStarted;
  }
  return std::realloc(block, bytes);
}

void *FailingAllocator(void *block, size_t bytes) {
  if (bytes == 0) {
    std::free(block);
  }
  return nullptr;
}

class ConvertTest : public EditorTest {
 protected:
  void TearDown() override {
    SetParserStackAllocator(nullptr);
    EditorTest::TearDown();
  }
};

}  // namespace

TEST_F(ConvertTest, QuotationsOnAdjacentLinesAreAllReformatted) {
  const std::string text = "ACME CASTINGS\n" + QUOTE_1 + "\n" + QUOTE_2 + "\n" + QUOTE_3 +
                           "\n\nClosing prices   \n\n" + QUOTE_1;
  StartWith(text);
  ConvertAll();
  // Every quotation changed, every other line (trailing blanks too) stayed.
  EXPECT_EQ(EditText(), "ACME CASTINGS\n" + CONVERTED_1 + "\n" + CONVERTED_2 + "\n" + CONVERTED_3 +
                            "\n\nClosing prices   \n\n" + CONVERTED_1);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(CursorShapeShown(), CursorShape::Arrow);
}

TEST_F(ConvertTest, LinesWithoutQuotationsStayExactlyAsTheyWere) {
  const std::string text = "word 12   \n\n   \nplain text\t\n5/12/93 is a date  ";
  StartWith(text);
  SetParserStackAllocator(CountingAllocator);
  ConvertAll();
  EXPECT_EQ(EditText(), text);
  // The engine saw each non-empty line once, the empty one never.
  int editorParses = ParsesStarted;
  ParsesStarted = 0;
  char result[512];
  for (const char *line : {"word 12   \n", "   \n", "plain text\t\n", "5/12/93 is a date  \n"}) {
    EXPECT_EQ(ConvertLine(line, result), 0) << line;
  }
  EXPECT_GT(ParsesStarted, 0);
  EXPECT_EQ(editorParses, ParsesStarted);
  // Nothing was replaced, so the document is not modified: Exit asks nothing.
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(ConvertTest, ProseBetweenQuotationsIsLeftAndTheRunGoesOn) {
  const std::string text = QUOTE_1 + "\n" + QUOTE_2 + "\n" + REJECTED + "\n" + QUOTE_3 + "\n";
  StartWith(text);
  ConvertAll();
  EXPECT_EQ(EditText(),
            CONVERTED_1 + "\n" + CONVERTED_2 + "\n" + REJECTED + "\n" + CONVERTED_3 + "\n");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(CursorShapeShown(), CursorShape::Arrow);
}

TEST_F(ConvertTest, ShippedExampleHasAllItsQuotationsConverted) {
  const std::string text = ReadWholeFile(DECIMON_EXAMPLE_QUOTES);
  ASSERT_FALSE(text.empty()) << DECIMON_EXAMPLE_QUOTES;
  StartWith(text, "quotes.txt");
  ConvertAll();
  // tickdec converts the same lines with a loop of its own; the example
  // has no line whose trailing blanks tickdec would drop.
  EXPECT_EQ(EditText(), TickdecOutput(DECIMON_EXAMPLE_QUOTES));
  EXPECT_TRUE(MessageBoxes().empty());
  // Counted line by line: each quotation line, and only those, changed.
  std::istringstream before(text);
  std::istringstream after(EditText());
  std::string original;
  std::string converted;
  int changed = 0;
  int prose = 0;
  char result[512];
  while (std::getline(before, original) && std::getline(after, converted)) {
    if (converted != original) {
      ++changed;
    } else if (!original.empty() && ConvertLine((original + "\n").c_str(), result) == -1) {
      ++prose;
    }
  }
  EXPECT_EQ(changed, 27);
  EXPECT_GT(prose, 0) << "the example holds prose the engine rejects";
}

// Lines of real tables: each left as it was where a price could be misread,
// converted otherwise; a second run changes nothing.
TEST_F(ConvertTest, LinesOfRealTablesAreLeftWhereAPriceCouldBeMisread) {
  std::string text;
  std::string expected;
  for (const RealTableLine &row : RealTableLines()) {
    text += row.input + "\n";
    expected += (row.converted.empty() ? row.input : row.converted) + "\n";
  }
  StartWith(text);
  ConvertAll();
  EXPECT_EQ(EditText(), expected);
  ConvertAll();
  EXPECT_EQ(EditText(), expected);
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(ConvertTest, ReplacementMarksTheDocumentModified) {
  StartWith(QUOTE_1 + "\n");
  ConvertAll();
  ASSERT_NE(EditText(), QUOTE_1 + "\n");
  AnswerNextMessageBox(IDNO);
  ChooseMenuItem("File", "Exit");
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, "Save current changes in doc.txt?");
}

TEST_F(ConvertTest, ConvertedLineIsSelectedInPlace) {
  const std::string text = "header\n" + QUOTE_1 + "\ntrailer";
  StartWith(text);
  ConvertAll();
  std::string converted = "header\n" + CONVERTED_1 + "\ntrailer";
  ASSERT_EQ(EditText(), converted);
  // The last replacement leaves the caret behind the inserted line, which
  // carries no line end of its own.
  size_t lineEnd = converted.find("\ntrailer");
  ExpectSelection(int(lineEnd), int(lineEnd));
}

TEST_F(ConvertTest, LineLongerThanTheBufferIsLeftAsItIs) {
  // Blanks behind a quotation are dropped by the engine, so both lines would
  // convert; only the one that fits the 510-character buffer is handed over.
  std::string fits = QUOTE_1 + std::string(510 - QUOTE_1.size(), ' ');
  std::string tooLong = QUOTE_2 + std::string(511 - QUOTE_2.size(), ' ');
  const std::string text = tooLong + "\n" + fits + "\n" + QUOTE_3;
  StartWith(text);
  ConvertAll();
  EXPECT_EQ(EditText(), tooLong + "\n" + CONVERTED_1 + "\n" + CONVERTED_3);
}

TEST_F(ConvertTest, CrLfLinesKeepTheirLineEnds) {
  const std::string text = QUOTE_1 + "\r\n" + "word\r\n" + QUOTE_2 + "\r\n";
  StartWith(text);
  ConvertAll();
  EXPECT_EQ(EditText(), CONVERTED_1 + "\r\nword\r\n" + CONVERTED_2 + "\r\n");
}

TEST_F(ConvertTest, OutOfMemoryInTheEngineShowsItsBoxAndStops) {
  const std::string text = QUOTE_1 + "\n" + QUOTE_2 + "\n";
  StartWith(text);
  SetParserStackAllocator(FailingAllocator);
  ConvertAll();
  ExpectOpenBox(OUT_OF_MEMORY_TEXT, WARNING_FLAGS, 0);
  // The run is still going: the hourglass shows while the box is open.
  EXPECT_EQ(CursorShapeShown(), CursorShape::Hourglass);

  // The box has no owner, so the main window still takes commands; a second
  // run must not enter the engine meanwhile.
  SetParserStackAllocator(nullptr);
  PostFromOutside(MainWindow(), WM_COMMAND, IDM_CONVERTALL, 0);
  EXPECT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(EditText(), text);

  AnswerOpenBox(IDOK);
  EXPECT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(EditText(), text);
  EXPECT_EQ(CursorShapeShown(), CursorShape::Arrow);

  // Afterwards the command works again.
  ConvertAll();
  EXPECT_EQ(EditText(), CONVERTED_1 + "\n" + CONVERTED_2 + "\n");
}

TEST_F(ConvertTest, ReplacementTheControlRefusesEndsTheRunAfterItsOneBox) {
  // Reformatting makes each quotation longer: near the limit the first few
  // replacements fit, the next one is refused with the control's box, and
  // the run ends there instead of being refused again line after line.
  char result[512];
  ASSERT_EQ(ConvertLine((QUOTE_1 + "\n").c_str(), result), 1);
  const std::string converted(result, std::strlen(result) - 1);
  const size_t growth = converted.size() - QUOTE_1.size();
  const size_t fitting = 3;
  const size_t length = 32000 - fitting * growth;
  const size_t lines = (length - 1) / (QUOTE_1.size() + 1);
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += QUOTE_1 + "\n";
  }
  text += std::string(length - text.size(), 'x');
  ASSERT_GT(lines, 800u);
  StartWith(text);
  ConvertAll();
  ExpectOpenBox("Edit control: EN_MAXTEXT", STOP_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(MessageBoxes().size(), 1u);
  std::string expected;
  for (size_t i = 0; i < fitting; ++i) {
    expected += converted + "\n";
  }
  expected += text.substr(fitting * (QUOTE_1.size() + 1));
  EXPECT_EQ(EditText(), expected);
  EXPECT_EQ(CursorShapeShown(), CursorShape::Arrow);
}

namespace {

struct GiveUpCase {
  const char *name;
  std::string line;
};

std::ostream &operator<<(std::ostream &out, const GiveUpCase &c) {
  return out << c.name;
}

class GiveUpTest : public ConvertTest, public ::testing::WithParamInterface<GiveUpCase> {};

std::string ManyQuotations() {
  // Every price widens to ten characters: the converted line would pass 511.
  std::string line;
  while (line.size() + QUOTE_1.size() + 2 <= 510) {
    line += QUOTE_1 + "  ";
  }
  return line;
}

}  // namespace

TEST_P(GiveUpTest, LineTheEngineGivesUpOnIsLeftAndTheRunGoesOn) {
  const GiveUpCase &c = GetParam();
  ASSERT_LE(c.line.size(), 510u);
  char result[512];
  ASSERT_EQ(ConvertLine((c.line + "\n").c_str(), result), -1) << "the engine takes this line";
  const std::string text = QUOTE_1 + "\n" + c.line + "\n" + QUOTE_2;
  StartWith(text);
  ConvertAll();
  // The line after it is converted.
  EXPECT_EQ(EditText(), CONVERTED_1 + "\n" + c.line + "\n" + CONVERTED_2);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(CursorShapeShown(), CursorShape::Arrow);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, GiveUpTest,
    ::testing::Values(GiveUpCase{"SyntaxError", "up 1 5/8 on the week"},
                      GiveUpCase{"OutputTooLong", ManyQuotations()},
                      GiveUpCase{"TokenTooLong", "word " + std::string(300, 'w')},
                      GiveUpCase{"ZeroDenominator", "5/12/93  12,300  52 1/0  51 3/4  52"},
                      GiveUpCase{"HugeNumber",
                                 "5/12/93  12,300  " + std::string(60, '9') + "  51 3/4  52"}),
    [](const ::testing::TestParamInfo<GiveUpCase> &row) { return std::string(row.param.name); });

// One Undo takes the whole run back: saved then, the example is the file it
// was; a second Undo makes the run again.
TEST_F(ConvertTest, UndoTakesTheWholeRunBackAndUndoAgainRedoesIt) {
  const std::string original = ReadWholeFile(DECIMON_EXAMPLE_QUOTES);
  ASSERT_FALSE(original.empty()) << DECIMON_EXAMPLE_QUOTES;
  const std::string path = StartWith(original, "quotes.txt");
  ConvertAll();
  const std::string converted = TickdecOutput(DECIMON_EXAMPLE_QUOTES);
  ASSERT_EQ(EditText(), converted);
  EXPECT_FALSE(OpenedPopup("Edit").Grayed(IDM_UNDO));

  PressKey('Z', ModControl);
  EXPECT_EQ(EditText(), original);
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), original);

  ChooseMenuItem("Edit", "Undo");
  EXPECT_EQ(EditText(), converted);
  EXPECT_TRUE(MessageBoxes().empty());
}
