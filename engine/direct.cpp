// The engine that runs: the scanner's automaton (reference/scanner.cpp) and
// the quote parser's automaton (reference/parser.cpp) specialised into
// direct code. The tables stay the definition; this file follows them state
// by state, and the tests run every state and every transition of both
// tables through it and through the table-driven engine and compare what
// comes out.
//
// What the specialisation changes, and why the output stays the same:
// - The scanner's states are loops over the character runs that keep a state
//   (letters, digits, commas, blanks); a match that overshoots backs up to
//   the end of the last run that accepts, as the trail walk does.
// - A run of blanks is counted at once, and a run of copied characters
//   appended at once: each of them is a match of its own that changes
//   nothing but the pending count or the output line.
// - The parser's states that reduce at once are fused into the step that
//   enters them, and a quotation is read in one piece of code: the order of
//   reading ahead and writing is that of the automaton, with the actions'
//   checks of each price and placing of the quotation at the same steps.
// - Token values are not copied: the prices are read from the line itself,
//   where a number ends at its first character that is not a digit, as its
//   value does at its terminator.
// - The line's storage is held in locals during the parse and written back
//   before anything outside the engine runs (the report, the allocation
//   hook) and at the end.
// - A line that ends in a newline is read where the caller holds it, not
//   from a copy: every run the scanner reads stops at a newline, and after
//   the last one only the end of the input is looked for. InputLine is
//   filled before a report or a call of the allocation hook.
// - The parser's stacks are asked for, grown and freed as the table-driven
//   parser asks for them, at the same depths: the allocation hook sees the
//   same requests, and a failure comes at the same point of the line. Their
//   entries are not needed here: a line's few states are the place in this
//   code. With the standard allocator holding both blocks, asking for them
//   would change nothing; they are then taken only when they must grow.
#include "engine_internal.h"

#include <cstring>

