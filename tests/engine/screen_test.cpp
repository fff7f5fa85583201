// The screen that spares the parser lines without quotations must write
// exactly what the table-driven reference writes through the parser.
#include "engine_test_support.h"
#include "line_corpora.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Checks only pieces the screen decides. When ThroughScreen returns false the check ends without a
// failure, so a caller that needs a decision has to test the verdict itself.
void ExpectSameOutput(const std::string &piece) {
  std::string written;
  PieceOutput verdict;
  if (!ThroughScreen(piece, &written, &verdict))
    return;
  EXPECT_EQ(written, ThroughReference(piece))
      << "piece: \"" << Printable(piece) << "\" verdict " << verdict;
}

// Each row is checked twice: the verdict from a direct call of ScreenPiece, then the bytes written
// against the reference.
TEST(PieceScreen, DecidesTheCommonLinesOfAListing) {
  struct Case {
    std::string piece;
    PieceOutput verdict;
  };
  // The two rows that hold a zero byte are put together from std::string parts, because a plain
  // literal would be cut at the zero when it is turned into a string.
  const std::vector<Case> cases = {
      {"NEW YORK STOCK EXCHANGE COMPOSITE TRANSACTIONS   \n", PIECE_TIDIED},
      {"Shares of Acme rose 1/4 to 52 3/8 in active trading.\n", PIECE_WRITTEN_AS_READ},
      {"Volume was 1,234,500 shares, up from a week ago\n", PIECE_WRITTEN_AS_READ},
      {"Closed N/A and/or halted -- see note: page 4 & 5.\n", PIECE_TIDIED},
      {"5/12/93  12,300  52 1/4  51 3/4  52\n", PIECE_NEEDS_PARSER},
      {"Trading on 5/12/93 was light\n", PIECE_TIDIED},
      {"CLOSING PRICES FOR 5/12/93  \r\n", PIECE_TIDIED},
      {"On 5/12/93 Acme rose 1/4\n", PIECE_WRITTEN_AS_READ},
      {"On 5/12/93 volume was 1,000 shares\n", PIECE_NEEDS_PARSER},
      {"5/12/93 52 51 50 49\n", PIECE_NEEDS_PARSER},
      {"GRS  6/7/93   37,480  101 3/8  99 5/8   100 3/4   \n", PIECE_NEEDS_PARSER},
      {"GRS  6/6/93  HALTED  -- news pending\n", PIECE_TIDIED},
      {std::string("GRS  6/7/93 ") + '\0' + " 37,480  101 3/8\n", PIECE_WRITTEN_AS_READ},
      {std::string("5/7/93") + '\0' + "\n", PIECE_WRITTEN_AS_READ},
      {"ACMEXY 1/4 lower\n", PIECE_WRITTEN_AS_READ},
      {"GRS6/7/93 rose 1/4\n", PIECE_WRITTEN_AS_READ},
      {"Dates 1/2/3/4 and 5/6/7/8/9\n", PIECE_NEEDS_PARSER},
      {"   \n", PIECE_TIDIED},
      {"\n", PIECE_TIDIED},
      {"ends without newline", PIECE_WRITTEN_AS_READ},
      {"-- : --   ", PIECE_WRITTEN_AS_READ},
      {"     ", PIECE_WRITTEN_AS_READ},
      {"5/12/93 1,300 1 2 3", PIECE_NEEDS_PARSER},
      {std::string(511, '-'), PIECE_WRITTEN_AS_READ},
      {std::string(256, 'A') + "\n", PIECE_NEEDS_PARSER},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(Printable(test.piece));
    size_t kept = 0;
    // back() needs a piece of at least one character, so no row may be empty. A piece that is just
    // a newline is passed on with length 0 and the newline flag set.
    bool newline = test.piece.back() == '\n';
    bool nul = test.piece.find('\0') != std::string::npos;
    // The length leaves out the final newline, which the flag reports instead: the bool is
    // subtracted as 1 or 0. This direct check matters because ExpectSameOutput lets an undecided
    // piece pass unnoticed.
    EXPECT_EQ(ScreenPiece(test.piece.data(), test.piece.size() - newline, newline, nul, &kept),
              test.verdict);
    ExpectSameOutput(test.piece);
  }
}

