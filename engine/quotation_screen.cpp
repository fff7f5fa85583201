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
// The quotation lines of a listing that the one-pass path converts never
// reach the screen; the lines that only start like them (an issue halted, a
// price missing) are screened like any other.
//
// A piece without a newline is written as read unless a quotation on it is
// converted, so one that holds no quotation is settled here too, and so is a
// piece holding a NUL: it is written as read.
#include "engine_internal.h"

#include <cstring>

namespace {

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
  while (after < end && *after == ' ')
    ++after;
  return after > text && after < end && IsDigit(static_cast<unsigned char>(*after));
}

// Where the screen finds the next slash or comma of a piece, or null: in
// the piece's bytes, or in the rows of the classified text it lies in.
struct InBytes {
  const char *Next(const char *from, const char *end, ClassifiedText::Class row) const {
    return static_cast<const char *>(
        memchr(from, row == ClassifiedText::SLASH ? '/' : ',', static_cast<size_t>(end - from)));
  }
};

struct InRows {
  const ClassifiedText &text;

  const char *Next(const char *from, const char *end, ClassifiedText::Class row) const {
    size_t at = static_cast<size_t>(from - text.Text());
    size_t length = static_cast<size_t>(end - from);
    size_t found = text.Next(row, at, length);
    return found < at + length ? text.Text() + found : nullptr;
  }
};

template <class Finder>
SlashChains FindSlashChains(const Finder &finder, const char *piece, size_t length) {
  SlashChains chains;
  const char *end = piece + length;
  const char *slash = finder.Next(piece, end, ClassifiedText::SLASH);
  while (slash) {
    if (slash > piece && IsDigit(static_cast<unsigned char>(slash[-1])) && slash + 1 < end &&
        IsDigit(static_cast<unsigned char>(slash[1]))) {
      // The first slash of a chain: walk it to its end.
      int groups = 1;
      const char *after = slash;
      while (after + 1 < end && *after == '/' && IsDigit(static_cast<unsigned char>(after[1]))) {
        ++groups;
        ++after;
        while (after < end && IsDigit(static_cast<unsigned char>(*after)))
          ++after;
      }
      if (groups == 2)
        chains.fraction = true;
      else if (groups == 3 && !BlanksThenDigit(after, end))
        chains.date = true;
      else
        chains.mayQuote = true;
      if (chains.mayQuote)
        break;  // nothing further changes the verdict
      slash = after;
    } else {
      slash += 1;
    }
    slash = finder.Next(slash, end, ClassifiedText::SLASH);
  }
  return chains;
}

// A digit, one or more commas and a digit: the scanner makes a GROUPNUMBER.
template <class Finder>
bool HasGroupedNumber(const Finder &finder, const char *piece, size_t length) {
  const char *end = piece + length;
  const char *comma = finder.Next(piece, end, ClassifiedText::COMMA);
  while (comma) {
    const char *after = comma;
    while (after < end && *after == ',')
      ++after;
    if (comma > piece && IsDigit(static_cast<unsigned char>(comma[-1])) && after < end &&
        IsDigit(static_cast<unsigned char>(*after)))
      return true;
    comma = finder.Next(after, end, ClassifiedText::COMMA);
  }
  return false;
}

bool HasLongRun(const char *piece, size_t length) {
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    run = IsTokenCharacter(static_cast<unsigned char>(piece[i])) ? run + 1 : 0;
    if (run > VALUE_LIMIT)
      return true;
  }
  return false;
}

template <class Finder>
PieceOutput Screen(const Finder &finder, const char *piece, size_t contentLength, bool newline,
                   bool nul, size_t *keptLength) {
  // Only the input's last line, shorter than a whole piece, may still
  // convert without a newline; the cut pieces of a long line never do.
  if (!newline && contentLength >= LINE_LIMIT)
    return PIECE_WRITTEN_AS_READ;
  // A piece that may hold a quotation goes to the parser, unless it holds a
  // NUL; one that the parser would reject is written as read, NUL or not.
  size_t length = contentLength;
  SlashChains chains = FindSlashChains(finder, piece, length);
  bool mayQuote = chains.mayQuote;
  bool grouped = false;
  if (!mayQuote && chains.date) {
    grouped = HasGroupedNumber(finder, piece, length);
    mayQuote = grouped;  // the GROUPNUMBER may be the volume of a quotation
  }
  if (mayQuote)
    return nul ? PIECE_WRITTEN_AS_READ : PIECE_NEEDS_PARSER;
  if (!newline || chains.fraction)
    return PIECE_WRITTEN_AS_READ;
  if (!chains.date)
    grouped = HasGroupedNumber(finder, piece, length);
  if (grouped || nul)
    return PIECE_WRITTEN_AS_READ;
  if (length > VALUE_LIMIT && HasLongRun(piece, length))
    return PIECE_NEEDS_PARSER;

  // The parser writes every blank before the newline; tidying drops them,
  // unless the piece holds nothing else.
  size_t kept = length;
  while (kept > 0 && piece[kept - 1] == ' ')
    --kept;
  *keptLength = kept > 0 ? kept : length;
  return PIECE_TIDIED;
}

