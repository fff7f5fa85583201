// The quote parser: an LALR(1) automaton in constant tables that recognises
// quotations among the line's tokens and writes their prices as decimals.
// The tables are the parser's definition, and this table-driven yyparse is
// the reference that the direct code in direct.cpp is held to; the programs
// run the direct code.
//
// Grammar:
//   R1  file   : file line
//   R2  file   : line file
//   R3  file   : line
//   R4  file   : (empty)
//   R5  line   : list EOL
//   R6  line   : EOL
//   R7  list   : list object
//   R8  list   : object
//   R9  price  : NUMBER FRACTION
//   R10 price  : NUMBER
//   R11 quote  : DATE GROUPNUMBER price price price
//   R12 quote  : DATENUMBER price price price
//   R13 object : WORD
//   R14 object : NUMBER
//   R15 object : DATE
//   R16 object : quote
//
// The states that reduce at once read no lookahead token. That fixes where
// the parser's text lands among what the scanner copies while reading ahead,
// with one exception that R11 and R12 make: a date read after a quotation's
// bare last price, and what was copied before it, follow the quotation.
// The price actions R9 and R10 give the line up where a price could be
// misread (engine_internal.h, PriceReadsAsWritten), and R11 and R12 where a
// number after a bare last price was read across anything but blanks.
#include "reference.h"

#include <cstring>

// Columns of the shift table: one per token code.
enum TokenColumn {
  T_WORD,
  T_NUMBER,
  T_GROUPNUMBER,
  T_DATENUMBER,
  T_FRACTION,
  T_DATE,
  T_EOL,
  T_END,
  TOKEN_COLUMNS
};

// The codes 257 to 263 are the columns 0 to 6; the end, 0, lies 257 below
// the first column, and its low three bits then give column 7.
static_assert(TOKEN_COLUMNS == 8 && ((END_OF_INPUT - WORD) & (TOKEN_COLUMNS - 1)) == T_END,
              "token columns are the codes' low three bits");
static int TokenColumnOf(int16_t token) {
  return (token - WORD) & (TOKEN_COLUMNS - 1);
}

// Shift targets are state numbers; the two markers lie below every state so
// that one comparison finds a shift.
const int8_t NO_SHIFT = -1;
const int8_t ACCEPT = -2;
const int8_t ERROR = 0;

