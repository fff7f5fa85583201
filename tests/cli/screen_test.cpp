// The screen that spares the parser lines without quotations must write
// exactly what the parser's path writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "tickdec.h"

// Discards the message. It stands outside the unnamed namespace so that other translation units
// can link to it.
void ReportParseError(const char *) {}

namespace {

// What tickdec writes for a piece through the engine. A piece without a
// newline converts only as the input's last line, shorter than a whole
// piece, seen with a newline; a converted quotation loses that newline.
std::string ThroughEngine(const std::string &piece) {
  char result[512];
  if (piece.back() != '\n') {
    // A piece of 511 bytes without a newline is a full one and passes unchanged; one of 510 still
    // goes to ConvertLine, as 511 bytes with the newline added.
    if (piece.size() >= 511) return piece;
    // Only a result of 1 counts here, while with a real newline any result from 0 up is used. A
    // line that is merely tidied thus stays as read when it has no newline.
    if (ConvertLine((piece + "\n").c_str(), result) != 1) return piece;
    std::string converted = result;
    converted.pop_back();
    return converted;
  }
  if (ConvertLine(piece.c_str(), result) >= 0) return result;
  return piece;
}

// What it writes through the screen; false when the screen leaves the piece
// to the parser.
bool ThroughScreen(const std::string &piece, std::string *written,
                   PieceOutput *verdict) {
  size_t kept = 0;
  bool newline = piece.back() == '\n';
  // ScreenPiece is told separately whether the piece holds a NUL, and its length leaves the
  // newline out.
  bool nul = piece.find('\0') != std::string::npos;
  *verdict =
      ScreenPiece(piece.data(), piece.size() - newline, newline, nul, &kept);
  switch (*verdict) {
    case NeedsParser: return false;
    case WrittenAsRead: *written = piece; break;
    // `kept` is the number of leading bytes that survive; the newline is put back because the
    // screen never saw it.
    case Tidied: *written = piece.substr(0, kept) + "\n"; break;
  }
  return true;
}

std::string Printable(const std::string &text) {
  std::string shown;
  // The unsigned type matters: a signed 0x80 would be widened to a negative int and print as
  // ffffff80 instead of \x80.
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    }
  }
  return shown;
}

void ExpectSameOutput(const std::string &piece) {
  std::string written;
  PieceOutput verdict;
  // A piece left to the parser passes without comparison, so this check alone would accept a
  // screen that decides nothing.
  if (!ThroughScreen(piece, &written, &verdict)) return;
  EXPECT_EQ(written, ThroughEngine(piece))
      << "piece: \"" << Printable(piece) << "\" verdict " << verdict;
}

// Pins the exact verdict for each piece, which ExpectSameOutput can't do. The NUL entries are
// joined with a char, since a literal passed to std::string would end at the NUL.
TEST(CliScreen, DecidesTheCommonLinesOfAListing) {
  struct Case {
    std::string piece;
    PieceOutput verdict;
  };
  const std::vector<Case> cases = {
      {"NEW YORK STOCK EXCHANGE COMPOSITE TRANSACTIONS   \n", Tidied},
      {"Shares of Acme rose 1/4 to 52 3/8 in active trading.\n", WrittenAsRead},
      {"Volume was 1,234,500 shares, up from a week ago\n", WrittenAsRead},
      {"Closed N/A and/or halted -- see note: page 4 & 5.\n", Tidied},
      {"5/12/93  12,300  52 1/4  51 3/4  52\n", NeedsParser},
      {"Trading on 5/12/93 was light\n", Tidied},
      {"CLOSING PRICES FOR 5/12/93  \r\n", Tidied},
      {"On 5/12/93 Acme rose 1/4\n", WrittenAsRead},
      {"On 5/12/93 volume was 1,000 shares\n", NeedsParser},
      {"5/12/93 52 51 50 49\n", NeedsParser},
      {"GRS  6/7/93   37,480  101 3/8  99 5/8   100 3/4   \n", NeedsParser},
      {"GRS  6/6/93  HALTED  -- news pending\n", NeedsParser},
      {std::string("GRS  6/7/93 ") + '\0' + " 37,480  101 3/8\n",
       WrittenAsRead},
      {std::string("5/7/93") + '\0' + "\n", WrittenAsRead},
      {"ACMEXY 1/4 lower\n", WrittenAsRead},
      {"GRS6/7/93 rose 1/4\n", WrittenAsRead},
      {"Dates 1/2/3/4 and 5/6/7/8/9\n", NeedsParser},
      {"   \n", Tidied},
      {"\n", Tidied},
      {"ends without newline", WrittenAsRead},
      {"-- : --   ", WrittenAsRead},
      {"     ", WrittenAsRead},
      {"5/12/93 1,300 1 2 3", NeedsParser},
      {std::string(511, '-'), WrittenAsRead},
      {std::string(256, 'A') + "\n", NeedsParser},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(Printable(test.piece));
    size_t kept = 0;
    bool newline = test.piece.back() == '\n';
    bool nul = test.piece.find('\0') != std::string::npos;
    EXPECT_EQ(ScreenPiece(test.piece.data(), test.piece.size() - newline,
                          newline, nul, &kept),
              test.verdict);
    // `kept` is not checked above; a wrong value shows here as different text.
    ExpectSameOutput(test.piece);
  }
}

