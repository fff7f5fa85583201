// The parts of tickdec that its tests reach directly.
#pragma once

#include <cstddef>

// What tickdec writes for a piece of a line, found without running the parser
// for pieces that cannot hold a quotation. Most text in a price listing is
// prose and headings; screening it first keeps the parser for ticker lines.
enum PieceOutput {
  NeedsParser,    // the piece may hold a quotation: run ConvertLine on it
  WrittenAsRead,  // the parser would reject it: write it exactly as read
  Tidied,         // the parser would accept it: write its first keptLength
                  // characters, then a newline
  WrittenAsNothing  // only blanks and no newline: nothing is written
};

// `piece` holds `length` characters (1 to 511, a newline only as the last
// character). A piece holding a NUL is written as read and never reaches the
// engine, whose strings end at the first NUL. Sets *keptLength for Tidied.
PieceOutput ScreenPiece(const char *piece, size_t length, size_t *keptLength);
