// The screen as the line loop runs it, finding a piece's slashes and commas
// in the block's rows, decides every piece as the screen that reads the
// piece's bytes does (the one held to the reference): the pieces of both
// listings, generated lines and the fuzzer's seeds, each where it lies in a
// text long enough to cross the stretches classified at a time. The runs of
// lines taken in bulk from the rows are lines the reference writes as read.
#include "engine_test_support.h"
#include "line_corpora.h"
#include "piece_outcome.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

void ExpectSameVerdictsInRows(const std::vector<std::string> &pieces) {
  std::string text;
  std::vector<size_t> starts;
  for (const std::string &piece : pieces) {
    starts.push_back(text.size());
    text += piece;
  }
  ClassifiedText classified(text.data(), text.size());
  int failures = 0;
  for (size_t i = 0; i < pieces.size() && failures < 5; ++i) {
    const std::string &piece = pieces[i];
    bool newline = !piece.empty() && piece.back() == '\n';
    size_t contentLength = piece.size() - newline;
    bool nul = memchr(piece.data(), '\0', piece.size()) != nullptr;
    classified.Reach(starts[i], piece.size());
    size_t keptInBytes = 0;
    size_t keptInRows = 0;
    PieceOutput inBytes = ScreenPiece(piece.data(), contentLength, newline, nul, &keptInBytes);
    PieceOutput inRows =
        ScreenPieceAt(classified, starts[i], contentLength, newline, nul, &keptInRows);
    if (inBytes != inRows || (inBytes == PIECE_TIDIED && keptInBytes != keptInRows)) {
      ADD_FAILURE() << "piece \"" << Printable(piece) << "\": " << inBytes << " " << keptInBytes
                    << " in bytes, " << inRows << " " << keptInRows << " in rows";
      ++failures;
    }
  }
}

TEST(PieceScreenInRows, DecidesAsTheScreenOfBytes) {
  ExpectSameVerdictsInRows(Listing("realistic"));
  ExpectSameVerdictsInRows(Listing("quotes"));
  std::vector<std::string> generated;
  for (const std::string &line : GeneratedLines(40000)) {
    for (const std::string &piece : Pieces(line)) {
      generated.push_back(piece);
    }
  }
  ExpectSameVerdictsInRows(generated);
  ExpectSameVerdictsInRows(FuzzSeedLines());
}

// Chains of slashes, runs of commas and dates with what follows them, each
// at every place of pieces about as long as a window and a wide row reach
// (the longest screened in their bits) and as a word of a row, so that they
// meet the piece's start and end, the edges of a window and a wide row, and
// the edge between two words.
TEST(PieceScreenInRows, DecidesEachFragmentAtEveryPlace) {
  const std::vector<std::string> fragments = {
      // clang-format off
      "1/2",      "1/2/3",     "1/2/3/4",   "12/34/56/78/90", "1/2/3  4",  "1/2/3 x",
      "1/2/3  ",  "1//2/3",    "1/2//3/4",  "/1/2/",          "x/1/2/3",   "1/x/2",
      "1,2",      "1,,,2",     ",1,",       "1, 2",           "5/12/93 1,300 1 2 3",
      "1/2/3 1,2", "1/2 3/4",  "/",         ",",              "1/2/3/",    "  1/2/3   9",
      // clang-format on
  };
  std::vector<std::string> pieces;
  const size_t reach = ClassifiedText::WINDOW_REACH;
  const size_t wide = ClassifiedText::WIDE_REACH;
  for (size_t length : {reach - 1, reach, reach + 1, size_t{63}, size_t{64}, size_t{65}, wide - 1,
                        wide, wide + 1}) {
    for (const std::string &fragment : fragments) {
      for (size_t place = 0; place + fragment.size() <= length; ++place) {
        std::string piece(length, ' ');
        for (size_t i = 0; i < place; i += 4)
          piece[i] = 'w';
        piece.replace(place, fragment.size(), fragment);
        pieces.push_back(piece + "\n");
        pieces.push_back(piece);
      }
    }
  }
  ExpectSameVerdictsInRows(pieces);
}

// ---- Lines that go over in bulk -----------------------------------------