namespace {

// What a character starts at the beginning of a match, by its class.
enum StartKind : uint8_t {
  K_END,      // the terminating NUL: no match
  K_BLANK,    // rule 1
  K_NEWLINE,  // rule 5
  K_LETTER,   // rules 6, 7
  K_DIGIT,    // rules 8 to 12
  K_COPIED,   // rules 2, 3, 4 and 13: ":", "-", "&", any other character
};

// The kind that each class starts, one row a class, in the order of
// CharClass.
constexpr StartKind StartKindOfClass[CLASS_COUNT] = {
    K_LETTER,   // C_LETTER
    K_DIGIT,    // C_DIGIT
    K_COPIED,   // C_SLASH: rule 13 alone
    K_COPIED,   // C_COMMA: rule 13 alone
    K_BLANK,    // C_BLANK
    K_COPIED,   // C_COLON
    K_COPIED,   // C_DASH
    K_COPIED,   // C_AMPERSAND
    K_NEWLINE,  // C_NEWLINE
    K_COPIED,   // C_OTHER
    K_END,      // C_END
};

struct StartKindTable {
  StartKind of[256];
};

constexpr StartKindTable MakeStartKinds() {
  StartKindTable table{};
  for (int c = 0; c < 256; ++c) {
    table.of[c] = StartKindOfClass[ClassOf(static_cast<unsigned char>(c))];
  }
  return table;
}

constexpr StartKindTable StartKinds = MakeStartKinds();

inline StartKind KindOf(const char *c) {
  return StartKinds.of[static_cast<unsigned char>(*c)];
}

// Short texts go over as one fixed block of this many bytes when both sides
// have room for it; bytes behind the text's end are never read.
const size_t SHORT_BLOCK = 16;

// The storage of the line being parsed, held in locals. After inlining it
// lives in registers: nothing takes its address (a store through a char
// pointer would otherwise make every field be read again). A line of fewer
// than 64 characters can reach none of the limits: its tokens are shorter
// than a value; its output, each character copied at most once plus at most
// four quotations of at most 46 characters and a blank after each, stays
// far below 511; and with
// at most 63 lines in it and at most seven entries above a line's own, its
// shifts stay below the stacks' first hundred entries. Such lines, started
// on an empty output, are parsed without looking for any of them.
const size_t UNCHECKED_LINE = 64;

template <bool LimitsChecked>
struct Line {
  static constexpr bool limitsChecked = LimitsChecked;
  const char *input;     // InputLine, or the caller's line read where it lies
  const char *end;       // the end of the input: input + InputLength
  const char *readable;  // the end of what may be read at input
  const char *cursor;    // the next character to read: input + InputPos
  char *output;          // OutputLine
  size_t outputLength;
  int pending;        // PendingBlanks
  int16_t status;     // ConvertStatus
  bool givenUp;       // LineGivenUp
  const char *token;  // text of the last token that carries a value
  size_t tokenLength;
  const char *slash;  // the slash of the last FRACTION
  bool afterBlanks;   // ScanPrice read blanks and then the token alone
};

template <class LineState>
inline void WriteBack(const LineState &line) {
  Engine.InputPos = static_cast<uint16_t>(line.cursor - line.input);
  Engine.OutputLength = static_cast<uint16_t>(line.outputLength);
  line.output[line.outputLength] = '\0';
  Engine.PendingBlanks = static_cast<int16_t>(line.pending);
  ConvertStatus = line.status;
  Engine.LineGivenUp = line.givenUp;
}

// AppendOutputText: nothing is written, and the line is given up, when the
// text would take the output past 511 characters.
template <class LineState>
[[gnu::always_inline]] inline bool HasRoom(LineState &line, size_t length) {
  if constexpr (LineState::limitsChecked) {
    if (line.outputLength + length > LINE_LIMIT) {
      line.givenUp = true;
      return false;
    }
  }
  return true;
}

// Appends `length` bytes of `text`. Up to `Block` of them go as one fixed
// block when the output has room for it and `readable` bytes at `text` can
// be read; the bytes behind the text's end are overwritten later or lie
// behind the terminator.
template <size_t Block, class LineState>
[[gnu::always_inline]] inline bool AppendText(LineState &line, const char *text, size_t length,
                                              size_t readable) {
  if (!HasRoom(line, length)) {
    return false;
  }
  char *end = line.output + line.outputLength;
  if (length <= Block && readable >= Block && line.outputLength + Block <= LINE_CAPACITY) {
    memcpy(end, text, Block);
  } else {
    memcpy(end, text, length);
  }
  line.outputLength += length;
  return true;
}

// A text of the input line.
template <class LineState>
[[gnu::always_inline]] inline bool AppendFromInput(LineState &line, const char *text,
                                                   size_t length) {
  size_t readable = static_cast<size_t>(line.readable - text);
  return AppendText<SHORT_BLOCK>(line, text, length, readable);
}

// `length` bytes of `text` at `place` in the output, what lies behind it
// moved along.
template <class LineState>
bool InsertText(LineState &line, size_t place, const char *text, size_t length) {
  if (!HasRoom(line, length)) {
    return false;
  }
  char *at = line.output + place;
  memmove(at + length, at, line.outputLength - place);
  memcpy(at, text, length);
  line.outputLength += length;
  return true;
}

template <class LineState>
[[gnu::always_inline]] inline bool AppendNewline(LineState &line) {
  if (!HasRoom(line, 1)) {
    return false;
  }
  line.output[line.outputLength++] = '\n';
  return true;
}

// FlushBlanks: the count goes to 0 whether the blanks fit or not.
template <class LineState>
[[gnu::always_inline]] inline bool Flush(LineState &line) {
  if (line.pending <= 0) {
    return true;
  }
  size_t count = static_cast<size_t>(line.pending);
  line.pending = 0;
  if (!HasRoom(line, count)) {
    return false;
  }
  char *end = line.output + line.outputLength;
  if (count <= BLANK_BLOCK && line.outputLength + BLANK_BLOCK <= LINE_CAPACITY) {
    memcpy(end, BlankBlock, BLANK_BLOCK);
  } else {
    memset(end, ' ', count);
  }
  line.outputLength += count;
  return true;
}

// A token whose text would not fit its 256-character value gives the line up.
template <class LineState>
[[gnu::always_inline]] inline bool FitsValue(LineState &line, size_t length) {
  if constexpr (LineState::limitsChecked) {
    if (length >= VALUE_CAPACITY) {
      line.givenUp = true;
      return false;
    }
  }
  return true;
}

// End of a run of digits and commas that forms digit groups: from `digits`,
// the end of the first group, to the end of the last group that follows one
// or more commas (S_GROUP_COMMA, S_GROUPNUMBER; S_DATENUMBER_COMMA,
// S_DATENUMBER). Commas that no digit follows are given back.
[[gnu::always_inline]] inline const char *EndOfGroups(const char *digits) {
  const char *end = digits;
  const char *c = digits;
  while (*c == ',') {
    while (*c == ',') {
      ++c;
    }
    if (!IsDigit(static_cast<unsigned char>(*c))) {
      break;
    }
    while (IsDigit(static_cast<unsigned char>(*c))) {
      ++c;
    }
    end = c;
  }
  return end;
}

const char *EndOfDigits(const char *c) {
  while (IsDigit(static_cast<unsigned char>(*c))) {
    ++c;
  }
  return c;
}

// Copies a matched text that the scanner writes itself (GROUPNUMBER, DATE,
// DATENUMBER) after the pending blanks, and leaves the cursor behind it.
template <class LineState>
[[gnu::always_inline]] inline bool CopyMatch(LineState &line, const char *start, const char *end) {
  line.cursor = end;
  size_t length = static_cast<size_t>(end - start);
  line.token = start;
  line.tokenLength = length;
  return FitsValue(line, length) && Flush(line) && AppendFromInput(line, start, length);
}

// NextToken: the next token's code, after the actions of the matches before
// it; END_OF_INPUT at the end of the line and when the line is given up.
template <class LineState>
[[gnu::always_inline]] inline int16_t Scan(LineState &line) {
  for (;;) {
    const char *start = line.cursor;
    switch (KindOf(start)) {
      case K_END:
        // The end marker is read and given back: the cursor stays.
        return END_OF_INPUT;

      case K_BLANK: {
        const char *c = start + 1;
        while (*c == ' ') {
          ++c;
        }
        line.pending += static_cast<int>(c - start);
        line.cursor = c;
        continue;
      }

      case K_NEWLINE:
        line.cursor = start + 1;
        return EOL;

      case K_COPIED: {
        const char *c = start + 1;
        while (KindOf(c) == K_COPIED) {
          ++c;
        }
        size_t run = static_cast<size_t>(c - start);
        // The blanks go before the first character; a character that does
        // not fit stops the scanner right after it has been read.
        if (!Flush(line)) {
          line.cursor = start + 1;
          return END_OF_INPUT;
        }
        if constexpr (LineState::limitsChecked) {
          if (line.outputLength + run > LINE_LIMIT) {
            size_t fits = LINE_LIMIT - line.outputLength;
            memcpy(line.output + line.outputLength, start, fits);
            line.outputLength += fits;
            line.cursor = start + fits + 1;
            line.givenUp = true;
            return END_OF_INPUT;
          }
        }
        AppendFromInput(line, start, run);
        line.cursor = c;
        continue;
      }

      case K_LETTER: {
        // S_WORD; a slash and a letter lead on to S_SLASHED_WORD, a slash
        // alone (S_WORD_SLASH) is given back.
        const char *c = start + 1;
        while (IsLetter(static_cast<unsigned char>(*c))) {
          ++c;
        }
        if (*c == '/' && IsLetter(static_cast<unsigned char>(c[1]))) {
          c += 2;
          while (IsLetter(static_cast<unsigned char>(*c))) {
            ++c;
          }
        }
        line.cursor = c;
        line.token = start;
        line.tokenLength = static_cast<size_t>(c - start);
        return FitsValue(line, line.tokenLength) ? WORD : END_OF_INPUT;
      }

      case K_DIGIT: {
        const char *number = EndOfDigits(start + 1);  // S_NUMBER
        if (*number == ',') {
          const char *groups = EndOfGroups(number);
          if (groups != number) {
            return CopyMatch(line, start, groups) ? GROUPNUMBER : END_OF_INPUT;
          }
        } else if (*number == '/' && IsDigit(static_cast<unsigned char>(number[1]))) {
          const char *fraction = EndOfDigits(number + 2);  // S_FRACTION
          if (*fraction == '/' && IsDigit(static_cast<unsigned char>(fraction[1]))) {
            const char *date = EndOfDigits(fraction + 2);  // S_DATE
            const char *blanks = date;                     // S_DATE_BLANKS
            while (*blanks == ' ') {
              ++blanks;
            }
            if (blanks != date && IsDigit(static_cast<unsigned char>(*blanks))) {
              const char *volume = EndOfDigits(blanks + 1);  // S_DATENUMBER
              return CopyMatch(line, start, EndOfGroups(volume)) ? DATENUMBER : END_OF_INPUT;
            }
            return CopyMatch(line, start, date) ? DATE : END_OF_INPUT;
          }
          line.cursor = fraction;
          line.token = start;
          line.tokenLength = static_cast<size_t>(fraction - start);
          line.slash = number;
          return FitsValue(line, line.tokenLength) ? FRACTION : END_OF_INPUT;
        }
        line.cursor = number;
        line.token = start;
        line.tokenLength = static_cast<size_t>(number - start);
        return FitsValue(line, line.tokenLength) ? NUMBER : END_OF_INPUT;
      }
    }
  }
}

// Makes room for a shift at entry `index` of the stacks, past their
// capacity: the allocation hook sees the line's storage as it stands. Takes
// a copy of the line, so that the parser's own stays in registers. Returns
// the new capacity, or 0 when the stacks cannot grow.
template <class LineState>
[[gnu::noinline]] size_t GrowForShift(LineState line, bool stacksTaken) {
  WriteBack(line);
  ShowInput(line.input);
  if (!stacksTaken) {
    AllocateStacks();  // the kept blocks: it cannot fail
  }
  return GrowStacks() ? Engine.StackCapacity : 0;
}

// Scan where a price is due: a run of blanks and then a NUMBER or a
// FRACTION that a blank or a newline ends are read without going through
// the kinds of characters; anything else is scanned from its first
// character, the blanks before it counted.
template <class LineState>
[[gnu::always_inline]] inline int16_t ScanPrice(LineState &line) {
  const char *start = line.cursor;
  while (*start == ' ') {
    ++start;
  }
  line.pending += static_cast<int>(start - line.cursor);
  line.cursor = start;
  if (IsDigit(static_cast<unsigned char>(*start))) {
    const char *number = EndOfDigits(start + 1);
    const char *end = number;
    int16_t token = NUMBER;
    if (*number == '/' && IsDigit(static_cast<unsigned char>(number[1]))) {
      end = EndOfDigits(number + 2);
      token = FRACTION;
    }
    if (*end == ' ' || *end == '\n') {
      line.cursor = end;
      line.token = start;
      line.tokenLength = static_cast<size_t>(end - start);
      line.slash = token == FRACTION ? number : line.slash;
      line.afterBlanks = true;
      return FitsValue(line, line.tokenLength) ? token : int16_t{END_OF_INPUT};
    }
  }
  line.afterBlanks = false;
  return Scan(line);
}

// The date and the volume of the DATENUMBER held as the date: the date ends
// at its first blank, the volume starts after the blanks.
void SplitDateNumber(QuotationTexts &texts) {
  const char *start = texts.date.start;
  size_t length = texts.date.length;
  const char *blank = static_cast<const char *>(memchr(start, ' ', length));
  const char *volume = blank;
  while (*volume == ' ') {
    ++volume;
  }
  texts.date = {start, static_cast<size_t>(blank - start)};
  texts.volume = {volume, static_cast<size_t>(start + length - volume)};
}

// The lead, the separators and three prices of at most 10 places of units,
// the point and the decimals.
const size_t QUOTE_CAPACITY = 64;
static_assert(QUOTE_LEAD_LENGTH + 3 * (11 + PRICE_DECIMALS) + 2 * PRICE_SEPARATOR_LENGTH + 1 <=
                  QUOTE_CAPACITY,
              "the quotation fits its buffer");
// A quotation's text is QUOTE_TEXT characters unless a price is wider than
// its field; up to this many go over as one fixed block when there is room.
const size_t QUOTE_BLOCK = 48;

// R9 or R10: the text of the price whose NUMBER is `number`, with the
// FRACTION `fraction` unless that is null. Numbers of up to nine digits,
// all that a listing holds, are read without looking for the limit.
// A whole part of up to PRICE_UNITS digits without a leading zero is the
// units of its text as it stands, when the fraction adds steps of the last
// decimal below a whole one: its digits go right-aligned before the point.
[[gnu::always_inline]] inline bool IsPlainWhole(const char *number, size_t length, size_t limit) {
  return length <= limit && (number[0] != '0' || length == 1);
}

// Up to this many units go over as one fixed block when that many bytes
// can be read at the number: what comes behind its digits lands on the
// point and the decimals, written after them.
const size_t UNITS_BLOCK = 3;

[[gnu::always_inline]] inline size_t PriceFromDigits(const char *number, size_t length,
                                                     const char *readable, uint32_t decimals,
                                                     char *text) {
  BlankFieldUnits(text);
  char *units = text + PRICE_UNITS - length;
  if (length <= UNITS_BLOCK && readable - number >= static_cast<ptrdiff_t>(UNITS_BLOCK)) {
    memcpy(units, number, UNITS_BLOCK);
  } else {
    for (size_t i = 0; i < length; ++i) {
      units[i] = number[i];
    }
  }
  WriteFieldDecimals(text, decimals);
  return PRICE_FIELD;
}

// ValueOfDigits for a part of a fraction, one or two digits without a
// branch on how many.
[[gnu::always_inline]] inline uint32_t ValueOfFractionPart(const char *digits, size_t length) {
  if (length > 2) {
    return static_cast<uint32_t>(ValueOfDigits(digits, length));
  }
  return ValueOfShortDigits(digits, length);
}

template <class LineState>
[[gnu::always_inline]] inline size_t QuotePrice(const char *number, size_t numberLength,
                                                const char *fraction, const LineState &line,
                                                char *text) {
  if (fraction == nullptr) {
    if (IsPlainWhole(number, numberLength, PRICE_UNITS)) {
      return PriceFromDigits(number, numberLength, line.readable, 0, text);
    }
  } else if (IsPlainWhole(number, numberLength, EXACT_UNITS_DIGITS)) {
    // Exact in the float sum: its steps of the last decimal are the units
    // times PRICE_SCALE and the fraction's rounded share.
    size_t numeratorLength = static_cast<size_t>(line.slash - fraction);
    size_t denominatorLength = line.tokenLength - numeratorLength - 1;
    if (numeratorLength <= EXACT_FRACTION_DIGITS && denominatorLength <= EXACT_FRACTION_DIGITS) {
      uint32_t numerator = ValueOfFractionPart(fraction, numeratorLength);
      uint32_t denominator = ValueOfFractionPart(line.slash + 1, denominatorLength);
      if (IsPowerOfTwo(denominator)) {
        uint32_t share = BinarySteps(numerator, denominator);
        if (share < PRICE_SCALE) {
          return PriceFromDigits(number, numberLength, line.readable, share, text);
        }
      }
    }
  }
  if (numberLength > SAFE_DIGITS) {
    return MakePrice(number, fraction, text);
  }
  int32_t whole = ValueOfDigits(number, numberLength);
  if (fraction == nullptr) {
    return PriceText(whole, 0, 1, text);
  }
  size_t numeratorLength = static_cast<size_t>(line.slash - fraction);
  size_t denominatorLength = line.tokenLength - numeratorLength - 1;
  if (numeratorLength > SAFE_DIGITS || denominatorLength > SAFE_DIGITS) {
    return MakePrice(number, fraction, text);
  }
  return PriceText(whole, ValueOfDigits(fraction, numeratorLength),
                   ValueOfDigits(line.slash + 1, denominatorLength), text);
}

// The grammar, coded directly. A line is a list of objects ended by an EOL;
// lines follow each other until the end of the input. The comments name the
// automaton's states and rules.
template <class LineState>
int16_t ParseLines(const char *input) {
  bool stacksTaken = !StacksCanBeLeftAlone();
  if (stacksTaken) {
    ShowInput(input);
    if (!AllocateStacks()) {
      ReportParseError("out of memory");
      return 1;
    }
  }

  LineState line;
  line.input = input;
  line.end = input + Engine.InputLength;
  line.readable = input == Engine.InputLine ? Engine.InputLine + LINE_CAPACITY : line.end;
  line.cursor = line.input + Engine.InputPos;
  line.output = Engine.OutputLine;
  line.outputLength = Engine.OutputLength;
  line.pending = Engine.PendingBlanks;
  line.status = ConvertStatus;
  line.givenUp = false;
  line.token = line.input;
  line.tokenLength = 0;
  line.slash = line.input;
  line.afterBlanks = false;

  size_t capacity = STACK_STEP;
  const char *message = "syntax error";
  // The texts of the quotation being read, for a sink.
  QuotationTexts texts;

  // The state that every shift pushes sits at a known depth: the first
  // object of a line one entry above the state the line starts from (0 or
  // 2), every further object two. Each line that has been read keeps one
  // entry (R2 nests to the right). Reductions never reach a new depth, so
  // the stacks grow only when a shift reaches their capacity.
  size_t lineBase = 0;
  auto push = [&](size_t index) __attribute__((always_inline)) {
    if constexpr (LineState::limitsChecked) {
      if (index >= capacity) {
        capacity = GrowForShift(line, stacksTaken);
        stacksTaken = true;
        return capacity != 0;
      }
    }
    return true;
  };

  int16_t token = Scan(line);
  for (;;) {
    // States 0 and 2: a line starts, or the input ends (R4 or R3 and R2 down
    // to state 1, which accepts). A GROUPNUMBER or FRACTION leads there too
    // and is refused.
    if (line.givenUp || token == GROUPNUMBER || token == FRACTION) {
      goto syntaxError;
    }
    if (token == END_OF_INPUT) {
      WriteBack(line);
      if (stacksTaken) {
        FreeStacks();
      }
      return 0;
    }

    // State 3 (list), and the line's first object: `token` is the lookahead.
    for (size_t objectIndex = lineBase + 1;; objectIndex = lineBase + 2) {
      if (line.givenUp) {
        goto syntaxError;
      }
      size_t priceIndex;
      switch (token) {
        case EOL:
          // States 4, 13: R6 or R5, at once.
          if (!push(objectIndex)) {
            goto stackOverflow;
          }
          if (!Flush(line) || !AppendNewline(line)) {
            goto syntaxError;
          }
          goto lineDone;

        case WORD:
        case NUMBER:
          // States 6, 7: R13 or R14 at once, then R8 or R7.
          if (!push(objectIndex)) {
            goto stackOverflow;
          }
          if (!Flush(line) || !AppendFromInput(line, line.token, line.tokenLength)) {
            goto syntaxError;
          }
          token = Scan(line);
          continue;

        case DATE:
          // State 8: a GROUPNUMBER goes on to a quotation (15), anything else
          // makes the date an object (R15), held as the next lookahead.
          if (!push(objectIndex)) {
            goto stackOverflow;
          }
          texts.date = {line.token, line.tokenLength};
          token = Scan(line);
          if (line.givenUp) {
            goto syntaxError;
          }
          if (token != GROUPNUMBER) {
            continue;
          }
          if (!push(objectIndex + 1)) {
            goto stackOverflow;
          }
          texts.volume = {line.token, line.tokenLength};
          priceIndex = objectIndex + 2;
          break;

        case DATENUMBER:
          // State 10.
          if (!push(objectIndex)) {
            goto stackOverflow;
          }
          texts.date = {line.token, line.tokenLength};
          texts.volume = {nullptr, 0};
          priceIndex = objectIndex + 1;
          break;

        default:
          goto syntaxError;
      }

      // A quotation: states 10, 16, 19, 22 (R12) or 15, 18, 21, 23 (R11).
      // Each price is a NUMBER (17), read past to see whether a FRACTION
      // (20) follows.
      char quote[QUOTE_CAPACITY];
      memcpy(quote, QUOTE_LEAD, QUOTE_LEAD_LENGTH);
      size_t quoteLength = QUOTE_LEAD_LENGTH;
      // The end of the price before when it ended in a FRACTION, and the
      // output's length before the token after a NUMBER was read.
      const char *fractionBefore = nullptr;
      const char *lastPriceEnd = nullptr;
      size_t outputBeforeFollowing = 0;
      token = ScanPrice(line);
      // Unrolled, each price's place is known where it is coded: the count
      // takes no register.
#pragma GCC unroll 3
      for (int price = 0; price < 3; ++price) {
        if (line.givenUp || token != NUMBER) {
          goto syntaxError;
        }
        if (!push(priceIndex + static_cast<size_t>(price))) {
          goto stackOverflow;
        }
        const char *number = line.token;
        size_t numberLength = line.tokenLength;
        bool numberAfterBlanks = line.afterBlanks;
        outputBeforeFollowing = line.outputLength;
        token = ScanPrice(line);
        if (line.givenUp) {
          goto syntaxError;
        }
        const char *fraction = nullptr;
        texts.whole[price] = {number, numberLength};
        texts.fraction[price] = {number, 0};
        if (token == FRACTION) {
          if (!push(priceIndex + static_cast<size_t>(price) + 1)) {
            goto stackOverflow;
          }
          fraction = line.token;
          texts.fraction[price] = {fraction, line.tokenLength};
        }
        // R9 at once, or R10 with the lookahead held. A price whose tokens
        // were read after blanks alone reads as written: blanks end its whole
        // part or join its fraction, a blank or the line's end follows its
        // last digits, and nothing was copied among them.
        bool blanksAround = line.afterBlanks && numberAfterBlanks;
        if (!blanksAround) {
          const char *following = token == WORD || token == NUMBER ? line.token : line.cursor;
          if (!PriceReadsAsWritten(price > 0, fractionBefore, number, number + numberLength,
                                   fraction, following)) {
            goto syntaxError;
          }
        }
        lastPriceEnd = number + numberLength;
        fractionBefore = fraction != nullptr ? line.cursor : nullptr;
        size_t priceLength = QuotePrice(number, numberLength, fraction, line, quote + quoteLength);
        if (priceLength == 0) {
          goto syntaxError;
        }
        quoteLength += priceLength;
        if (price < 2) {
          memcpy(quote + quoteLength, PRICE_SEPARATOR, PRICE_SEPARATOR_LENGTH);
          quoteLength += PRICE_SEPARATOR_LENGTH;
          if (fraction != nullptr) {
            token = ScanPrice(line);
          }
        }
      }

      // R12 or R11, then R16 at once: the blanks read inside the quotation
      // are dropped, its text appended without them, or put in front of a
      // date read after its bare last price.
      if (token == NUMBER && !line.afterBlanks &&
          !NumberStandsApartFromQuote(lastPriceEnd, line.token)) {
        goto syntaxError;
      }
      line.status = 1;
      line.pending = BlanksKeptAfterQuote(token);
      if (WrittenAfterQuote(token)) {
        if (!InsertText(line, outputBeforeFollowing, quote, quoteLength)) {
          goto syntaxError;
        }
      } else if (!AppendText<QUOTE_BLOCK>(line, quote, quoteLength, QUOTE_CAPACITY)) {
        goto syntaxError;
      }
      if (QuotationSinkOfThread != nullptr) {
        texts.line = line.input;
        if (texts.volume.start == nullptr) {
          SplitDateNumber(texts);
        }
        QuotationSinkOfThread->TakeQuotation(texts);
      }
      if (token == FRACTION) {
        // The third price was reduced at once: its lookahead comes now.
        token = Scan(line);
      }
    }

  lineDone:
    ++lineBase;
    token = line.cursor == line.end ? int16_t{END_OF_INPUT} : Scan(line);
  }

syntaxError:
  message = "syntax error";
  goto giveUp;
stackOverflow:
  message = StackOverflowMessage;
giveUp:
  WriteBack(line);
  ShowInput(line.input);
  ReportParseError(message);
  if (stacksTaken) {
    FreeStacks();
  }
  return 1;
}

}  // namespace

int16_t DirectParse(const char *input) {
  if (Engine.OutputLength == 0 &&
      static_cast<size_t>(Engine.InputLength) < Engine.InputPos + UNCHECKED_LINE) {
    return ParseLines<Line<false>>(input);
  }
  return ParseLines<Line<true>>(input);
}
