// The conversion engine: turns the fractional prices of quotation lines into
// decimals. One line at a time; each thread has its own copy of the engine's
// storage, so threads may convert lines side by side.
#pragma once

#include <cstddef>
#include <cstdint>

// Status word of the line being converted; also what ConvertLine returns:
//   1 a quotation was reformatted, 0 parsed with nothing reformatted,
//  -1 rejected (result holds the input line), -2 fatal (result untouched).
extern thread_local int16_t ConvertStatus;

// Converts one zero-terminated line of at most 511 characters into `result`
// (at least 512 bytes).
int16_t ConvertLine(const char *line, char *result);

// The same for a line whose length the caller knows: `length` characters (at
// most 511, none of them a NUL) that need no terminator. Sets *resultLength
// to the length of the zero-terminated result, except when -2 is returned.
int16_t ConvertLineOfLength(const char *line, size_t length, char *result,
                            size_t *resultLength);

// Converts the line at the start of `text`, of which `readable` bytes may be
// read, when it is a quotation line of the listings' common shapes (see
// plain_quotation.cpp). A line
// ending in CR LF is converted as the same line ending in a newline, and
// its result ends in CR LF. Returns the bytes of the line taken, with status
// 1 and the result as ConvertLine writes it; 0 when the line was not taken
// (the result may have been written over): convert it with
// ConvertLineOfLength.
size_t ConvertQuotationAt(const char *text, size_t readable, char *result,
                          size_t *resultLength);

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
