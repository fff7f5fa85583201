// Inside the conversion engine: the storage and routines that the line
// converter, the scanner and the parser share, and that the engine's own tests
// look at. Programs use engine.h only.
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

// ---- Line converter -------------------------------------------------------

extern thread_local char InputLine[LINE_CAPACITY];
extern thread_local uint16_t InputPos;
extern thread_local uint16_t InputLength;  // length of InputLine, known once per line
extern thread_local char OutputLine[LINE_CAPACITY];
extern thread_local uint16_t OutputLength;  // length of OutputLine, kept by the appends
extern thread_local int16_t PendingBlanks;

// Set when the line cannot be converted within the engine's limits (the
// output would pass 511 characters, a token would not fit its value, a price
// is out of range). The scanner stops and the parser gives up on the line at
// its next step, as on a syntax error.
extern thread_local bool LineGivenUp;

// Installs a line and resets everything a line starts from: the first three
// steps of ConvertLine. Lines longer than 511 characters are cut to 511.
void StartLine(const char *line);
void StartLineOfLength(const char *line, size_t length);
// The same for a line of `length` characters (1 to 511, the last a newline)
// that the engine reads where it lies, leaving InputLine as it was.
void StartLineInPlace(size_t length);
// Makes InputLine hold the line at `input` when the parse reads it where it
// lies: done before anything outside the engine can look (a report, the
// allocation hook).
void ShowInput(const char *input);

// Next character of InputLine (1 to 255), or -1 once its end is reached.
// The line holds no NUL before its end, so its terminator marks the end
// without the length being looked at. The scanner reads the same characters
// through its own cursor (ReadChar below), which it keeps in InputPos between
// matches.
inline int ReadInputChar() {
  unsigned char c = static_cast<unsigned char>(InputLine[InputPos]);
  if (c == 0) {
    return -1;
  }
  ++InputPos;
  return c;
}

// Both write nothing once the line is given up, and give it up instead of
// taking OutputLine past 511 characters.
void AppendOutput(const char *text);
void AppendOutputText(const char *text, size_t length);  // text of known length
void FlushBlanks();

// ---- Token scanner --------------------------------------------------------

// The current match: a view of its characters in InputLine.
extern thread_local const char *TokenText;
extern thread_local uint16_t TokenLength;
extern thread_local char TokenValue[VALUE_CAPACITY];
extern thread_local uint16_t TokenValueLength;
// One automaton state for each character of the current match attempt.
extern thread_local int16_t StateTrail[LINE_CAPACITY];

// The scanner reads InputLine through a cursor, which yylook takes from
// InputPos and leaves there when a match is made. Characters are only ever
// given back right after they were read, the last one read first, so
// PushBackStore, the characters given back and not yet read again, is always
// the stretch of InputLine just behind the cursor: giving a character back
// steps the cursor back over it, and reading takes the character under the
// cursor again. No state moves on the end marker, so the terminating NUL,
// once read, is always given back at once: the cursor never passes it.
inline int ReadChar(const char *&cursor) {
  return static_cast<unsigned char>(*cursor++);
}

inline void PushBackChar(const char *&cursor) {
  --cursor;
}

// Longest match: returns its rule number (1-13) with its text in TokenText,
// or 0 at the end of the input.
int16_t yylook();

// Runs the actions of the matches up to the next token and returns its code,
// or 0 at the end of the input or when the line was given up.
int16_t NextToken();

// ---- Quote parser ---------------------------------------------------------

// 0 when the line was accepted, 1 when it was given up (after a report).
int16_t yyparse();

// The stack-overflow report, made when growing the parser's stacks fails.
extern const char *const StackOverflowMessage;

// The parser's stacks: room for StackCapacity entries, a state and a value
// each. AllocateStacks makes the first hundred (false when an allocation
// fails, with nothing held); GrowStacks adds a hundred, keeping the contents
// (false when that fails, the blocks held so far staying valid for
// FreeStacks).
typedef char SymbolValue[VALUE_CAPACITY];
const uint16_t STACK_STEP = 100;
extern thread_local int16_t *StateStack;
extern thread_local SymbolValue *ValueStack;
extern thread_local uint16_t StackCapacity;
bool AllocateStacks();
bool GrowStacks();
void FreeStacks();
// True when asking for the first hundred entries and giving them back could
// neither fail nor be seen: the standard allocator is installed and keeps a
// block of each size AllocateStacks takes. A parser that needs no entries
// may then leave them alone until it has to grow them.
bool StacksCanBeLeftAlone();

// ---- The two engines ------------------------------------------------------

// The engine that runs: the scanner and the parser specialised from their
// tables into direct code. Parses the installed line as yyparse does, with
// the same output, reports, stack requests and final storage. `input` is
// InputLine, or the caller's line installed by StartLineInPlace.
int16_t DirectParse(const char *input);

// A quotation line of the common shapes (plain_quotation.cpp), converted
// without the parser: the line at `at` in the classified text up to its
// first newline, when the blank behind its volume is among its first
// PLAIN_HEAD characters and the newline one of the PLAIN_TAIL - 1
// characters from there. A CR just before the newline is taken with it, as
// one newline. Returns the bytes the line takes, with the result (ending in
// CR LF when the line did) and its length written as the parser and the
// tidying would write them, and *crLf set; 0 for any other line, with the
// result perhaps written over. The classified text must reach PLAIN_WINDOW
// characters from `at`, the most that is read there: the two windows and a
// price's digits read as one block of eight; PLAIN_RESULT bytes may be
// written to `result`.
const size_t PLAIN_HEAD = ClassifiedText::WINDOW_REACH;
const size_t PLAIN_TAIL = ClassifiedText::WINDOW_REACH;
const size_t PLAIN_WINDOW = 128;
const size_t PLAIN_RESULT = 128;
size_t PlainQuotationAt(const ClassifiedText &classified, size_t at, char *result,
                        size_t *resultLength, bool *crLf);

// The last steps of ConvertLine after a parse of `input` that returned
// `parseResult`: the status, the tidying, the result buffer.
int16_t FinishLine(int16_t parseResult, const char *input, char *result,
                   size_t *resultLength);

// The reference engine, built into the tests only: ConvertLineOfLength run
// through the table-driven scanner and parser (yylook, NextToken, yyparse).
int16_t ConvertLineByTables(const char *line, size_t length, char *result,
                            size_t *resultLength);

// The reference's automata, read through these for the tests that walk
// every state. Scanner states run from 0 (the start) to ScanStateCount() - 1;
// ScanNextState gives -1 where a character (0 for the end marker) cannot
// extend the match.
int ScanStateCount();
int ScanNextState(int state, unsigned char c);
// Parser states run from 0 to ParseStateCount() - 1. ParseShift gives the
// state entered on a token, or one of the two markers; ParseReduceRule the
// rule of the Otherwise column (0 for an error); ParseGotoAfter the state
// entered after reducing `rule` with `state` uncovered (-1 for none).
const int PARSE_NO_SHIFT = -1;
const int PARSE_ACCEPT = -2;
int ParseStateCount();
bool ParseReadsLookahead(int state);
int ParseShift(int state, int16_t token);
int ParseReduceRule(int state);
int ParseRuleLength(int rule);
int ParseGotoAfter(int state, int rule);