TEST(PieceScreen, BoundaryPiecesMatchTheEngine) {
  std::vector<std::string> pieces;
  for (size_t length : {254u, 255u, 256u, 300u}) {
    pieces.push_back(std::string(length, 'w') + "\n");
    pieces.push_back(std::string(length, '7') + " x\n");
    // The halves add up to the length and the slash comes on top: for 255 that is 127 letters, a
    // slash and 128 letters, 256 characters before the newline.
    pieces.push_back(std::string(length / 2, 'a') + "/" + std::string(length - length / 2, 'b') +
                     "\n");
    pieces.push_back("x " + std::string(length, '9') + "/" + "\n");
  }
  // The first two pieces of a round are as long as the number says. The next two include their
  // newline, so 510 gives 509 characters and the newline.
  for (size_t length : {509u, 510u, 511u}) {
    pieces.push_back(std::string(length, '-'));
    pieces.push_back(std::string(length - 1, '-') + " ");
    pieces.push_back(std::string(length - 1, ' ') + "\n");
    pieces.push_back(std::string(length - 1, '.') + "\n");
  }
  pieces.push_back("1,/2 x\n");
  pieces.push_back("1/,2 x\n");
  pieces.push_back("12,,,3 x\n");
  pieces.push_back("12, 3 and ,4\n");
  pieces.push_back("1/2/ x\n");
  pieces.push_back("a1/2b\n");
  pieces.push_back("/1/2/3\n");
  pieces.push_back("5/12/93,000 x\n");
  pieces.push_back("5/12/93/ 7\n");
  pieces.push_back("5/12/93 :7\n");
  pieces.push_back("x 5/12/93\n");
  pieces.push_back("5/12/93  \n");
  pieces.push_back("5/12/93");
  for (const char *start : {"7/", "12/", "1/\n", "GRS  6/", "GRS 7", "ABCDE 1/2\n"})
    pieces.push_back(start);
  pieces.push_back("\xff\x80 \t\r \x1b\n");
  for (const std::string &piece : pieces)
    ExpectSameOutput(piece);
}

// Random pieces built from the material of listings: the screen must decide
// a good share of them, and each exactly as the engine does.
TEST(PieceScreen, GeneratedPiecesMatchTheEngine) {
  // A draw picks an index, so the single space, listed three times, comes up three times as often
  // as the others. The long runs can push a piece past the limit below.
  const std::vector<std::string> fragments = {
      // clang-format off
      "Acme", "IBM", "N/A", "and/or", "x", "52", "7", "12300", "1/4", "3/8",
      "5/12/93", "12/31", "12,300", "1,,2", ",", "/", " ", " ", " ", "  ",
      ":", "-", "&", ".", "%", "%s", "\t", "\r", "\x80", "\xff", "(", ")",
      "$", "a/", "/b", "9/", "/9", "--", std::string(120, 'q'),
      std::string(130, '4'), std::string(200, 'z') + "/" + std::string(60, 'y'),
      // clang-format on
  };
  // The fixed seed makes each run draw the same pieces, and plain remainders are used since the
  // library's distributions may differ from one implementation to another.
  std::mt19937 random(20240601);
  int decided = 0;
  int verdicts[3] = {};
  const int total = 100000;
  for (int i = 0; i < total; ++i) {
    std::string piece;
    size_t parts = random() % 12;
    for (size_t p = 0; p < parts; ++p)
      piece += fragments[random() % fragments.size()];
    bool newline = random() % 5 != 0;
    // Either way a piece ends at 511 characters at most: 510 and the newline, or 511 without one.
    size_t room = newline ? 510 : 511;
    if (piece.size() > room)
      piece.resize(room);
    if (newline)
      piece += '\n';
    // No parts and no newline leave nothing to test; zero parts with a newline still give the
    // piece "\n".
    if (piece.empty())
      continue;

    std::string written;
    PieceOutput verdict;
    if (!ThroughScreen(piece, &written, &verdict))
      continue;
    ++decided;
    // The verdict serves as an index here, so the values ThroughScreen reports for decided pieces
    // must stay below 3.
    ++verdicts[verdict];
    // ASSERT stops at the first difference, which keeps one fault from printing thousands of
    // pieces.
    ASSERT_EQ(written, ThroughReference(piece))
        << "piece: \"" << Printable(piece) << "\" verdict " << verdict;
  }
  // Undecided pieces are skipped, so without this bound the test would pass even if the screen
  // decided nothing. At least 33,334 of the 100,000 must be decided.
  EXPECT_GT(decided, total / 3);
  EXPECT_GT(verdicts[PIECE_WRITTEN_AS_READ], 0);
  EXPECT_GT(verdicts[PIECE_TIDIED], 0);
}

}  // namespace