// The automaton: one row per state. `shift` gives the state entered on each
// token (NO_SHIFT: none, ACCEPT: the parse is done); `otherwise` is the rule
// to reduce by when the token is not shifted, or ERROR; `readsLookahead` is
// false for the states that reduce at once.
struct ParseRow {
  int8_t shift[TOKEN_COLUMNS];
  int8_t otherwise;
  bool readsLookahead;
};
// clang-format off
static const ParseRow ParseTable[] = {
    //  WORD NUMBER GROUP DATENUM FRACTION DATE EOL  end         otherwise  reads   entered after
    {{6, 7, NO_SHIFT, 10, NO_SHIFT, 8, 4, NO_SHIFT}, 4, true},                                       //  0 (start)
    {{6, 7, NO_SHIFT, 10, NO_SHIFT, 8, 4, ACCEPT}, ERROR, true},                                     //  1 file
    {{6, 7, NO_SHIFT, 10, NO_SHIFT, 8, 4, NO_SHIFT}, 3, true},                                       //  2 line
    {{6, 7, NO_SHIFT, 10, NO_SHIFT, 8, 13, NO_SHIFT}, ERROR, true},                                  //  3 list
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 6, false},    //  4 EOL
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 8, false},    //  5 object
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 13, false},   //  6 WORD
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 14, false},   //  7 NUMBER
    {{NO_SHIFT, NO_SHIFT, 15, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 15, true},          //  8 DATE
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 16, false},   //  9 quote
    {{NO_SHIFT, 17, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, ERROR, true},       // 10 DATENUMBER
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 1, false},    // 11 file line
    {{6, 7, NO_SHIFT, 10, NO_SHIFT, 8, 4, NO_SHIFT}, 2, true},                                       // 12 line file
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 5, false},    // 13 list EOL
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 7, false},    // 14 list object
    {{NO_SHIFT, 17, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, ERROR, true},       // 15 DATE GROUPNUMBER
    {{NO_SHIFT, 17, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, ERROR, true},       // 16 DATENUMBER price
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, 20, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 10, true},          // 17 NUMBER in a quotation
    {{NO_SHIFT, 17, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, ERROR, true},       // 18 DATE GROUPNUMBER price
    {{NO_SHIFT, 17, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, ERROR, true},       // 19 DATENUMBER price price
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 9, false},    // 20 NUMBER FRACTION
    {{NO_SHIFT, 17, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, ERROR, true},       // 21 DATE GROUPNUMBER price price
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 12, false},   // 22 DATENUMBER price price price
    {{NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT, NO_SHIFT}, 11, false},   // 23 DATE GROUPNUMBER price price price
};
// clang-format on

enum Symbol { N_FILE, N_LINE, N_LIST, N_OBJECT, N_QUOTE, N_PRICE, SYMBOL_COUNT };

const int8_t NO_GOTO = -1;

// Gotos: one row per state uncovered by a reduction, the state entered for
// each left-hand symbol. Rows of states that never lie under a reduced
// symbol are all NO_GOTO.
// clang-format off
static const int8_t ParseGoto[][SYMBOL_COUNT] = {
    // file    line     list     object   quote    price
    {1,       2,       3,       5,       9,       NO_GOTO},  //  0
    {NO_GOTO, 11,      3,       5,       9,       NO_GOTO},  //  1
    {12,      2,       3,       5,       9,       NO_GOTO},  //  2
    {NO_GOTO, NO_GOTO, NO_GOTO, 14,      9,       NO_GOTO},  //  3
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  //  4
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  //  5
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  //  6
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  //  7
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  //  8
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  //  9
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, 16},       // 10
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 11
    {NO_GOTO, 11,      3,       5,       9,       NO_GOTO},  // 12
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 13
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 14
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, 18},       // 15
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, 19},       // 16
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 17
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, 21},       // 18
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, 22},       // 19
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 20
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, 23},       // 21
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 22
    {NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO, NO_GOTO},  // 23
};
// clang-format on

// Rules: one row per rule, its left-hand symbol and how many symbols its
// right side pops. Row 0 is unused so that rows carry the rule numbers.
struct RuleRow {
  int8_t left;
  int8_t length;
};
static const RuleRow Rules[] = {
    {N_FILE, 0},    //     (unused)
    {N_FILE, 2},    // R1  file : file line
    {N_FILE, 2},    // R2  file : line file
    {N_FILE, 1},    // R3  file : line
    {N_FILE, 0},    // R4  file : (empty)
    {N_LINE, 2},    // R5  line : list EOL
    {N_LINE, 1},    // R6  line : EOL
    {N_LIST, 2},    // R7  list : list object
    {N_LIST, 1},    // R8  list : object
    {N_PRICE, 2},   // R9  price : NUMBER FRACTION
    {N_PRICE, 1},   // R10 price : NUMBER
    {N_QUOTE, 5},   // R11 quote : DATE GROUPNUMBER price price price
    {N_QUOTE, 4},   // R12 quote : DATENUMBER price price price
    {N_OBJECT, 1},  // R13 object : WORD
    {N_OBJECT, 1},  // R14 object : NUMBER
    {N_OBJECT, 1},  // R15 object : DATE
    {N_OBJECT, 1},  // R16 object : quote
};

int ParseStateCount() {
  return static_cast<int>(sizeof ParseTable / sizeof ParseTable[0]);
}

bool ParseReadsLookahead(int state) {
  return ParseTable[state].readsLookahead;
}

int ParseShift(int state, int16_t token) {
  int target = ParseTable[state].shift[TokenColumnOf(token)];
  return target == ACCEPT ? PARSE_ACCEPT : target == NO_SHIFT ? PARSE_NO_SHIFT : target;
}

int ParseReduceRule(int state) {
  return ParseTable[state].otherwise;
}

