// The conversion engine: turns the fractional prices of quotation lines into
// decimals. One line at a time; each thread has its own copy of the engine's
// storage, so threads may convert lines side by side.
#pragma once

#include <cstddef>
#include <cstdint>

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
int16_t ConvertLineOfLength(const char *line, size_t length, char *result,
                            size_t *resultLength);

// Converts the line at the start of `text`, of which `readable` bytes may be
// read, when it is a quotation line of the listings' common shape (fewer
// than 64 characters up to its newline; see plain_quotation.cpp). A line
// ending in CR LF is converted as the same line ending in a newline, and
// its result ends in CR LF. Returns the bytes of the line taken, with status
// 1 and the result as ConvertLine writes it; 0 when the line was not taken
// (the result may have been written over): convert it with
// ConvertLineOfLength.
size_t ConvertQuotationAt(const char *text, size_t readable, char *result,
                          size_t *resultLength);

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
PieceOutput ScreenPiece(const char *piece, size_t contentLength, bool newline,
                        bool nul, size_t *keptLength);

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
