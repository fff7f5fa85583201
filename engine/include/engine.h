// The conversion engine: turns the fractional prices of quotation lines into
// decimals. One line at a time; each thread has its own copy of the engine's
// storage, so threads may convert lines side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every buffer that carries a line holds at most 511 characters and a NUL;
// a caller that adds the newline itself hands over at most 510 before it.
const size_t LINE_CAPACITY = 512;
const size_t LINE_LIMIT = LINE_CAPACITY - 1;
const size_t LINE_TEXT_LIMIT = LINE_LIMIT - 1;

// Status word of the line being converted; also what ConvertLine returns:
//   1 a quotation was reformatted, 0 parsed with nothing reformatted,
//  -1 rejected (result holds the input line), -2 fatal (result untouched).
extern thread_local int16_t ConvertStatus;

// Converts one zero-terminated line of at most LINE_LIMIT characters into
// `result` (at least LINE_CAPACITY bytes).
int16_t ConvertLine(const char *line, char *result);

// The same for a line whose length the caller knows: `length` characters
// (at most LINE_LIMIT, none of them a NUL) that need no terminator. Sets
// *resultLength to the length of the zero-terminated result, except when -2
// is returned.
int16_t ConvertLineOfLength(const char *line, size_t length, char *result, size_t *resultLength);

// Eight bytes as one word and back, the first byte in the lowest, whatever
// the machine's byte order: the rows of bits below and the blocks the
// quotation path reads and writes are taken so.
inline uint64_t LoadLowFirst(const void *bytes) {
  uint64_t bits;
  memcpy(&bits, bytes, sizeof bits);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    bits = __builtin_bswap64(bits);
  return bits;
}

inline void StoreLowFirst(void *bytes, uint64_t bits) {
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    bits = __builtin_bswap64(bits);
  memcpy(bytes, &bits, sizeof bits);
}

// The classes of a text's characters that the line loop and the quotation
// path look at, found once for a block of input as bit masks, sixteen
// characters a step, a stretch at a time as the reading moves on.
class ClassifiedText {
 public:
  // Bits of a window of the text, bit i for the character i places from
  // where the window was taken; 0 for the bits of characters past its
  // reach (and past the text's end).
  struct Window {
    uint64_t blank;
    uint64_t digit;
    uint64_t slash;
    uint64_t comma;
    uint64_t letter;
    uint64_t newline;
    uint64_t ampersand;
    uint64_t tab;
  };
  // A window reaches at least this many characters.
  static constexpr size_t WINDOW_REACH = 57;
  // The characters classified at a time; a line's windows are read within
  // one such stretch from where Reach made it start.
  static constexpr size_t STRETCH = 4096;

  ClassifiedText(const char *text, size_t size) : text_(text), size_(size) {}

  const char *Text() const { return text_; }
  size_t Size() const { return size_; }

  // Makes the `length` characters from `at` readable through At, WideRowAt
  // and Next (length at most STRETCH - 16); `at` never goes back behind an
  // earlier call's.
  void Reach(size_t at, size_t length) {
    if (at + length > end_ && end_ < size_)
      ClassifyFrom(at);
  }
  // The classes that have a row of bits. The tab, which the scanner copies
  // like any character of no class of its own, has a row too: it stands
  // between the columns of a listing that passed through a spreadsheet.
  enum Class { BLANK, DIGIT, SLASH, COMMA, LETTER, NEWLINE, AMPERSAND, TAB, CLASSES };

