// The engine that runs against the table-driven reference it is specialised
// from: every state of both automata, generated lines, the benchmark
// listings and the fuzz seeds give the same status, result, reports, stack
// requests and storage in both.
#include "../real_table_lines.h"
#include "engine_test_support.h"
#include "line_corpora.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

typedef int16_t (*LineConverter)(const char *line, size_t length, char *result,
                                 size_t *resultLength);

// How the world outside the engine behaves during a conversion.
struct Setting {
  bool reportStops;         // ReportParseError stores -2
  int failFirstAllocation;  // 1-based; 0 never
  bool failGrowth;
  bool standardAllocator = false;  // instead of the counting one
};
const Setting TICKDEC{false, 0, false};
const Setting STOPPING_REPORT{true, 0, false};
const Setting STANDARD_ALLOCATOR{false, 0, false, true};

struct Outcome {
  int status;
  std::string result;
  size_t resultLength;
  std::vector<std::string> reports;
  std::vector<size_t> requests;
  std::vector<std::string> seenOutside;
  std::string storageAfter;
};

Outcome Run(LineConverter convert, const std::string &line, const Setting &setting) {
  ReportedMessages.clear();
  StorageSeenOutside.clear();
  ReportStopsConversion = setting.reportStops;
  StackLog = StackAllocatorLog();
  StackLog.failFirstAllocationNumber = setting.failFirstAllocation;
  StackLog.failGrowth = setting.failGrowth;
  SetParserStackAllocator(setting.standardAllocator ? nullptr : CountingStackAllocator);

  char result[LINE_CAPACITY];
  memset(result, RESULT_SENTINEL, sizeof result);
  size_t resultLength = 9999;
  Outcome outcome;
  outcome.status = convert(line.data(), line.size(), result, &resultLength);
  outcome.result = memchr(result, '\0', sizeof result) ? std::string(result)
                                                       : std::string(result, sizeof result);
  outcome.resultLength = outcome.status == -2 ? 0 : resultLength;
  outcome.reports = ReportedMessages;
  outcome.requests = StackLog.requestedSizes;
  outcome.seenOutside = StorageSeenOutside;
  outcome.storageAfter = DescribeStorage() + (Engine.LineGivenUp ? ", given up" : "");
  return outcome;
}

std::string Joined(const std::vector<std::string> &texts) {
  std::string out;
  for (const std::string &text : texts) {
    out += "\n    " + Printable(text);
  }
  return out;
}

// Empty when both engines agree on `line`, otherwise what differs.
std::string Difference(const std::string &line, const Setting &setting) {
  Outcome direct = Run(ConvertLineOfLength, line, setting);
  Outcome tables = Run(ConvertLineByTables, line, setting);
  std::ostringstream why;
  if (direct.status != tables.status) {
    why << " status " << direct.status << " vs " << tables.status << ";";
  }
  if (direct.result != tables.result || direct.resultLength != tables.resultLength) {
    why << " result [" << Printable(direct.result) << "] vs [" << Printable(tables.result) << "];";
  }
  if (direct.reports != tables.reports) {
    why << " reports" << Joined(direct.reports) << "\n  vs" << Joined(tables.reports) << ";";
  }
  if (direct.requests != tables.requests) {
    why << " stack requests differ;";
  }
  if (direct.seenOutside != tables.seenOutside) {
    why << " seen outside" << Joined(direct.seenOutside) << "\n  vs" << Joined(tables.seenOutside)
        << ";";
  }
  if (direct.storageAfter != tables.storageAfter) {
    why << " storage after [" << Printable(direct.storageAfter) << "] vs ["
        << Printable(tables.storageAfter) << "];";
  }
  std::string difference = why.str();
  return difference.empty() ? difference : "line [" + Printable(line) + "]:" + difference;
}

// Stops after a few differences: one fault tends to show on many lines.
class SamenessTest : public EngineTest {
 protected:
  void ExpectSame(const std::vector<std::string> &lines, const Setting &setting) {
    int failures = 0;
    for (const std::string &line : lines) {
      std::string difference = Difference(line, setting);
      if (!difference.empty()) {
        ADD_FAILURE() << difference;
        if (++failures == 5) {
          return;
        }
      }
    }
  }

  void TearDown() override {
    StackLog = StackAllocatorLog();  // the failing settings leave nothing held
    EngineTest::TearDown();
  }
};

// ---- Every state of the scanner's automaton ------------------------------

// The shortest text that leads from the start to each state, over the table.
std::map<int, std::string> ScannerStatePaths() {
  std::map<int, std::string> paths{{0, ""}};
  std::vector<int> queue{0};
  for (size_t next = 0; next < queue.size(); ++next) {
    int state = queue[next];
    for (int c = 1; c < 256; ++c) {
      int target = ScanNextState(state, static_cast<unsigned char>(c));
      if (target >= 0 && paths.count(target) == 0) {
        paths[target] = paths[state] + static_cast<char>(c);
        queue.push_back(target);
      }
    }
  }
  return paths;
}