// At the start of every line of the text the lines put together, the lines
// ProseLinesAt takes are whole lines that the reference writes as read.
// Returns how many lines were taken where the line loop stood at them.
size_t ExpectProseLinesAsRead(const std::vector<std::string> &lines) {
  std::string text;
  std::vector<size_t> starts;
  for (const std::string &line : lines) {
    starts.push_back(text.size());
    text += line;
  }
  ClassifiedText classified(text.data(), text.size());
  std::vector<bool> asRead(lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    asRead[i] = LineThroughReference(lines[i]) == lines[i];
  size_t taken = 0;
  int failures = 0;
  for (size_t i = 0; i < lines.size() && failures < 5; ++i) {
    size_t available = text.size() - starts[i];
    classified.Reach(starts[i], std::min(available, LINE_LIMIT + 1));
    bool parserNext;
    size_t bytes =
        ProseLinesAt(classified, starts[i], classified.ReadableFrom(starts[i]), &parserNext);
    size_t line = i;
    for (size_t covered = 0; covered < bytes; ++line) {
      if (line == lines.size() || !asRead[line]) {
        ADD_FAILURE() << "taken from line " << i << ": \""
                      << (line < lines.size() ? Printable(lines[line]) : "(past the end)")
                      << "\" is not written as read";
        ++failures;
        break;
      }
      covered += lines[line].size();
      if (covered > bytes) {
        ADD_FAILURE() << "taken from line " << i << ": a line cut at " << bytes;
        ++failures;
      }
    }
    taken += bytes > 0;
  }
  return taken;
}

TEST(ProseLines, GoOverOnlyAsTheReferenceWritesThem) {
  // The pieces of generated lines and seeds that end in a newline.
  std::vector<std::string> generated;
  for (const std::vector<std::string> &corpus : {GeneratedLines(40000), FuzzSeedLines()}) {
    for (const std::string &line : corpus) {
      for (const std::string &piece : Pieces(line)) {
        if (piece.back() == '\n')
          generated.push_back(piece);
      }
    }
  }
  EXPECT_GT(ExpectProseLinesAsRead(generated), 0u);
  ExpectProseLinesAsRead(Listing("realistic"));
  std::vector<std::string> prose = Listing("prose");
  size_t taken = ExpectProseLinesAsRead(prose);
  EXPECT_GT(taken, prose.size() / 3) << taken << " of " << prose.size() << " lines";
}

// Each line alone between two quotation lines, the first of a run: what
// ends a run of them. A first line with a date is left to the line loop's
// screen, which sends every quotation line to the parser.
TEST(ProseLines, TakeFirstLinesWithoutDateOrBlanksAtTheirEnd) {
  const struct {
    std::string line;
    bool taken;
  } cases[] = {
      {"Traders said the group moved in light trading.\n", true},
      {"Traders said the group moved in light trading.\r\n", true},
      {"\n", true},
      {"\r\n", true},
      {"a tab stays\t\n", true},
      {"Volume came to 12,300 shares\n", true},  // rejected: written as read
      {std::string("a NUL \0 inside\n", 15), true},
      {"AT&T 52.25 -- x:y\n", true},
      {"blanks before the newline   \n", false},
      {"blanks before the CR LF \r\n", false},
      {"   \n", false},
      {"a slash: N/A\n", true},
      {"Acme rose 5/8 to 84 1/8 on volume of 339,761 shares.\n", true},
      {"Acme said on 2/26/93 that it would close\n", false},
      {"5/12/93 12,300 52 51 50\n", false},
      {"a line longer than a piece " + std::string(500, 'x') + "\n", false},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(Printable(entry.line));
    std::vector<std::string> lines = {"5/12/93 1 2 3 4\n", entry.line, "5/12/93 1 2 3 4\n"};
    EXPECT_EQ(ExpectProseLinesAsRead(lines), entry.taken ? 1u : 0u);
  }
}

// After a first line, lines with a slash that the screen writes as read
// join the run; the run stops at the first the screen leaves to the parser
// or tidies, and tells which.
TEST(ProseLines, TakeLinesWithSlashAfterTheFirst) {
  const struct {
    std::string line;
    bool taken;
    bool parserNext;
  } cases[] = {
      {"Traders said it was bid at 50 3/4 late in the session, 3/8\n", true, false},
      {"Granite Savings said on 2/26/93 that it would close\r\n", true, false},
      {"a slash: N/A\n", true, false},
      {"a fraction 1/2 and blanks after it  \n", true, false},
      {"5/12/93 12,300 52 51 50\n", false, true},
      {"on 2/26/93 nothing moved   \n", false, false},
      {"a longer line with a fraction 3/8 " + std::string(100, 'x') + "\n", true, false},
  };
  const std::string first = "The group moved in light trading.\n";
  for (const auto &entry : cases) {
    SCOPED_TRACE(Printable(entry.line));
    std::string text = first + entry.line + first;
    ClassifiedText classified(text.data(), text.size());
    classified.Reach(0, text.size());
    bool parserNext;
    size_t bytes = ProseLinesAt(classified, 0, text.size(), &parserNext);
    EXPECT_EQ(bytes, entry.taken ? text.size() : first.size());
    EXPECT_EQ(parserNext, entry.parserNext);
    ExpectProseLinesAsRead({first, entry.line, first});
  }
}

// Whether the `length` characters at `text` hold a chain of three digit
// groups joined by slashes.
bool HoldsThreeGroups(const char *text, size_t length) {
  auto digit = [&](size_t i) { return i < length && text[i] >= '0' && text[i] <= '9'; };
  for (size_t i = 0; i + 1 < length; ++i) {
    if (!digit(i) || text[i + 1] != '/' || !digit(i + 2))
      continue;
    size_t after = i + 2;
    while (digit(after))
      ++after;
    if (after < length && text[after] == '/' && digit(after + 1))
      return true;
  }
  return false;
}

// Whether a line ends in a blank before its newline, or in a blank and a
// character that is neither letter nor digit (a CR, or a mark).
bool EndsInBlankOrBlankAndMark(const std::string &line) {
  size_t end = line.size() - 1;
  auto isWordCharacter = [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; };
  return (end >= 1 && line[end - 1] == ' ') ||
         (end >= 2 && line[end - 2] == ' ' && !isWordCharacter(line[end - 1]));
}

// What the run takes when each line is settled on its own, as the line
// loop's screen settles it: a first line without a date and without a
// blank near its end, then lines without a slash and without blanks before
// their newline, and lines with one that the screen writes as read, each
// shorter than a piece.
size_t LinesTakenOneByOne(const ClassifiedText &classified, bool *parserNext) {
  const std::string text(classified.Text(), classified.Size());
  *parserNext = false;
  size_t start = 0;
  for (;;) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos || newline - start >= LINE_LIMIT)
      break;
    size_t end = newline > start && text[newline - 1] == '\r' ? newline - 1 : newline;
    size_t contentLength = end - start;
    if (start == 0 && EndsInBlankOrBlankAndMark(text.substr(0, newline + 1)))
      break;
    if (text.find('/', start) >= end) {
      if (end > start && text[end - 1] == ' ')
        break;
    } else {
      if (start == 0 && HoldsThreeGroups(text.data(), contentLength))
        break;
      size_t kept = 0;
      PieceOutput way = ScreenPieceAt(classified, start, contentLength, true, false, &kept);
      *parserNext = way == PIECE_NEEDS_PARSER;
      if (way == PIECE_NEEDS_PARSER || (way == PIECE_TIDIED && kept != contentLength))
        break;
    }
    start = newline + 1;
  }
  return start;
}