  // The window at `at`, within what Reach made readable.
  Window At(size_t at) const {
    Window bits = AlignedAt(at);
    unsigned shift = WideShift(at);
    return {bits.blank >> shift,     bits.digit >> shift,  bits.slash >> shift,
            bits.comma >> shift,     bits.letter >> shift, bits.newline >> shift,
            bits.ampersand >> shift, bits.tab >> shift};
  }
  // The window of the word's byte that holds `at`, as it lies in the rows,
  // within what Reach made readable: bit WideShift(at) + i for the
  // character i places from `at`, at least WINDOW_REACH of them, and below
  // them the bits of the characters before `at`. A reader that finds its
  // bits in place saves a shift a row.
  Window AlignedAt(size_t at) const {
    size_t byte = (at - base_) / 8;
    return {RowBits(BLANK, byte),     RowBits(DIGIT, byte),  RowBits(SLASH, byte),
            RowBits(COMMA, byte),     RowBits(LETTER, byte), RowBits(NEWLINE, byte),
            RowBits(AMPERSAND, byte), RowBits(TAB, byte)};
  }
  // One row over the characters from the word's byte that holds `at` on,
  // within what Reach made readable: bit WideShift(at) + i for the
  // character i places from `at`, at least WIDE_REACH of them.
  static constexpr size_t WIDE_REACH = 120;
  unsigned __int128 WideRowAt(Class row, size_t at) const {
    size_t byte = (at - base_) / 8;
    unsigned __int128 bits = static_cast<unsigned __int128>(RowBits(row, byte + 8)) << 64;
    return bits | RowBits(row, byte);
  }
  unsigned WideShift(size_t at) const { return static_cast<unsigned>((at - base_) % 8); }
  // The low word of WideRowAt: bit WideShift(at) + i for the character i
  // places from `at`, 64 characters in all from the word's byte.
  uint64_t RowWordAt(Class row, size_t at) const { return RowBits(row, (at - base_) / 8); }
  // How many characters from `at` on are readable, as Reach left them.
  size_t ReadableFrom(size_t at) const { return end_ - at; }
  // The first character of the class from `at` on, among the `length`
  // characters Reach made readable there; `at + length` when there is none.
  size_t Next(Class row, size_t at, size_t length) const;
  // How many characters of the class there are among those `length`.
  size_t Count(Class row, size_t at, size_t length) const;

 private:
  static constexpr size_t CHUNK = 16;

  void ClassifyFrom(size_t at);
  void ClassifyChunk(const char *from, size_t chunk);
  // Classifies whole chunks from the first on, two at a time, where the
  // CPU classifies 32 characters at once; returns how many it did.
  size_t ClassifyWideChunks(const char *from, size_t chunks);
  // The 64 bits of a row from its byte `byte` on.
  uint64_t RowBits(Class row, size_t byte) const { return LoadLowFirst(masks_[row] + byte); }

  const char *text_;
  size_t size_;
  size_t base_ = 0;  // the first character classified: a chunk's start
  size_t end_ = 0;   // the end of what is classified
  // A bit a character of the stretch, eight a byte, a row a class; a window
  // is read as eight bytes and a wide row as sixteen, so sixteen bytes of
  // zeros stand behind the last.
  uint8_t masks_[CLASSES][STRETCH / 8 + 16];
};

// Converts the quotation lines of the listings' common shapes (see
// plain_quotation.cpp) that follow each other in `text` from `at`, into
// `output`, as long as `room` bytes of it are left for each (a line is
// always tried while LINE_CAPACITY bytes are left). A line ending
// in CR LF is converted as the same line ending in a newline, and its
// result ends in CR LF; each result is the one ConvertLine writes, without
// its NUL. Returns the bytes of the lines taken, with *written set to the
// bytes written and the engine's storage as the last line's conversion
// leaves it (a line of the shape that the parser gives up goes over as
// read and leaves it alone, as the screen does); *refused tells whether
// the run stopped at a line not taken (convert that one with
// ConvertLineOfLength) rather than for want of room.
size_t ConvertQuotationsAt(ClassifiedText &text, size_t at, char *output, size_t room,
                           size_t *written, bool *refused);

// The same for the one line at the start of `text`, of which `readable`
// bytes may be read, into `result` (at least LINE_CAPACITY bytes): returns
// the bytes of the line taken, with status 1 and the zero-terminated
// result and its length, or, with *asRead set, the line as read, which
// the parser gives up; 0 when the line was not taken (the result may
// have been written over).
size_t ConvertQuotationAt(const char *text, size_t readable, char *result, size_t *resultLength,
                          bool *asRead);

// What a program writes for a piece of a line (at most LINE_LIMIT
// characters, a whole line or a cut part of a long one), found without
// running the parser for pieces that cannot hold a quotation. Most text in
// a price listing is prose and headings; screening it first keeps the
// parser for ticker lines.
enum PieceOutput {
  PIECE_NEEDS_PARSER,     // the piece may hold a quotation: run the engine on it
  PIECE_WRITTEN_AS_READ,  // the parser would reject it, or it has no newline
                          // and holds no quotation: write it exactly as read
  PIECE_TIDIED            // the parser would accept it: write its first
                          // keptLength characters, then its newline
};