// Each state followed by every character and by the end, at the start of a
// line, after a word and where a price is due, with the line going on.
TEST_F(SamenessTest, EveryScannerStateOnEveryCharacter) {
  std::map<int, std::string> paths = ScannerStatePaths();
  EXPECT_EQ(paths.size(), static_cast<size_t>(ScanStateCount())) << "a state no text leads to";
  const std::string contexts[] = {"", "x  ", "5/12/93 1,000 1 2 "};
  const std::string rests[] = {"", "\n", " 7 1/2\n", "5 x\n"};
  std::vector<std::string> lines;
  for (const auto &[state, path] : paths) {
    for (const std::string &context : contexts) {
      lines.push_back(context + path);
      for (int c = 1; c < 256; ++c) {
        for (const std::string &rest : rests) {
          lines.push_back(context + path + static_cast<char>(c) + rest);
        }
      }
    }
  }
  ExpectSame(lines, TICKDEC);
}

// ---- Every state of the parser's automaton -------------------------------

const int16_t TOKENS[] = {WORD, NUMBER, GROUPNUMBER, DATENUMBER, FRACTION, DATE, EOL, END_OF_INPUT};

// A text the scanner makes each token of.
std::string TokenText(int16_t token) {
  switch (token) {
    case WORD:
      return "ab";
    case NUMBER:
      return "12";
    case GROUPNUMBER:
      return "1,000";
    case DATENUMBER:
      return "5/12/93 7";
    case FRACTION:
      return "1/2";
    case DATE:
      return "5/12/93";
    case EOL:
      return "\n";
    default:
      return "";
  }
}

// Runs the reference parser's automaton over `tokens`. Returns its stack
// when it wants another token, or an empty stack when it accepted or found
// an error; every state it entered is added to `entered`.
std::vector<int> WalkParser(const std::vector<int16_t> &tokens, std::set<int> &entered) {
  std::vector<int> stack{0};
  entered.insert(0);
  size_t next = 0;
  bool holding = false;
  int16_t lookahead = END_OF_INPUT;
  for (;;) {
    int state = stack.back();
    if (ParseReadsLookahead(state)) {
      if (!holding) {
        if (next == tokens.size()) {
          return stack;
        }
        lookahead = tokens[next++];
        holding = true;
      }
      int target = ParseShift(state, lookahead);
      if (target >= 0) {
        stack.push_back(target);
        entered.insert(target);
        holding = false;
        continue;
      }
      if (target == PARSE_ACCEPT) {
        return {};
      }
    }
    int rule = ParseReduceRule(state);
    if (rule == 0) {
      return {};
    }
    stack.resize(stack.size() - static_cast<size_t>(ParseRuleLength(rule)));
    int target = ParseGotoAfter(stack.back(), rule);
    stack.push_back(target);
    entered.insert(target);
  }
}

// The shortest token sequence that enters each state the automaton can
// reach, found breadth first over the configurations of its stack. Every
// state is entered within the tokens of one quotation; each further line
// only deepens the stack.
const size_t LONGEST_PATH = 10;

std::map<int, std::vector<int16_t>> ParserStatePaths() {
  std::map<int, std::vector<int16_t>> paths;
  std::set<std::vector<int>> seenStacks;
  std::vector<std::vector<int16_t>> queue{{}};
  for (size_t next = 0; next < queue.size(); ++next) {
    for (int16_t token : TOKENS) {
      std::vector<int16_t> tokens = queue[next];
      tokens.push_back(token);
      std::set<int> entered;
      std::vector<int> stack = WalkParser(tokens, entered);
      for (int state : entered) {
        paths.emplace(state, tokens);
      }
      if (!stack.empty() && token != END_OF_INPUT && tokens.size() < LONGEST_PATH &&
          seenStacks.insert(stack).second) {
        queue.push_back(tokens);
      }
    }
  }
  return paths;
}

std::string TextOf(const std::vector<int16_t> &tokens, const std::string &separator) {
  std::string text;
  for (int16_t token : tokens) {
    if (!text.empty() && text.back() != '\n') {
      text += separator;
    }
    text += TokenText(token);
  }
  return text;
}

// Texts in which each reachable state is entered and then each token
// comes, with blanks or a copied character between the tokens, and the
// line going on after them.
std::vector<std::string> ParserStatesThenEveryToken() {
  std::map<int, std::vector<int16_t>> paths = ParserStatePaths();
  std::set<int> unreached;
  for (int state = 0; state < ParseStateCount(); ++state) {
    if (paths.count(state) == 0) {
      unreached.insert(state);
    }
  }
  // State 11 (file line) is never entered: R1 is never reduced.
  EXPECT_EQ(unreached, std::set<int>{11});

  const std::string separators[] = {" ", "  ", " & "};
  const std::string rests[] = {"", "\n", " x\n", " 7 1/2 : 3\n"};
  std::vector<std::string> lines;
  for (const auto &entry : paths) {
    for (int16_t token : TOKENS) {
      std::vector<int16_t> tokens = entry.second;
      tokens.push_back(token);
      for (const std::string &separator : separators) {
        std::string text = TextOf(tokens, separator);
        if (token == END_OF_INPUT) {
          lines.push_back(text);
          continue;
        }
        for (const std::string &rest : rests) {
          lines.push_back(text + rest);
        }
      }
    }
  }
  return lines;
}

