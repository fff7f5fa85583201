// Inside the conversion engine: the storage and routines that the forms of
// the engine share, and that the reference (reference/reference.h) and the
// engine's own tests build on. Programs use engine.h only. engine/README.md
// tells which form converts which lines.
#pragma once

#include "character_classes.h"
#include "engine.h"
#include "price.h"

#include <cstddef>
#include <cstdint>

// A token's value: at most 255 characters and a NUL. The parser refuses a
// longer token.
const size_t VALUE_CAPACITY = 256;
const size_t VALUE_LIMIT = VALUE_CAPACITY - 1;

// Sixteen blanks: the appends of both parsers write a few pending blanks as
// this one fixed block when there is room behind the line for all of it.
const size_t BLANK_BLOCK = 16;
inline constexpr char BlankBlock[BLANK_BLOCK + 1] = "                ";
static_assert(BlankBlock[BLANK_BLOCK - 1] == ' ', "as many blanks as the block");

// Token codes handed from the scanner to the parser; 0 ends the line's input.
enum TokenCode : int16_t {
  END_OF_INPUT = 0,
  WORD = 257,
  NUMBER = 258,
  GROUPNUMBER = 259,
  DATENUMBER = 260,
  FRACTION = 261,
  DATE = 262,
  EOL = 263,
};

// ---- A price read as it is written -----------------------------------------

// From the whole part of a quotation's first price to the end of the
// quotation, a line on which a price could be read as something other than
// what it says is given up, as on a syntax error: it is written as it was
// read, never with a figure it does not hold. The reference and the direct
// code ask this once for each price, when the token after its NUMBER has
// been read; the one-pass path takes only lines whose prices all pass it.

// Whether [from, to) holds nothing but blanks and tabs.
inline bool HoldsBlanksAlone(const char *from, const char *to) {
  for (const char *c = from; c != to; ++c) {
    if (*c != ' ' && *c != '\t') {
      return false;
    }
  }
  return true;
}

// A FRACTION joins the whole part before it across blanks and tabs, or one
// hyphen written directly between them (52-1/8); not across a sign
// (100 -1/8, 52 +3/8) or anything else.
inline bool FractionJoinsAcross(const char *gap, const char *fraction) {
  return (fraction - gap == 1 && *gap == '-') || HoldsBlanksAlone(gap, fraction);
}

// A whole part that no FRACTION joins ends at a blank, a tab, a comma or
// the end of the line: any other character directly after its digits (the
// period of 52.25, the dash of the thirty-seconds 99-16, a mark as in 52*)
// is part of the price to its reader.
inline bool EndsWholePart(char next) {
  return next == ' ' || next == '\t' || next == ',' || next == '\n' || next == '\0';
}

// A byte of 128 or more copied among the prices is a fraction sign or a
// letter the engine cannot read. Tokens hold none, so a stretch of the line
// that holds tokens holds one only where the scanner copies it.
inline bool HoldsNoHighByte(const char *from, const char *to) {
  for (const char *c = from; c != to; ++c) {
    if (static_cast<unsigned char>(*c) >= 128) {
      return false;
    }
  }
  return true;
}

// A sign or a point directly before the digits of a price is part of it to
// its reader (-52 is below zero, .52 half a unit, 52 -1 a change of -1), and
// so is a comma after another price (52,5 a half), but the scanner copies
// each before the prices. A comma before the first price follows the
// volume's digits and is the volume's.
inline bool ChangesFigure(bool afterPrice, char before) {
  return before == '-' || before == '+' || before == '.' || (afterPrice && before == ',');
}

// The price whose NUMBER lies at [number, wholeEnd), with its FRACTION at
// `fraction` or bare (null); `afterPrice` says whether a price of the same
// quotation comes before it. `scanned` is, for a bare price, where the
// token that follows begins, or any place in it up to where the scanner
// stands after it, since tokens hold no byte of 128 or more; for a price
// with a FRACTION, where that ends: what follows its digits ends the price
// as a blank ends a whole part (1/4.5 is not a quarter). `fractionBefore`
// is the end of the price before it when that ended in a FRACTION, else
// null: the stretch from there to this NUMBER lies among the prices too,
// and no other check sees it.
inline bool PriceReadsAsWritten(bool afterPrice, const char *fractionBefore, const char *number,
                                const char *wholeEnd, const char *fraction, const char *scanned) {
  if (ChangesFigure(afterPrice, number[-1])) {
    return false;
  }
  if (fractionBefore != nullptr && !HoldsNoHighByte(fractionBefore, number)) {
    return false;
  }
  if (fraction != nullptr) {
    return FractionJoinsAcross(wholeEnd, fraction) && EndsWholePart(*scanned);
  }
  return EndsWholePart(*wholeEnd) && HoldsNoHighByte(wholeEnd, scanned);
}

// ---- A quotation stands where it stood ------------------------------------

// Where a quotation is written, by `following`: the token read after its
// bare last price, or FRACTION when its last price has one (it is then
// written before anything after it is read). A NUMBER keeps one blank
// before it (52.00 12, not the figure 52.0012); a DATE or DATENUMBER comes
// after the prices together with everything the scanner wrote while
// reading it, so that the prices stay behind their own date.
inline int BlanksKeptAfterQuote(int16_t following) {
  return following == NUMBER ? 1 : 0;
}

inline bool WrittenAfterQuote(int16_t following) {
  return following == DATE || following == DATENUMBER;
}

