// The token scanner: a deterministic automaton over character classes, run
// with longest match, cuts the line into tokens for the parser and copies
// into OutputLine everything the parser does not rewrite. The tables are the
// scanner's definition, and this table-driven yylook and NextToken are the
// reference that the direct code in direct.cpp is held to; the programs run
// the direct code.
//
// Rules, highest priority first (equal lengths go to the higher rule):
//    1  one blank                                  count it as pending
//    2  ":"                                        flush blanks, copy it
//    3  "-"                                        flush blanks, copy it
//    4  "&"                                        flush blanks, copy it
//    5  newline                                    EOL
//    6  [A-Za-z]+                                  WORD
//    7  [A-Za-z]+/[A-Za-z]+                        WORD
//    8  [0-9]+                                     NUMBER
//    9  [0-9]+(,+[0-9]+)*                          GROUPNUMBER, copied
//   10  [0-9]+/[0-9]+/[0-9]+                       DATE, copied
//   11  [0-9]+/[0-9]+/[0-9]+[ ]+[0-9]+(,+[0-9]+)*  DATENUMBER, copied
//   12  [0-9]+/[0-9]+                              FRACTION
//   13  any other single character                 flush blanks, copy it
#include "reference.h"

#include <cstring>

thread_local ScannerStorage Scanner;

// The character classes, the columns of the transition table, are in
// character_classes.h: all forms of the engine share them.

// Automaton states. Each is named for the texts that lead to it. The states
// with no way out come last, followed by NO_STATE, so that one comparison
// tells a match that cannot grow further.
enum ScanState : uint8_t {
  S_START,             // nothing read yet
  S_WORD,              // letters
  S_WORD_SLASH,        // letters "/"
  S_SLASHED_WORD,      // letters "/" letters
  S_NUMBER,            // digits
  S_GROUP_COMMA,       // digits, then commas (with digit groups between)
  S_GROUPNUMBER,       // digits, commas and digits
  S_FRACTION_SLASH,    // digits "/"
  S_FRACTION,          // digits "/" digits
  S_DATE_SLASH,        // digits "/" digits "/"
  S_DATE,              // digits "/" digits "/" digits
  S_DATE_BLANKS,       // a date and blanks
  S_DATENUMBER,        // a date, blanks and a (grouped) number
  S_DATENUMBER_COMMA,  // a date, blanks, a number and commas
  S_BLANK,             // " "
  S_COLON,             // ":"
  S_DASH,              // "-"
  S_AMPERSAND,         // "&"
  S_NEWLINE,           // newline
  S_SINGLE,            // one slash, comma or other character
  STATE_COUNT,
  NO_STATE = STATE_COUNT  // no transition
};
const int FIRST_STATE_WITHOUT_EXITS = S_BLANK;