int ParseRuleLength(int rule) {
  return Rules[rule].length;
}

int ParseGotoAfter(int state, int rule) {
  return ParseGoto[state][Rules[rule].left];
}

// ---- Actions ----------------------------------------------------------

// Appends a price's text. Every price fills at least its ten-character
// field, so a terminator right after it means exactly ten.
static char *AppendPrice(char *out, const char *price) {
  size_t length = price[PRICE_FIELD] == '\0' ? PRICE_FIELD : strlen(price);
  memcpy(out, price, length);
  return out + length;
}

// "   %s  %s  %s" with the three prices, written over the quotation's first
// symbol, which lies below the prices on the stack.
static void MakeQuote(char *quoteValue, const char *first, const char *second, const char *third) {
  char *out = quoteValue;
  memcpy(out, QUOTE_LEAD, QUOTE_LEAD_LENGTH);
  out = AppendPrice(out + QUOTE_LEAD_LENGTH, first);
  memcpy(out, PRICE_SEPARATOR, PRICE_SEPARATOR_LENGTH);
  out = AppendPrice(out + PRICE_SEPARATOR_LENGTH, second);
  memcpy(out, PRICE_SEPARATOR, PRICE_SEPARATOR_LENGTH);
  out = AppendPrice(out + PRICE_SEPARATOR_LENGTH, third);
  *out = '\0';
}

// A quotation's text is QUOTE_TEXT characters unless a price is wider than
// its field.
static size_t QuoteLength(const char *quote) {
  return quote[QUOTE_TEXT] == '\0' ? QUOTE_TEXT : strlen(quote);
}

// The price just reduced, where the scanner found its tokens: the last
// token is its FRACTION (R9) or the token after its bare NUMBER (R10), the
// one before is the NUMBER, and the one before that ends the price before
// it (or is the quotation's volume).
static bool PriceJustReadReadsAsWritten(bool joined) {
  const char *line = Engine.InputLine;
  const TokenPlace *recent = Scanner.Recent;
  bool afterPrice = recent[2].code == FRACTION || recent[2].code == NUMBER;
  const char *fractionBefore = recent[2].code == FRACTION ? line + recent[2].end : nullptr;
  return PriceReadsAsWritten(afterPrice, fractionBefore, line + recent[1].start,
                             line + recent[1].end, joined ? line + recent[0].start : nullptr,
                             line + (joined ? recent[0].end : Engine.InputPos));
}

// Where R16 writes the quotation just reduced: at the end of the output, or,
// when the token after its bare last price is a date, where the output
// stood before the scanner read towards that date.
static thread_local size_t QuotePlace;

// R11 and R12: the last token read is the quotation's last FRACTION, or the
// token after its bare last price, the one before that price's NUMBER.
// Returns false when the line is given up.
static bool PlaceQuote() {
  const TokenPlace &following = Scanner.Recent[0];
  if (following.code == NUMBER &&
      !NumberStandsApartFromQuote(Engine.InputLine + Scanner.Recent[1].end,
                                  Engine.InputLine + following.start)) {
    return false;
  }
  ConvertStatus = 1;
  Engine.PendingBlanks = static_cast<int16_t>(BlanksKeptAfterQuote(following.code));
  QuotePlace = WrittenAfterQuote(following.code) ? following.outputBefore : Engine.OutputLength;
  return true;
}

// Runs rule `rule` on the values of its symbols, `symbol` pointing at the
// first. The result takes the first symbol's place, so rules that keep that
// value copy nothing. Returns false when the line was given up.
static bool RunAction(int rule, SymbolValue *symbol) {
  switch (rule) {
    case 5:
    case 6:
      FlushBlanks();
      AppendOutputText("\n", 1);
      return !Engine.LineGivenUp;
    case 9:
      return PriceJustReadReadsAsWritten(true) && MakePrice(symbol[0], symbol[1], symbol[0]) != 0;
    case 10:
      return PriceJustReadReadsAsWritten(false) && MakePrice(symbol[0], nullptr, symbol[0]) != 0;
    case 11:
      if (!PlaceQuote()) {
        return false;
      }
      MakeQuote(symbol[0], symbol[2], symbol[3], symbol[4]);
      return true;
    case 12:
      if (!PlaceQuote()) {
        return false;
      }
      MakeQuote(symbol[0], symbol[1], symbol[2], symbol[3]);
      return true;
    case 13:
    case 14:
      FlushBlanks();
      AppendOutput(symbol[0]);
      return !Engine.LineGivenUp;
    case 16:
      InsertOutputText(QuotePlace, symbol[0], QuoteLength(symbol[0]));
      return !Engine.LineGivenUp;
    default:
      return true;
  }
}

