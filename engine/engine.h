// The conversion engine: turns the fractional prices of quotation lines into
// decimals. One line at a time, static storage, not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

// Status word of the line being converted; also what ConvertLine returns:
//   1 a quotation was reformatted, 0 parsed with nothing reformatted,
//  -1 rejected (result holds the input line), -2 fatal (result untouched).
extern int16_t ConvertStatus;

// Converts one zero-terminated line of at most 511 characters into `result`
// (at least 512 bytes).
int16_t ConvertLine(const char *line, char *result);

// Supplied by each program, not by the engine: called once each time the
// parser gives up on a line ("syntax error", "out of memory", or the
// stack-overflow text).
void ReportParseError(const char *message);

// The parser's stacks are allocated through this hook, realloc-style: `block`
// is null for the first allocation of a parse and the current block when the
// stacks grow. Returning null makes that allocation fail (a block being grown
// stays valid, as with realloc). A call with `bytes` 0 frees `block` (its
// result is ignored). Passing null to SetParserStackAllocator restores the
// standard allocator.
typedef void *(*ParserStackAllocator)(void *block, size_t bytes);
void SetParserStackAllocator(ParserStackAllocator allocate);