// The rows settle most lines a word of 64 characters at a time: chains,
// grouped numbers and blanks before a newline, each at every place of lines
// that cross one word or more, decide the run as the lines looked at one by
// one do.
TEST(ProseLines, TakeInBulkWhatTheyTakeOneByOne) {
  const std::vector<std::string> fragments = {
      // clang-format off
      "1/2",       "1/2/3",      "1/2/3/4",    "12/34/567",  "1/2/3  4",   "1/2/3 x",
      "1/2/3 1,2", "1,300 1/2/3", "1/2/3  ",   "1/2 ",       "a ",         "a  \r",
      "a \r",      "a ,",        "1,,2 ",      "1,2 ",       "1//2/3/4",   "/1/2/",
      "1/2/3/",    "N/A",        "5/12/93 12,300 52 51 50",  "1/2 3/4",    "  ",
      // clang-format on
  };
  const std::string after = "Late trading was light.\n";
  int failures = 0;
  for (size_t length : {size_t{40}, size_t{70}, size_t{130}, size_t{200}}) {
    // A first line of every length up to a word's moves the line's end
    // over every place in a word too; the long lines take one. Without
    // it, the line is the run's first.
    size_t leads = length < 100 ? 65 : 2;
    for (size_t lead = 0; lead < leads; ++lead) {
      for (const std::string &fragment : fragments) {
        for (size_t place = 0; place + fragment.size() <= length && failures < 5; ++place) {
          std::string line;
          while (line.size() < length)
            line += "word ";
          line.resize(length);
          if (line.back() == ' ')
            line.back() = 'x';
          line.replace(place, fragment.size(), fragment);
          for (const char *newline : {"\n", "\r\n"}) {
            std::string first = lead == 0 ? "" : std::string(lead - 1, 'w') + ".\n";
            std::string text = first + line + newline + after;
            ClassifiedText classified(text.data(), text.size());
            classified.Reach(0, text.size());
            bool parserNextInBulk;
            bool parserNextOneByOne;
            size_t inBulk = ProseLinesAt(classified, 0, text.size(), &parserNextInBulk);
            size_t oneByOne = LinesTakenOneByOne(classified, &parserNextOneByOne);
            if (inBulk != oneByOne || parserNextInBulk != parserNextOneByOne) {
              ADD_FAILURE() << "\"" << Printable(text) << "\": " << inBulk << " in bulk, "
                            << oneByOne << " one by one";
              ++failures;
            }
          }
        }
      }
    }
  }
}

// Lines about as long as a piece, without a slash: the run takes each one
// shorter than a piece, and no line it would have to cut.
TEST(ProseLines, TakeLinesUpToALineOfAPieceInBulk) {
  for (size_t length = LINE_LIMIT - 80; length <= LINE_LIMIT + 2; ++length) {
    std::string line(length, 'x');
    for (size_t i = 5; i < length; i += 7)
      line[i] = ' ';
    std::string text = "A first line.\n" + line + "\nA last line.\n";
    ClassifiedText classified(text.data(), text.size());
    classified.Reach(0, text.size());
    bool parserNext;
    bool parserNextOneByOne;
    EXPECT_EQ(ProseLinesAt(classified, 0, text.size(), &parserNext),
              LinesTakenOneByOne(classified, &parserNextOneByOne))
        << "a line of " << length;
  }
}
}  // namespace