// ---- Driver ---------------------------------------------------------------

const int NO_LOOKAHEAD = -1;

// Whether the value of a shifted token is read later: the text of a WORD or
// NUMBER (R13, R14) and the numbers of a price (R9, R10). No rule reads the
// value of any other token, so shifting one copies nothing.
static const bool ValueIsRead[TOKEN_COLUMNS] = {
    true,   // WORD
    true,   // NUMBER
    false,  // GROUPNUMBER
    false,  // DATENUMBER
    true,   // FRACTION
    false,  // DATE
    false,  // EOL
    false,  // end
};

// A value is copied up to its terminator; what lies behind it is never read,
// so a short one goes over as one fixed block.
const uint16_t SHORT_VALUE = 16;

static void CopyTokenValue(char *value) {
  if (Scanner.TokenValueLength < SHORT_VALUE) {
    memcpy(value, Scanner.TokenValue, SHORT_VALUE);
  } else {
    memcpy(value, Scanner.TokenValue, Scanner.TokenValueLength + 1u);
  }
}

static int16_t GiveUp(const char *message) {
  ReportParseError(message);
  FreeStacks();
  return 1;
}

int16_t yyparse() {
  if (!AllocateStacks()) {
    ReportParseError("out of memory");
    return 1;
  }

  // The stacks, their depth and the lookahead stay in locals: the values'
  // bytes are written through char pointers, which the compiler cannot tell
  // apart from any static.
  int16_t *states = Engine.StateStack;
  SymbolValue *values = Engine.ValueStack;
  size_t capacity = Engine.StackCapacity;
  size_t depth = 0;
  int state = 0;
  // The lookahead is held as its column in the shift table.
  int lookahead = NO_LOOKAHEAD;
  // Whether the value pushed with the next state is the shifted token's.
  // Otherwise it is already in place: the result of the reduction just made
  // sits where its first symbol was, and the value of R4's empty file is
  // never read.
  bool pushTokenValue = false;
  for (;;) {
    if (depth == capacity) {
      if (!GrowStacks()) {
        return GiveUp(StackOverflowMessage);
      }
      states = Engine.StateStack;
      values = Engine.ValueStack;
      capacity = Engine.StackCapacity;
    }
    states[depth] = static_cast<int16_t>(state);
    if (pushTokenValue) {
      CopyTokenValue(values[depth]);
    }
    ++depth;

    const ParseRow &row = ParseTable[state];
    if (row.readsLookahead) {
      if (lookahead == NO_LOOKAHEAD) {
        lookahead = TokenColumnOf(NextToken());
        if (Engine.LineGivenUp) {
          return GiveUp("syntax error");
        }
      }
      int target = row.shift[lookahead];
      if (target >= 0) {
        pushTokenValue = ValueIsRead[lookahead];
        state = target;
        lookahead = NO_LOOKAHEAD;
        continue;
      }
      if (target == ACCEPT) {
        FreeStacks();
        return 0;
      }
    }

    pushTokenValue = false;
    int rule = row.otherwise;
    if (rule == ERROR) {
      return GiveUp("syntax error");
    }
    const RuleRow &reduced = Rules[rule];
    size_t base = depth - static_cast<size_t>(reduced.length);
    if (!RunAction(rule, values + base)) {
      return GiveUp("syntax error");
    }
    depth = base;
    state = ParseGoto[states[base - 1]][reduced.left];
  }
}
