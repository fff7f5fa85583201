// The engine that runs against the table-driven reference it is specialised
// from: every state of both automata, generated lines, the benchmark
// listings and the fuzz seeds give the same status, result, reports, stack
// requests and storage in both.
#include "engine_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

typedef int16_t (*LineConverter)(const char *line, size_t length, char *result,
                                  size_t *resultLength);

// How the world outside the engine behaves during a conversion.
struct Setting {
  bool reportStops;           // ReportParseError stores -2
  int failFirstAllocation;    // 1-based; 0 never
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
  outcome.storageAfter = DescribeStorage() + (LineGivenUp ? ", given up" : "");
  return outcome;
}

std::string Printable(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c > 126) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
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
    case WORD: return "ab";
    case NUMBER: return "12";
    case GROUPNUMBER: return "1,000";
    case DATENUMBER: return "5/12/93 7";
    case FRACTION: return "1/2";
    case DATE: return "5/12/93";
    case EOL: return "\n";
    default: return "";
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

// Lines pieced together from the fragments of quotation lines and of what
// can go wrong in them, up to the 511-character limit.
std::vector<std::string> GeneratedLines(size_t count) {
  const std::string fragments[] = {
      "12", "7", "1/2", "3/16", "5/12/93", "1/1/1", "1,000", "12,,300", "ab", "N/A", "x",
      " ", " ", " ", "  ", "   ", ":", "-", "&", ".", ",", "/", "\t", "\r", "\xff", "\x80",
      "\n", "\n", "5/12/93 12,300", "5/12/93  7", "40000", "32768 1/3", "1/0", "999999999",
      "1000000000", "65535/65536", std::string(120, '-'), std::string(130, '9'),
      std::string(200, 'w'), std::string(60, ' '), "5/12/93 12,300 52 1/4 51 3/4 52",
      "1/1/1 1 2 3 4 1/2"};
  const size_t fragmentCount = sizeof fragments / sizeof fragments[0];
  std::mt19937 random(20240611);
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    size_t pieces = 1 + random() % 24;
    for (size_t piece = 0; piece < pieces; ++piece) {
      line += fragments[random() % fragmentCount];
    }
    if (random() % 4 != 0) {
      line += "\n";
    }
    if (line.size() > LINE_LIMIT) {
      line.resize(LINE_LIMIT);
    }
    lines.push_back(line);
  }
  return lines;
}

TEST_F(SamenessTest, GeneratedLines) {
  std::vector<std::string> lines = GeneratedLines(40000);
  ExpectSame(lines, TICKDEC);
  ExpectSame(lines, STOPPING_REPORT);
  ExpectSame(lines, STANDARD_ALLOCATOR);
}

// Prices of every shape in each place of a quotation: whole parts with and
// without leading zeros, at the field's width and past it; fractions whose
// hundredths round up to a whole one, that pass one, of every kind of
// denominator, and of one to five digits.
TEST_F(SamenessTest, PricesOfEveryShape) {
  const std::string wholes[] = {"0", "7", "00", "05", "104", "0104", "999", "1000", "32767",
                                "32768", "9999999", "10000000", "999999999"};
  const std::string fractions[] = {"", " 1/2", " 3/16", " 255/256", " 127/128", " 199/200",
                                   " 15/16", " 16/16", " 17/16", " 0/8", " 00/08", " 1/3",
                                   " 2/3", " 1/0", " 1/1", " 9999/8192", " 8191/8192",
                                   " 1/16384", " 16383/16384", " 1/32768", " 7/10000",
                                   " 1/65536", " 99999/65536"};
  std::vector<std::string> lines;
  for (const std::string &whole : wholes) {
    for (const std::string &fraction : fractions) {
      std::string price = whole + fraction;
      lines.push_back("5/12/93 12,300 " + price + "  51 3/4  52\n");
      lines.push_back("5/12/93 12,300 52  " + price + "  52\n");
      lines.push_back("5/12/93 12,300 52 1/4  51  " + price + "\n");
    }
  }
  ExpectSame(lines, TICKDEC);
}

// ---- The benchmark listings and the fuzz seeds ---------------------------

std::string ReadWhole(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The pieces tickdec hands the engine: up to 511 characters, ending after
// a newline where there is one.
std::vector<std::string> Pieces(const std::string &text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string::npos ? text.size() : newline + 1;
    end = std::min(end, start + LINE_LIMIT);
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::vector<std::string> Listing(const char *kind) {
  char folder[] = "/tmp/decimon-listing-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  std::string file = std::string(folder) + "/" + kind + ".txt";
  std::string command = std::string(MAKE_LISTING) + " " + kind + " 3 " + file;
  EXPECT_EQ(system(command.c_str()), 0) << command;
  std::vector<std::string> pieces = Pieces(ReadWhole(file));
  unlink(file.c_str());
  rmdir(folder);
  EXPECT_GT(pieces.size(), 50000u);
  return pieces;
}

TEST_F(SamenessTest, BenchmarkListings) {
  ExpectSame(Listing("realistic"), TICKDEC);
  ExpectSame(Listing("quotes"), TICKDEC);
}

// The fuzzer takes each seed as one line, up to its first NUL.
TEST_F(SamenessTest, FuzzSeeds) {
  std::vector<std::string> lines;
  DIR *folder = opendir(FUZZ_SEEDS);
  ASSERT_NE(folder, nullptr);
  for (dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::string seed = ReadWhole(std::string(FUZZ_SEEDS) + "/" + entry->d_name);
    seed = seed.substr(0, std::min(seed.find('\0'), LINE_LIMIT));
    lines.push_back(seed);
  }
  closedir(folder);
  EXPECT_FALSE(lines.empty());
  ExpectSame(lines, TICKDEC);
  ExpectSame(lines, STOPPING_REPORT);
}

}  // namespace