// `piece` holds `contentLength` characters before its newline, when
// `newline` says it has one (the piece is 1 to LINE_LIMIT characters in
// all); `nul` says whether a NUL is among them. A piece holding a NUL is
// written as read and never reaches the converter, whose strings end at the
// first NUL. A piece without a newline converts only as the input's last
// line, shorter than LINE_LIMIT, seen with a newline. Sets *keptLength for
// PIECE_TIDIED.
PieceOutput ScreenPiece(const char *piece, size_t contentLength, bool newline, bool nul,
                        size_t *keptLength);

// ScreenPiece for the piece at `at` in the classified text, which reaches
// all of it: its slashes and commas are found in the rows.
PieceOutput ScreenPieceAt(const ClassifiedText &text, size_t at, size_t contentLength, bool newline,
                          bool nul, size_t *keptLength);

// The whole lines from `at` on, among the `length` characters of the
// classified text there, that are written exactly as read, found in the
// rows: a line without a chain of three digit groups holds no date, so no
// quotation, and the parser writes it back as it stands or rejects it,
// which writes it as read too, unless blanks before its newline (or its
// CR LF) are dropped. After the first line, a line with a date or with
// blanks at its end is taken too when the screen writes it as read.
// Returns the bytes of those lines, up to the first line that is not one
// of them; 0 when the line at `at` is not, or holds a date or blanks near
// its end (left to the caller's screen). *parserNext tells that the
// screen found the line the run stopped at to need the parser.
size_t ProseLinesAt(const ClassifiedText &text, size_t at, size_t length, bool *parserNext);

// Supplied by each program, not by the engine: called once each time the
// parser gives up on a line ("syntax error", "out of memory", or the
// stack-overflow text).
void ReportParseError(const char *message);

// The parser's stacks are allocated through this hook, realloc-style: `block`
// is null for the first allocation of a parse and the current block when the
// stacks grow. Returning null makes that allocation fail (a block being grown
// stays valid, as with realloc). A call with `bytes` 0 frees `block` (its
// result is ignored). Passing null to SetParserStackAllocator restores the
// standard allocator. The hook is one for the whole process: every thread's
// parses go through it.
typedef void *(*ParserStackAllocator)(void *block, size_t bytes);
void SetParserStackAllocator(ParserStackAllocator allocate);

// The price `number` (digits) plus `fraction` (digits, a slash, digits; null
// for none) as a quotation's text holds it, at `places` decimals (0 to
// MOST_PRICE_PLACES) instead of two: the same sum of its numbers, rounded
// by the same rule, so that 2 places give the text's own figures. Written
// to `text` (PRICE_AT_PLACES_ROOM bytes) without a field's blanks; returns
// its length, 0 for a price the engine gives the line up on.
const int MOST_PRICE_PLACES = 30;
const size_t PRICE_AT_PLACES_ROOM = 16 + MOST_PRICE_PLACES;
size_t PriceAtPlaces(const char *number, const char *fraction, int places, char *text);

// The texts of a quotation the parser has completed, where they stand in
// the line being converted (`line`, valid during the call only). Tools that
// want the quotations as data, not as text, take them from here, so that
// the same parser decides which quotations there are.
struct QuotationTexts {
  struct Text {
    const char *start;
    size_t length;
  };
  const char *line;
  Text date;    // the DATE, or the date of a DATENUMBER
  Text volume;  // the GROUPNUMBER, or the number of a DATENUMBER; commas kept
  // Each price's whole part, and its fraction (digits, a slash, digits),
  // of length 0 when it has none.
  Text whole[3];
  Text fraction[3];
};

// Takes the quotations of the lines the calling thread converts through
// ConvertLine and ConvertLineOfLength (the other entries do not call it).
// A line that the parser gives up on after a quotation was taken returns a
// negative status: its quotations are the caller's to drop.
class QuotationSink {
 public:
  virtual void TakeQuotation(const QuotationTexts &quotation) = 0;

 protected:
  ~QuotationSink() = default;
};

// The calling thread's sink; null, the start, for none.
void SetQuotationSink(QuotationSink *sink);
