// Screening of pieces that cannot hold a quotation: what the grammar says of
// the lines that the parser would only write back as they were, found
// without the parser. The sameness tests hold it to the table-driven
// reference like the other forms.
//
// A quotation starts with a DATE followed by a GROUPNUMBER, or with a
// DATENUMBER: three digit groups joined by slashes, then blanks and a digit.
// The scanner makes digit groups joined by single slashes into a FRACTION
// (two groups) or a DATE (three); a piece with neither a DATENUMBER, nor
// four or more groups, nor a DATE together with a digit, commas and a digit,
// holds no quotation. Such a piece holds WORD, NUMBER, DATE, GROUPNUMBER and
// FRACTION tokens besides copied characters and its newline. Outside a
// quotation the parser refuses every GROUPNUMBER and every FRACTION, and the
// scanner makes one of them out of the first digit, slash, digit or digit,
// commas, digit it meets. Words, plain numbers and dates are written back as
// they were, blanks before them included, so an accepted piece comes out as
// it went in, tidied at its end. The parser also refuses any token over 255
// characters; long runs are left to the parser.
//
// The quotation lines of a listing start with their date, perhaps behind a
// ticker symbol. A piece that starts so will most likely need the parser,
// so it goes there at once, with only the NUL check on the way.
//
// A piece without a newline is written as read unless a quotation on it is
// converted, so one that holds no quotation is settled here too, and so is a
// piece holding a NUL: it is written as read.
#include "engine_internal.h"

#include <cstring>

namespace {

// Ticker symbols are written in capitals, which are letters.
constexpr bool IsCapital(unsigned char c) {
  return static_cast<unsigned>(c - 'A') < 26u;
}

constexpr bool CapitalsAreLetters() {
  for (int c = 0; c < 256; ++c) {
    unsigned char code = static_cast<unsigned char>(c);
    if (IsCapital(code) && ClassOf(code) != C_LETTER) return false;
  }
  return true;
}
static_assert(CapitalsAreLetters(), "a ticker symbol is a WORD");

bool IsTokenCharacter(unsigned char c) {
  CharClass of = ClassOf(c);
  return of == C_DIGIT || of == C_LETTER || of == C_SLASH;
}

// What the digit groups joined by slashes in a piece can become.
struct SlashChains {
  bool fraction = false;  // two groups: a FRACTION
  bool date = false;      // three groups, not a DATENUMBER: a DATE
  bool mayQuote = false;  // a DATENUMBER, or four groups and more
};

// Blanks and then a digit: what turns a DATE into a DATENUMBER.
bool BlanksThenDigit(const char *text, const char *end) {
  const char *after = text;
  while (after < end && *after == ' ') ++after;
  return after > text && after < end && IsDigit(*after);
}

SlashChains FindSlashChains(const char *piece, size_t length) {
  SlashChains chains;
  const char *end = piece + length;
  const char *slash = static_cast<const char *>(memchr(piece, '/', length));
  while (slash) {
    if (slash > piece && IsDigit(slash[-1]) && slash + 1 < end &&
        IsDigit(slash[1])) {
      // The first slash of a chain: walk it to its end.
      int groups = 1;
      const char *after = slash;
      while (after + 1 < end && *after == '/' && IsDigit(after[1])) {
        ++groups;
        ++after;
        while (after < end && IsDigit(*after)) ++after;
      }
      if (groups == 2)
        chains.fraction = true;
      else if (groups == 3 && !BlanksThenDigit(after, end))
        chains.date = true;
      else
        chains.mayQuote = true;
      if (chains.mayQuote) break;  // nothing further changes the verdict
      slash = after;
    } else {
      slash += 1;
    }
    slash = static_cast<const char *>(memchr(slash, '/', end - slash));
  }
  return chains;
}

// A digit, one or more commas and a digit: the scanner makes a GROUPNUMBER.
bool HasGroupedNumber(const char *piece, size_t length) {
  const char *end = piece + length;
  const char *comma = static_cast<const char *>(memchr(piece, ',', length));
  while (comma) {
    const char *after = comma;
    while (after < end && *after == ',') ++after;
    if (comma > piece && IsDigit(comma[-1]) && after < end && IsDigit(*after))
      return true;
    comma = static_cast<const char *>(memchr(after, ',', end - after));
  }
  return false;
}

// Longest ticker symbol before a date.
const size_t TICKER_LIMIT = 5;

// Up to TICKER_LIMIT capital letters and blanks, or nothing, then one or two
// digits and a slash.
bool StartsLikeAQuotation(const char *piece, size_t length) {
  size_t at = 0;
  while (at < length && at < TICKER_LIMIT && IsCapital(piece[at])) ++at;
  if (at > 0) {
    size_t symbolEnd = at;
    while (at < length && piece[at] == ' ') ++at;
    if (at == symbolEnd) return false;
  }
  if (at + 2 >= length || !IsDigit(piece[at])) return false;
  return piece[at + 1] == '/' ||
         (IsDigit(piece[at + 1]) && piece[at + 2] == '/');
}

bool HasLongRun(const char *piece, size_t length) {
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    run = IsTokenCharacter(piece[i]) ? run + 1 : 0;
    if (run > VALUE_LIMIT) return true;
  }
  return false;
}

}  // namespace

PieceOutput ScreenPiece(const char *piece, size_t contentLength, bool newline,
                        bool nul, size_t *keptLength) {
  // Only the input's last line, shorter than a whole piece, may still
  // convert without a newline; the cut pieces of a long line never do.
  if (!newline && contentLength >= LINE_LIMIT) return PIECE_WRITTEN_AS_READ;
  // A piece that may hold a quotation goes to the parser, unless it holds a
  // NUL; one that the parser would reject is written as read, NUL or not.
  size_t length = contentLength;
  if (StartsLikeAQuotation(piece, length))
    return nul ? PIECE_WRITTEN_AS_READ : PIECE_NEEDS_PARSER;
  SlashChains chains = FindSlashChains(piece, length);
  bool mayQuote = chains.mayQuote;
  bool grouped = false;
  if (!mayQuote && chains.date) {
    grouped = HasGroupedNumber(piece, length);
    mayQuote = grouped;  // the GROUPNUMBER may be the volume of a quotation
  }
  if (mayQuote) return nul ? PIECE_WRITTEN_AS_READ : PIECE_NEEDS_PARSER;
  if (!newline || chains.fraction) return PIECE_WRITTEN_AS_READ;
  if (!chains.date) grouped = HasGroupedNumber(piece, length);
  if (grouped || nul) return PIECE_WRITTEN_AS_READ;
  if (length > VALUE_LIMIT && HasLongRun(piece, length)) return PIECE_NEEDS_PARSER;

  // The parser writes every blank before the newline; tidying drops them,
  // unless the piece holds nothing else.
  size_t kept = length;
  while (kept > 0 && piece[kept - 1] == ' ') --kept;
  *keptLength = kept > 0 ? kept : length;
  return PIECE_TIDIED;
}