TEST(CliScreen, BoundaryPiecesMatchTheEngine) {
  std::vector<std::string> pieces;
  // Lengths around 255, as one run of letters or digits and as a run split by a slash: 255 gives
  // 127 + 1 + 128 bytes before the newline.
  for (size_t length : {254, 255, 256, 300}) {
    pieces.push_back(std::string(length, 'w') + "\n");
    pieces.push_back(std::string(length, '7') + " x\n");
    pieces.push_back(std::string(length / 2, 'a') + "/" +
                     std::string(length - length / 2, 'b') + "\n");
    pieces.push_back("x " + std::string(length, '9') + "/" + "\n");
  }
  // Lengths around the 511-byte limit in ThroughEngine. With a newline, the length counts it.
  for (size_t length : {509, 510, 511}) {
    pieces.push_back(std::string(length, '-'));
    pieces.push_back(std::string(length - 1, '-') + " ");
    pieces.push_back(std::string(length - 1, ' ') + "\n");
    pieces.push_back(std::string(length - 1, '.') + "\n");
  }
  // Commas and slashes at the edges of numbers and dates, where a token is almost but not quite
  // well formed.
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
  for (const char *start :
       {"7/", "12/", "1/\n", "GRS  6/", "GRS 7", "ABCDE 1/2\n"})
    pieces.push_back(start);
  // Bytes from 0x80 up are negative where char is signed, so they test character classification.
  pieces.push_back("\xff\x80 \t\r \x1b\n");
  for (const std::string &piece : pieces) ExpectSameOutput(piece);
}

// Random pieces built from the material of listings: the screen must decide
// a good share of them, and each exactly as the engine does.
TEST(CliScreen, GeneratedPiecesMatchTheEngine) {
  // The single space is listed three times to be drawn more often. The long runs let a few
  // fragments pass 255 bytes, alone or joined.
  const std::vector<std::string> fragments = {
      "Acme", "IBM", "N/A", "and/or", "x", "52", "7", "12300", "1/4", "3/8",
      "5/12/93", "12/31", "12,300", "1,,2", ",", "/", " ", " ", " ", "  ",
      ":", "-", "&", ".", "%", "%s", "\t", "\r", "\x80", "\xff", "(", ")",
      "$", "a/", "/b", "9/", "/9", "--", std::string(120, 'q'),
      std::string(130, '4'), std::string(200, 'z') + "/" + std::string(60, 'y'),
  };
  // The fixed seed and plain modulo give the same pieces on every run and library, so a failure
  // can be repeated.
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
    // Either way a piece ends at 511 bytes at most, newline included. The cut may fall inside a
    // fragment.
    size_t room = newline ? 510 : 511;
    if (piece.size() > room) piece.resize(room);
    if (newline) piece += '\n';
    // No fragments and no newline leave nothing to test, and back() needs a byte.
    if (piece.empty()) continue;

    std::string written;
    PieceOutput verdict;
    if (!ThroughScreen(piece, &written, &verdict)) continue;
    ++decided;
    ++verdicts[verdict];
    ASSERT_EQ(written, ThroughEngine(piece))
        << "piece: \"" << Printable(piece) << "\" verdict " << verdict;
  }
  // Guards against a test that passes by comparing little: over 33333 pieces must be decided, and
  // both deciding verdicts must occur.
  EXPECT_GT(decided, total / 3);
  EXPECT_GT(verdicts[WrittenAsRead], 0);
  EXPECT_GT(verdicts[Tidied], 0);
}

}  // namespace