// ---- The screen in a piece's rows -------------------------------------
//
// A piece within a wide row's reach is screened in its rows alone, every
// chain at once and without a branch on what the piece holds: a carry
// added at the start of a run of digits (or blanks, or commas) comes out
// at the character after the run. A piece within one window's reach takes
// words of 64 bits, a longer one words of 128; longer pieces still are
// searched for their slashes and commas.

// Where the last character of `bits` ends, counted from the first: one
// past the highest bit set; 0 for none.
inline size_t EndOfBits(uint64_t bits) {
  return bits != 0 ? 64 - static_cast<size_t>(__builtin_clzll(bits)) : 0;
}
inline size_t EndOfBits(unsigned __int128 bits) {
  uint64_t high = static_cast<uint64_t>(bits >> 64);
  return high != 0 ? 64 + EndOfBits(high) : EndOfBits(static_cast<uint64_t>(bits));
}

// The piece's characters are the bits from `first` on. Inlined into each
// copy of the screen in the rows: the 128-bit form is otherwise called.
template <class Bits>
[[gnu::always_inline]] inline PieceOutput ScreenInBits(Bits blank, Bits digit, Bits slash,
                                                       Bits comma, unsigned first, size_t length,
                                                       bool newline, bool nul, size_t *keptLength) {
  Bits inPiece = ((Bits{1} << length) - 1) << first;
  blank &= inPiece;
  digit &= inPiece;
  slash &= inPiece;
  comma &= inPiece;
  // The characters just after the runs of `run` that start at `starts`.
  auto afterRuns = [](Bits run, Bits starts) { return (run + starts) & ~run; };
  // A slash between digits joins two digit groups of a chain. Behind each
  // join comes a group; what follows that group is another join of the same
  // chain, or the chain's end.
  Bits joins = slash & (digit << 1) & (digit >> 1);
  Bits laterJoins = afterRuns(digit, joins << 1) & joins;
  Bits fourthGroups = afterRuns(digit, laterJoins << 1) & joins;
  Bits fractionEnds = afterRuns(digit, (joins & ~laterJoins) << 1) & ~joins;
  Bits dateEnds = afterRuns(digit, (laterJoins & ~fourthGroups) << 1) & ~joins;
  // Three groups, blanks and a digit make a DATENUMBER; without them, a DATE.
  Bits afterBlanks = afterRuns(blank, dateEnds & blank);
  bool dateNumber = (afterBlanks & digit) != 0;
  bool date = (dateEnds & ~blank) != 0 || (afterBlanks & ~digit) != 0;
  bool fraction = fractionEnds != 0;
  // A digit, commas and a digit: a GROUPNUMBER.
  Bits commaRuns = comma & ~(comma << 1) & (digit << 1);
  bool grouped = (afterRuns(comma, commaRuns) & digit) != 0;

  bool mayQuote = fourthGroups != 0 || dateNumber || (date && grouped);
  if (mayQuote)
    return nul ? PIECE_WRITTEN_AS_READ : PIECE_NEEDS_PARSER;
  if (!newline || fraction || grouped || nul)
    return PIECE_WRITTEN_AS_READ;
  size_t kept = EndOfBits(inPiece & ~blank);
  *keptLength = kept != 0 ? kept - first : length;
  return PIECE_TIDIED;
}