TEST_F(SamenessTest, EveryParserStateOnEveryToken) {
  std::vector<std::string> lines = ParserStatesThenEveryToken();
  ExpectSame(lines, TICKDEC);
  ExpectSame(lines, STOPPING_REPORT);
}

// The same texts after 93 to 99 lines of their own, so that the stacks fill
// up at each depth a line reaches: they grow, or fail to, at the same shift.
TEST_F(SamenessTest, StacksGrowAtTheSameShiftInEveryState) {
  std::vector<std::string> lines;
  for (const std::string &text : ParserStatesThenEveryToken()) {
    for (size_t before = 93; before <= 99; ++before) {
      lines.push_back(std::string(before, '\n') + text);
    }
  }
  ExpectSame(lines, TICKDEC);
  ExpectSame(lines, Setting{false, 0, true});
  ExpectSame(lines, Setting{true, 0, true});
  ExpectSame(lines, STANDARD_ALLOCATOR);
}

TEST_F(SamenessTest, FailedFirstAllocationsAreTheSame) {
  for (int failing : {1, 2}) {
    ExpectSame({"5/12/93 12,300 1 2 3   \n", "abc\n", ""}, Setting{false, failing, false});
    ExpectSame({"5/12/93 12,300 1 2 3   \n", "abc\n", ""}, Setting{true, failing, false});
  }
}

// ---- Generated lines ------------------------------------------------------

TEST_F(SamenessTest, GeneratedLines) {
  std::vector<std::string> lines = GeneratedLines(40000);
  ExpectSame(lines, TICKDEC);
  ExpectSame(lines, STOPPING_REPORT);
  ExpectSame(lines, STANDARD_ALLOCATOR);
}

// Prices of every shape in each place of a quotation.
TEST_F(SamenessTest, PricesOfEveryShape) {
  ExpectSame(PricesOfEveryShapeLines(), TICKDEC);
}

// ---- Lines of real tables ---------------------------------------------------

// The reference writes what the table says, and the direct code what the
// reference writes.
TEST_F(SamenessTest, LinesOfRealTables) {
  for (const RealTableLine &row : RealTableLines()) {
    std::string line = row.input + "\n";
    char result[LINE_CAPACITY];
    size_t resultLength;
    int16_t status = ConvertLineByTables(line.data(), line.size(), result, &resultLength);
    bool leftAsRead = row.converted.empty();
    EXPECT_EQ(status, leftAsRead ? -1 : 1) << row.shape;
    EXPECT_EQ(std::string(result, resultLength), (leftAsRead ? row.input : row.converted) + "\n")
        << row.shape;
  }
  ExpectSame(RealTableLineTexts(), TICKDEC);
  ExpectSame(RealTableLineTexts(), STOPPING_REPORT);
}

// ---- The benchmark listings and the fuzz seeds ---------------------------

TEST_F(SamenessTest, BenchmarkListings) {
  ExpectSame(Listing("realistic"), TICKDEC);
  ExpectSame(Listing("quotes"), TICKDEC);
}

// The fuzzer takes each seed as one line, up to its first NUL.
TEST_F(SamenessTest, FuzzSeeds) {
  std::vector<std::string> lines = FuzzSeedLines();
  EXPECT_FALSE(lines.empty());
  ExpectSame(lines, TICKDEC);
  ExpectSame(lines, STOPPING_REPORT);
}

// ---- The screen -----------------------------------------------------------

// The screen decides a piece only as the reference converts it: on the
// pieces of the listings, the seeds, the generated lines and the texts of
// every parser state, each piece also without its newline, as the last line
// of an input.
TEST_F(SamenessTest, ScreenWritesWhatTheReferenceWrites) {
  std::vector<std::vector<std::string>> corpora = {
      Listing("realistic"),         Listing("quotes"),   FuzzSeedLines(), GeneratedLines(40000),
      ParserStatesThenEveryToken(), RealTableLineTexts()};
  int decided = 0;
  int failures = 0;
  for (const std::vector<std::string> &lines : corpora) {
    for (const std::string &whole : lines) {
      for (const std::string &line : Pieces(whole)) {
        for (const std::string &piece : {line, line.substr(0, line.find('\n'))}) {
          if (piece.empty()) {
            continue;
          }
          std::string written;
          PieceOutput verdict;
          if (!ThroughScreen(piece, &written, &verdict)) {
            continue;
          }
          ++decided;
          std::string expected = ThroughReference(piece);
          if (written != expected && failures++ < 5) {
            ADD_FAILURE() << "piece [" << Printable(piece) << "] verdict " << verdict << ": ["
                          << Printable(written) << "] vs [" << Printable(expected) << "]";
          }
        }
      }
    }
  }
  EXPECT_GT(decided, 0);
}

}  // namespace
