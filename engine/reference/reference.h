// The reference: the table-driven scanner and parser, the definition of the
// engine's behaviour that the other forms are specialised from and held to.
// Built only into the reference library, which the engine's tests and the
// fuzz target link; the programs never run it.
#pragma once

#include "engine_internal.h"

#include <cstddef>
#include <cstdint>

// ---- Line converter --------------------------------------------------------

// StartLineOfLength for a zero-terminated line.
void StartLine(const char *line);

// Next character of InputLine (1 to 255), or -1 once its end is reached.
// The line holds no NUL before its end, so its terminator marks the end
// without the length being looked at. The scanner reads the same characters
// through its own cursor (ReadChar below), which it keeps in InputPos between
// matches.
inline int ReadInputChar() {
  unsigned char c = static_cast<unsigned char>(Engine.InputLine[Engine.InputPos]);
  if (c == 0) {
    return -1;
  }
  ++Engine.InputPos;
  return c;
}

// Both write nothing once the line is given up, and give it up instead of
// taking OutputLine past 511 characters.
void AppendOutput(const char *text);
void AppendOutputText(const char *text, size_t length);  // text of known length
// The same at `place` in OutputLine, moving what lies behind it along.
void InsertOutputText(size_t place, const char *text, size_t length);
void FlushBlanks();

// ---- Token scanner ---------------------------------------------------------

// Where a token returned to the parser lay: its text at [start, end) of
// InputLine (the end marker's is empty), and the length OutputLine had when
// the scanner began to read towards it, before the blanks and copied
// characters in front of it.
struct TokenPlace {
  int16_t code;
  uint16_t start;
  uint16_t end;
  uint16_t outputBefore;
};

// The scanner's storage, one record for each thread.
struct ScannerStorage {
  // The current match: a view of its characters in InputLine.
  const char *TokenText;
  uint16_t TokenLength;
  uint16_t TokenValueLength;
  char TokenValue[VALUE_CAPACITY];
  // One automaton state for each character of the current match attempt.
  int16_t StateTrail[LINE_CAPACITY];
  // The last three tokens returned, the last first: the price actions look
  // at what lies between a price's tokens and at what follows it.
  TokenPlace Recent[3];
};
extern thread_local ScannerStorage Scanner;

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

// ---- Quote parser ----------------------------------------------------------

// 0 when the line was accepted, 1 when it was given up (after a report).
int16_t yyparse();

// ---- The reference as a whole ----------------------------------------------

// ConvertLineOfLength run through the table-driven scanner and parser.
int16_t ConvertLineByTables(const char *line, size_t length, char *result, size_t *resultLength);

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