// ScreenPieceAt, of which the line loop's screen and the runs of prose
// lines each keep their own copy.
[[gnu::always_inline]] inline PieceOutput ScreenInRows(const ClassifiedText &text, size_t at,
                                                       size_t contentLength, bool newline, bool nul,
                                                       size_t *keptLength) {
  if (contentLength <= ClassifiedText::WINDOW_REACH) {
    ClassifiedText::Window rows = text.At(at);
    return ScreenInBits(rows.blank, rows.digit, rows.slash, rows.comma, 0, contentLength, newline,
                        nul, keptLength);
  }
  if (contentLength <= ClassifiedText::WIDE_REACH) {
    return ScreenInBits(
        text.WideRowAt(ClassifiedText::BLANK, at), text.WideRowAt(ClassifiedText::DIGIT, at),
        text.WideRowAt(ClassifiedText::SLASH, at), text.WideRowAt(ClassifiedText::COMMA, at),
        text.WideShift(at), contentLength, newline, nul, keptLength);
  }
  return Screen(InRows{text}, text.Text() + at, contentLength, newline, nul, keptLength);
}

// What the screen writes for the line at `at`, which holds a slash, found
// as if it held no NUL. A NUL cannot change the outcomes of a line written
// as read: a piece with one is written as read whenever the screen does not
// tidy it. Kept out of the line loop, whose run of quotation lines is
// compiled worse with a second copy of the screen beside it.
[[gnu::noinline]] PieceOutput ScreenSlashLine(const ClassifiedText &text, size_t at,
                                              size_t contentLength, size_t *keptLength) {
  return ScreenInRows(text, at, contentLength, true, false, keptLength);
}

// ---- Lines that go over in bulk -----------------------------------------
//
// Most lines of prose settle in their rows a word of 64 characters at a
// time, without a look at each: a quotation needs a chain of three digit
// groups or more (a DATE or a DATENUMBER), so a line without one holds
// none, and the parser writes it back as it stands or gives it up, which
// writes it as read too; the output differs from the line as read only
// where blanks before its newline (or its CR LF) are dropped. A line with
// such a chain or such blanks, or one that may be longer than a piece, is
// settled on its own.

// Bits of `word` moved one character towards the start, the first
// character of `after` (the next word) coming in at the end; and two.
inline uint64_t FromNext(uint64_t word, uint64_t after) {
  return word >> 1 | after << 63;
}
inline uint64_t FromTwoAhead(uint64_t word, uint64_t after) {
  return word >> 2 | after << 62;
}
// Bits of `word` moved one character towards the end, the last character
// of `before` (the word before) coming in at the start.
inline uint64_t FromBefore(uint64_t word, uint64_t before) {
  return word << 1 | before >> 63;
}

// The start of the line that holds `at`, after the last newline between
// `start` (a piece's start) and it; the words are those QuietLinesFrom
// reads from `start`.
size_t LineStartBefore(const ClassifiedText &text, size_t start, size_t at) {
  const size_t WORD = 64;
  size_t first = start - text.WideShift(start);
  size_t word = first + (at - first) / WORD * WORD;
  uint64_t before = (uint64_t{1} << (at - word)) - 1;
  for (;;) {
    uint64_t newlines = text.RowWordAt(ClassifiedText::NEWLINE, word) & before;
    if (word == first)
      newlines &= ~uint64_t{0} << (start - word);
    if (newlines != 0)
      return word + EndOfBits(newlines);
    if (word == first)
      return start;
    word -= WORD;
    before = ~uint64_t{0};
  }
}

