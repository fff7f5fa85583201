// The screen as the line loop runs it, finding a piece's slashes and commas
// in the block's rows, decides every piece as the screen that reads the
// piece's bytes does (the one held to the reference): the pieces of both
// listings, generated lines and the fuzzer's seeds, each where it lies in a
// text long enough to cross the stretches classified at a time.
#include "engine_test_support.h"
#include "line_corpora.h"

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
      "1/2",      "1/2/3",     "1/2/3/4",   "12/34/56/78/90", "1/2/3  4",  "1/2/3 x",
      "1/2/3  ",  "1//2/3",    "1/2//3/4",  "/1/2/",          "x/1/2/3",   "1/x/2",
      "1,2",      "1,,,2",     ",1,",       "1, 2",           "5/12/93 1,300 1 2 3",
      "1/2/3 1,2", "1/2 3/4",  "/",         ",",              "1/2/3/",    "  1/2/3   9",
  };
  std::vector<std::string> pieces;
  const size_t reach = ClassifiedText::WINDOW_REACH;
  const size_t wide = ClassifiedText::WIDE_REACH;
  for (size_t length : {reach - 1, reach, reach + 1, size_t{63}, size_t{64}, size_t{65},
                        wide - 1, wide, wide + 1}) {
    for (const std::string &fragment : fragments) {
      for (size_t place = 0; place + fragment.size() <= length; ++place) {
        std::string piece(length, ' ');
        for (size_t i = 0; i < place; i += 4) piece[i] = 'w';
        piece.replace(place, fragment.size(), fragment);
        pieces.push_back(piece + "\n");
        pieces.push_back(piece);
      }
    }
  }
  ExpectSameVerdictsInRows(pieces);
}

}  // namespace