// A NUMBER after a quotation's bare last price, at `following`, keeps only
// its blank in front of it; anything else the scanner read between them
// (`lastPriceEnd` to `following`) goes before the prices, and a sign so
// moved changes the figure: 50 -1 would end in 50.00 1. Blanks and tabs
// alone may stand between them, or the line is given up.
inline bool NumberStandsApartFromQuote(const char *lastPriceEnd, const char *following) {
  return HoldsBlanksAlone(lastPriceEnd, following);
}

// ---- The engine's storage --------------------------------------------------

typedef char SymbolValue[VALUE_CAPACITY];

// Everything the engine keeps of the line being converted, one record for
// each thread. Two things stay apart: the status word ConvertStatus, which
// the programs' ReportParseError sets (engine.h), and the stack blocks the
// standard allocator keeps (stacks.cpp), which the thread gives back when it
// ends: a record with such an end would need a check for its start on every
// access from another file.
struct EngineStorage {
  // First: at the record's own address the direct code's appends take no
  // more instructions than when the line was a variable of its own.
  char OutputLine[LINE_CAPACITY];
  char InputLine[LINE_CAPACITY];
  uint16_t InputLength;   // length of InputLine, known once per line
  uint16_t OutputLength;  // length of OutputLine, kept by the appends
  uint16_t InputPos;
  int16_t PendingBlanks;
  // Set when the line cannot be converted within the engine's limits (the
  // output would pass 511 characters, a token would not fit its value, a
  // price is out of range). The scanner stops and the parser gives up on
  // the line at its next step, as on a syntax error.
  bool LineGivenUp;
  // The parser's stacks: room for StackCapacity entries, a state and a
  // value each.
  uint16_t StackCapacity;
  int16_t *StateStack;
  SymbolValue *ValueStack;
};
extern thread_local EngineStorage Engine;
// The sink SetQuotationSink set on this thread, or null.
extern thread_local QuotationSink *QuotationSinkOfThread;

// ---- Line converter --------------------------------------------------------

// Installs a line and resets everything a line starts from: the first three
// steps of ConvertLine. Lines longer than 511 characters are cut to 511.
void StartLineOfLength(const char *line, size_t length);
// The same for a line of `length` characters (1 to 511, the last a newline)
// that the engine reads where it lies, leaving InputLine as it was.
void StartLineInPlace(size_t length);
// Makes InputLine hold the line at `input` when the parse reads it where it
// lies: done before anything outside the engine can look (a report, the
// allocation hook).
void ShowInput(const char *input);

// ---- The parser's stacks ---------------------------------------------------

// The stack-overflow report, made when growing the parser's stacks fails.
extern const char *const StackOverflowMessage;

// AllocateStacks makes the first hundred entries of the parser's stacks
// (false when an allocation fails, with nothing held); GrowStacks adds a
// hundred, keeping the contents (false when that fails, the blocks held so
// far staying valid for FreeStacks).
const uint16_t STACK_STEP = 100;
bool AllocateStacks();
bool GrowStacks();
void FreeStacks();
// True when asking for the first hundred entries and giving them back could
// neither fail nor be seen: the standard allocator is installed and keeps a
// block of each size AllocateStacks takes. A parser that needs no entries
// may then leave them alone until it has to grow them.
bool StacksCanBeLeftAlone();

// ---- The forms that convert a line -----------------------------------------

// The direct code (direct.cpp): the reference's scanner and parser
// specialised from their tables. Parses the installed line as the
// reference's yyparse does, with the same output, reports, stack requests
// and final storage. `input` is InputLine, or the caller's line installed by
// StartLineInPlace.
int16_t DirectParse(const char *input);

// A quotation line of the common shapes (plain_quotation.cpp), converted
// without the parser: the line at `at` in the classified text up to its
// first newline, when the blank behind its volume is among its first
// PLAIN_HEAD characters and the newline one of the PLAIN_TAIL - 1
// characters from there. A CR just before the newline is taken with it, as
// one newline. Returns the bytes the line takes, with the result (ending in
// CR LF when the line did) and its length written as the parser and the
// tidying would write them, and *crLf set; a line of the shape whose
// prices run out before the third, which the parser gives up and which is
// written as read, is taken too, with *resultLength set to 0; 0 for any
// other line. Either leaves the result perhaps written over. The classified text must reach
// PLAIN_WINDOW characters from `at`, the most that is read there: the two windows and a price's
// digits read as one block of eight; PLAIN_RESULT bytes may be written to `result`.
const size_t PLAIN_HEAD = ClassifiedText::WINDOW_REACH;
const size_t PLAIN_TAIL = ClassifiedText::WINDOW_REACH;
const size_t PLAIN_WINDOW = 128;
// The result: the head, the blanks and tabs copied from among the prices,
// the quotation and the line's end, each shorter than a window.
const size_t PLAIN_RESULT = 160;
static_assert(PLAIN_RESULT <= LINE_CAPACITY, "a run takes a line while a line's capacity is left");
static_assert(PLAIN_WINDOW <= PLAIN_RESULT, "a line written as read goes over as its window");
size_t PlainQuotationAt(const ClassifiedText &classified, size_t at, char *result,
                        size_t *resultLength, bool *crLf);

// The last steps of ConvertLine after a parse of `input` that returned
// `parseResult`: the status, the tidying, the result buffer.
int16_t FinishLine(int16_t parseResult, const char *input, char *result, size_t *resultLength);