// The start of the first line from `start` (a piece's start) that needs a
// look of its own, or of the first not whole before `limit`: the lines
// before it go over as read.
size_t QuietLinesFrom(const ClassifiedText &text, size_t start, size_t limit) {
  const size_t WORD = 64;
  // A line that may be longer than a piece, one that runs over this many
  // words without a newline, is looked at on its own.
  const size_t LONG_LINE_WORDS = (LINE_LIMIT - 2 * WORD) / WORD;
  // Words are read from a byte of the rows: the first holds the start.
  size_t word = start - text.WideShift(start);
  uint64_t inPiece = ~uint64_t{0} << (start - word);
  uint64_t digit = text.RowWordAt(ClassifiedText::DIGIT, word) & inPiece;
  uint64_t newline = text.RowWordAt(ClassifiedText::NEWLINE, word) & inPiece;
  uint64_t wordCharacter = text.RowWordAt(ClassifiedText::LETTER, word) | digit;
  // What the word before leaves to this one: its last digit, and a digit
  // group behind a join that starts in this word or runs on into it.
  uint64_t digitsBefore = 0;
  uint64_t groupGoesOn = 0;
  size_t wordsWithoutNewline = 0;
  for (;;) {
    size_t after = word + WORD;
    uint64_t nextDigit = text.RowWordAt(ClassifiedText::DIGIT, after);
    uint64_t nextNewline = text.RowWordAt(ClassifiedText::NEWLINE, after);
    uint64_t nextWordCharacter = text.RowWordAt(ClassifiedText::LETTER, after) | nextDigit;
    // A slash between digits joins two groups; a join right after the
    // group behind another join makes a chain of three groups or more. A
    // digit group starts after each join; adding its first digit carries
    // to the character after the group.
    uint64_t joins = text.RowWordAt(ClassifiedText::SLASH, word) & inPiece &
                     FromBefore(digit, digitsBefore) & FromNext(digit, nextDigit);
    uint64_t groupEnds;
    bool carried = __builtin_add_overflow(digit, joins << 1 | groupGoesOn, &groupEnds);
    uint64_t laterJoins = groupEnds & ~digit & joins;
    // A blank before a newline, or before a character of no word and then
    // a newline (a CR, or a mark the look of its own lets through).
    uint64_t blankAtEnd =
        text.RowWordAt(ClassifiedText::BLANK, word) & inPiece &
        (FromNext(newline, nextNewline) |
         (FromTwoAhead(newline, nextNewline) & ~FromNext(wordCharacter, nextWordCharacter)));
    uint64_t marks = laterJoins | blankAtEnd;
    if (after > limit)
      marks &= (uint64_t{1} << (limit - word)) - 1;
    if (marks != 0) {
      // Most marked lines start in the word that marks them.
      uint64_t endsBefore = newline & ((marks & -marks) - 1);
      if (endsBefore != 0)
        return word + EndOfBits(endsBefore);
      return LineStartBefore(text, start, word + static_cast<size_t>(__builtin_ctzll(marks)));
    }
    wordsWithoutNewline = newline != 0 ? 0 : wordsWithoutNewline + 1;
    if (wordsWithoutNewline > LONG_LINE_WORDS || after >= limit)
      return LineStartBefore(text, start, after >= limit ? limit : word);
    word = after;
    digitsBefore = digit;
    groupGoesOn = joins >> 63 | carried;
    inPiece = ~uint64_t{0};
    digit = nextDigit;
    newline = nextNewline;
    wordCharacter = nextWordCharacter;
  }
}

}  // namespace

PieceOutput ScreenPiece(const char *piece, size_t contentLength, bool newline, bool nul,
                        size_t *keptLength) {
  return Screen(InBytes{}, piece, contentLength, newline, nul, keptLength);
}

PieceOutput ScreenPieceAt(const ClassifiedText &text, size_t at, size_t contentLength, bool newline,
                          bool nul, size_t *keptLength) {
  return ScreenInRows(text, at, contentLength, newline, nul, keptLength);
}

size_t ProseLinesAt(const ClassifiedText &text, size_t at, size_t length, bool *parserNext) {
  *parserNext = false;
  const char *characters = text.Text();
  size_t limit = at + length;
  size_t start = at;
  for (;;) {
    start = QuietLinesFrom(text, start, limit);
    // The line that needs a look of its own. The run's first is left to
    // the line loop's own screen, which would otherwise screen again every
    // line that needs the parser.
    if (start == at)
      break;
    size_t newline = text.Next(ClassifiedText::NEWLINE, start, limit - start);
    // A line longer than a piece is cut into pieces: left to the screen.
    if (newline == limit || newline - start >= LINE_LIMIT)
      break;
    size_t end = newline;
    if (end > start && characters[end - 1] == '\r')
      --end;
    size_t contentLength = end - start;
    if (text.Next(ClassifiedText::SLASH, start, contentLength) == end) {
      if (end > start && characters[end - 1] == ' ')
        break;
    } else {
      // A line with a slash goes over too when the screen writes it as
      // read, as it does most prose with a date: a run of prose then does
      // not end at each of them.
      size_t kept;
      PieceOutput way = ScreenSlashLine(text, start, contentLength, &kept);
      *parserNext = way == PIECE_NEEDS_PARSER;
      if (way == PIECE_NEEDS_PARSER || (way == PIECE_TIDIED && kept != contentLength))
        break;
    }
    start = newline + 1;
  }
  return start - at;
}