// Transitions: one row per state, one column per character class, the next
// state or NO_STATE when the text cannot be extended by that class.
// clang-format off
static const uint8_t ScanTransition[STATE_COUNT][CLASS_COUNT] = {
    //  letter          digit             slash             comma               blank          colon    dash    ampersand    newline    other     end
    {S_WORD,         S_NUMBER,       S_SINGLE,         S_SINGLE,           S_BLANK,       S_COLON, S_DASH, S_AMPERSAND, S_NEWLINE, S_SINGLE, NO_STATE},  // S_START
    {S_WORD,         NO_STATE,       S_WORD_SLASH,     NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_WORD
    {S_SLASHED_WORD, NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_WORD_SLASH
    {S_SLASHED_WORD, NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_SLASHED_WORD
    {NO_STATE,       S_NUMBER,       S_FRACTION_SLASH, S_GROUP_COMMA,      NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_NUMBER
    {NO_STATE,       S_GROUPNUMBER,  NO_STATE,         S_GROUP_COMMA,      NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_GROUP_COMMA
    {NO_STATE,       S_GROUPNUMBER,  NO_STATE,         S_GROUP_COMMA,      NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_GROUPNUMBER
    {NO_STATE,       S_FRACTION,     NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_FRACTION_SLASH
    {NO_STATE,       S_FRACTION,     S_DATE_SLASH,     NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_FRACTION
    {NO_STATE,       S_DATE,         NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_DATE_SLASH
    {NO_STATE,       S_DATE,         NO_STATE,         NO_STATE,           S_DATE_BLANKS, NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_DATE
    {NO_STATE,       S_DATENUMBER,   NO_STATE,         NO_STATE,           S_DATE_BLANKS, NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_DATE_BLANKS
    {NO_STATE,       S_DATENUMBER,   NO_STATE,         S_DATENUMBER_COMMA, NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_DATENUMBER
    {NO_STATE,       S_DATENUMBER,   NO_STATE,         S_DATENUMBER_COMMA, NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_DATENUMBER_COMMA
    {NO_STATE,       NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_BLANK
    {NO_STATE,       NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_COLON
    {NO_STATE,       NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_DASH
    {NO_STATE,       NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_AMPERSAND
    {NO_STATE,       NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_NEWLINE
    {NO_STATE,       NO_STATE,       NO_STATE,         NO_STATE,           NO_STATE,      NO_STATE, NO_STATE, NO_STATE,   NO_STATE,  NO_STATE, NO_STATE},  // S_SINGLE
};
// clang-format on

// Accepting: one row per state, the highest-priority rule its text matches,
// or 0 for none.
static const int8_t ScanAccept[STATE_COUNT] = {
    0,   // S_START
    6,   // S_WORD              WORD
    0,   // S_WORD_SLASH
    7,   // S_SLASHED_WORD      WORD
    8,   // S_NUMBER            NUMBER
    0,   // S_GROUP_COMMA
    9,   // S_GROUPNUMBER       GROUPNUMBER
    0,   // S_FRACTION_SLASH
    12,  // S_FRACTION          FRACTION
    0,   // S_DATE_SLASH
    10,  // S_DATE              DATE
    0,   // S_DATE_BLANKS
    11,  // S_DATENUMBER        DATENUMBER
    0,   // S_DATENUMBER_COMMA
    1,   // S_BLANK             blank
    2,   // S_COLON             ":"
    3,   // S_DASH              "-"
    4,   // S_AMPERSAND         "&"
    5,   // S_NEWLINE           EOL
    13,  // S_SINGLE            copied character
};

int ScanStateCount() {
  return STATE_COUNT;
}

int ScanNextState(int state, unsigned char c) {
  int next = ScanTransition[state][CharClassOf[c]];
  return next == NO_STATE ? -1 : next;
}

int16_t yylook() {
  const char *text = Engine.InputLine + Engine.InputPos;
  const char *cursor = text;
  int16_t *trail = Scanner.StateTrail;
  Scanner.TokenText = text;
  int c = ReadChar(cursor);
  size_t state = ScanTransition[S_START][CharClassOf[c]];
  if (state >= FIRST_STATE_WITHOUT_EXITS) {
    if (state == NO_STATE) {
      // Only the end marker starts no match. It is given back, so every
      // further call ends here again.
      PushBackChar(cursor);
      Scanner.TokenLength = 0;
      return 0;
    }
    // One character that nothing can extend: most matches on a line are
    // these, blanks above all, and need no backing up.
    *trail = static_cast<int16_t>(state);
    Scanner.TokenLength = 1;
    Engine.InputPos = static_cast<uint16_t>(Engine.InputPos + 1);
    return ScanAccept[state];
  }

  // Read while the text can grow. StateTrail cannot fill up: a match never
  // holds more characters than the line, at most 511.
  *trail++ = static_cast<int16_t>(state);
  for (;;) {
    c = ReadChar(cursor);
    size_t next = ScanTransition[state][CharClassOf[c]];
    if (next == NO_STATE) {
      PushBackChar(cursor);
      break;
    }
    *trail++ = static_cast<int16_t>(next);
    state = next;
    if (next >= FIRST_STATE_WITHOUT_EXITS) {
      break;
    }
  }

  // Back up to the last accepting state, giving back what lies beyond it.
  // `state` is the last one on the trail; most matches end in one that
  // accepts. The walk never passes the first state on the trail: a text of
  // more than one character starts with a letter or a digit, and one of them
  // alone is a WORD or a NUMBER.
  for (;;) {
    int rule = ScanAccept[state];
    if (rule != 0) {
      Engine.InputPos = static_cast<uint16_t>(cursor - Engine.InputLine);
      Scanner.TokenLength = static_cast<uint16_t>(cursor - text);
      return static_cast<int16_t>(rule);
    }
    --trail;
    PushBackChar(cursor);
    state = static_cast<size_t>(trail[-1]);
  }
}

const uint16_t SHORT_TEXT = 16;

// The value is the text up to its first blank: all of it for every token
// but a DATENUMBER, whose value is its date. A text of more than 255
// characters gives the line up.
static bool SetTokenValue(bool upToBlank) {
  if (Scanner.TokenLength >= VALUE_CAPACITY) {
    Engine.LineGivenUp = true;
    return false;
  }
  uint16_t length = Scanner.TokenLength;
  if (upToBlank) {
    length = 0;
    while (Scanner.TokenText[length] != ' ') {
      ++length;
    }
  }
  // A short value goes over as one fixed block when InputLine holds the whole
  // block; the bytes behind its terminator are never read.
  if (length < SHORT_TEXT && Scanner.TokenText + SHORT_TEXT <= Engine.InputLine + LINE_CAPACITY) {
    memcpy(Scanner.TokenValue, Scanner.TokenText, SHORT_TEXT);
  } else {
    memcpy(Scanner.TokenValue, Scanner.TokenText, length);
  }
  Scanner.TokenValue[length] = '\0';
  Scanner.TokenValueLength = length;
  return true;
}

// Copies the matched text into OutputLine after the pending blanks.
static bool CopyTokenText() {
  FlushBlanks();
  AppendOutputText(Scanner.TokenText, Scanner.TokenLength);
  return !Engine.LineGivenUp;
}

// yylook is inlined here: a call per match cost about a tenth of the
// scanner's instructions.
[[gnu::flatten]] static int16_t ReadToken() {
  for (;;) {
    int rule = yylook();
    // Blanks are the commonest match by far.
    if (rule == 1) {
      ++Engine.PendingBlanks;
      continue;
    }
    switch (rule) {
      case 0:
        return END_OF_INPUT;
      case 2:
      case 3:
      case 4:
      case 13:
        if (!CopyTokenText()) {
          return END_OF_INPUT;
        }
        break;
      case 5:
        return EOL;
      case 6:
      case 7:
        return SetTokenValue(false) ? WORD : END_OF_INPUT;
      case 8:
        return SetTokenValue(false) ? NUMBER : END_OF_INPUT;
      case 9:
        return SetTokenValue(false) && CopyTokenText() ? GROUPNUMBER : END_OF_INPUT;
      case 10:
        return SetTokenValue(false) && CopyTokenText() ? DATE : END_OF_INPUT;
      case 11:
        return SetTokenValue(true) && CopyTokenText() ? DATENUMBER : END_OF_INPUT;
      case 12:
        return SetTokenValue(false) ? FRACTION : END_OF_INPUT;
    }
  }
}

int16_t NextToken() {
  uint16_t outputBefore = Engine.OutputLength;
  int16_t code = ReadToken();
  Scanner.Recent[2] = Scanner.Recent[1];
  Scanner.Recent[1] = Scanner.Recent[0];
  Scanner.Recent[0] = {code, static_cast<uint16_t>(Scanner.TokenText - Engine.InputLine),
                       Engine.InputPos, outputBefore};
  return code;
}
