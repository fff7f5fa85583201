// What tickdec writes for a piece, through the screen and through the
// reference; without the test framework, so that the fuzz target shares it.
#include "piece_outcome.h"

#include "reference.h"

// ConvertLine through the reference: the line ends at its first NUL.
static int ConvertByTables(const std::string &piece, char *result) {
  std::string line(piece.c_str());
  size_t resultLength;
  return ConvertLineByTables(line.data(), line.size(), result, &resultLength);
}

std::string ThroughReference(const std::string &piece) {
  char result[512];
  if (piece.back() != '\n') {
    if (piece.size() >= 511)
      return piece;
    if (ConvertByTables(piece + "\n", result) != 1)
      return piece;
    std::string converted = result;
    converted.pop_back();
    return converted;
  }
  if (ConvertByTables(piece, result) >= 0)
    return result;
  return piece;
}

std::string LineThroughReference(const std::string &line) {
  size_t size = line.size();
  if (size >= 2 && line[size - 2] == '\r' && line[size - 1] == '\n') {
    std::string written = ThroughReference(line.substr(0, size - 2) + "\n");
    if (!written.empty() && written.back() == '\n')
      written.insert(written.size() - 1, "\r");
    return written;
  }
  return ThroughReference(line);
}

bool ThroughScreen(const std::string &piece, std::string *written, PieceOutput *verdict) {
  size_t kept = 0;
  bool newline = piece.back() == '\n';
  bool nul = piece.find('\0') != std::string::npos;
  *verdict = ScreenPiece(piece.data(), piece.size() - newline, newline, nul, &kept);
  switch (*verdict) {
    case PIECE_NEEDS_PARSER:
      return false;
    case PIECE_WRITTEN_AS_READ:
      *written = piece;
      break;
    case PIECE_TIDIED:
      *written = piece.substr(0, kept) + "\n";
      break;
  }
  return true;
}
