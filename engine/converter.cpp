// The line converter: owns the engine's line buffers, runs the parser once per
// line and tidies the end of the converted line.
#include "engine_internal.h"

#include <cstring>

thread_local int16_t ConvertStatus;

thread_local EngineStorage Engine;
thread_local QuotationSink *QuotationSinkOfThread;

void SetQuotationSink(QuotationSink *sink) {
  QuotationSinkOfThread = sink;
}

void StartLineOfLength(const char *line, size_t length) {
  StartLineInPlace(length < LINE_LIMIT ? length : LINE_LIMIT);
  memcpy(Engine.InputLine, line, Engine.InputLength);
  Engine.InputLine[Engine.InputLength] = '\0';
}

void StartLineInPlace(size_t length) {
  Engine.InputLength = static_cast<uint16_t>(length);
  Engine.InputPos = 0;

  Engine.OutputLine[0] = '\0';
  Engine.OutputLength = 0;
  ConvertStatus = 0;
  Engine.LineGivenUp = false;

  // Nothing read ahead on an earlier line, stopped early or not, may reach
  // this one: no pending blank, and with InputPos at 0 nothing given back.
  Engine.PendingBlanks = 0;
}

void ShowInput(const char *input) {
  if (input != Engine.InputLine) {
    memcpy(Engine.InputLine, input, Engine.InputLength);
    Engine.InputLine[Engine.InputLength] = '\0';
  }
}

// Drops trailing blanks and newlines and ends the line with exactly one
// newline. A line of only blanks and newlines keeps its length, its last
// character becoming a newline; an empty line stays empty. Returns false, and
// leaves OutputLine as it is, when the result would need a 512th character.
static bool TidyOutput() {
  size_t length = Engine.OutputLength;
  size_t end = length;
  while (end > 0 && (Engine.OutputLine[end - 1] == ' ' || Engine.OutputLine[end - 1] == '\n')) {
    --end;
  }
  if (end > 0) {
    if (end + 1 > LINE_LIMIT) {
      return false;
    }
    Engine.OutputLine[end] = '\n';
    length = end + 1;
  } else if (length > 0) {
    Engine.OutputLine[length - 1] = '\n';
  }
  Engine.OutputLine[length] = '\0';
  Engine.OutputLength = static_cast<uint16_t>(length);
  return true;
}

// A rejected line comes back as its input, tidied when that fits.
static void TakeInputAsOutput() {
  memcpy(Engine.OutputLine, Engine.InputLine, Engine.InputLength + 1u);
  Engine.OutputLength = Engine.InputLength;
  TidyOutput();
}

int16_t ConvertLine(const char *line, char *result) {
  size_t resultLength;
  return ConvertLineOfLength(line, strnlen(line, LINE_LIMIT), result, &resultLength);
}

// The storage as the parser and the tidying leave it after converting a
// line of `length` characters into a result of `resultLength`, except
// InputLine and OutputLine, which nothing outside the engine reads.
static void LeavePlainQuotation(size_t length, size_t resultLength) {
  Engine.InputLength = static_cast<uint16_t>(length);
  Engine.InputPos = static_cast<uint16_t>(length);
  Engine.OutputLength = static_cast<uint16_t>(resultLength);
  Engine.PendingBlanks = 0;
  ConvertStatus = 1;
  Engine.LineGivenUp = false;
}

// Quotation lines of the common shapes are converted without the parser
// when the parser would not touch its stacks: the allocation hook sees
// nothing either way. That is asked once a line of the shape is found, so
// that prose costs nothing more than the look at its start. A line ending
// in CR LF leaves the storage as the same line ending in a newline would.
size_t ConvertQuotationsAt(ClassifiedText &text, size_t at, char *output, size_t room,
                           size_t *written, bool *refused) {
  size_t start = at;
  char *end = output;
  size_t lastLength = 0;
  size_t lastResult = 0;
  bool lastCrLf = false;
  *refused = true;
  while (text.Size() - at >= PLAIN_WINDOW) {
    if (room < PLAIN_RESULT) {
      *refused = false;
      break;
    }
    text.Reach(at, PLAIN_WINDOW);
    size_t resultLength;
    bool crLf;
    size_t taken = PlainQuotationAt(text, at, end, &resultLength, &crLf);
    if (taken == 0 || (at == start && !StacksCanBeLeftAlone())) {
      break;
    }
    if (__builtin_expect(resultLength == 0, 0)) {
      // Written as read: it lies within the window, which goes over as one
      // block, and leaves the storage alone, as the screen does.
      memcpy(end, text.Text() + at, PLAIN_WINDOW);
      resultLength = taken;
    } else {
      lastLength = taken;
      lastResult = resultLength;
      lastCrLf = crLf;
    }
    at += taken;
    end += resultLength;
    room -= resultLength;
  }
  if (lastResult != 0) {
    LeavePlainQuotation(lastLength - lastCrLf, lastResult - lastCrLf);
  }
  *written = static_cast<size_t>(end - output);
  return at - start;
}

// One line at most: what is read of it lies in its first PLAIN_WINDOW
// bytes, so only those are classified. A line written as read leaves the
// storage alone, as in a run.
size_t ConvertQuotationAt(const char *text, size_t readable, char *result, size_t *resultLength,
                          bool *asRead) {
  *asRead = false;
  if (readable < PLAIN_WINDOW) {
    return 0;
  }
  ClassifiedText classified(text, PLAIN_WINDOW);
  classified.Reach(0, PLAIN_WINDOW);
  bool crLf;
  size_t taken = PlainQuotationAt(classified, 0, result, resultLength, &crLf);
  if (taken == 0 || !StacksCanBeLeftAlone()) {
    return 0;
  }
  if (*resultLength == 0) {
    *asRead = true;
    memcpy(result, text, taken);
    result[taken] = '\0';
    *resultLength = taken;
  } else {
    LeavePlainQuotation(taken - crLf, *resultLength - crLf);
  }
  return taken;
}

// A line that ends in a newline is read where it lies: every run of
// characters the scanner reads stops at that newline, and after it the
// parser looks only for the end of the input.
int16_t ConvertLineOfLength(const char *line, size_t length, char *result, size_t *resultLength) {
  if (length > 0 && length <= LINE_LIMIT && line[length - 1] == '\n') {
    StartLineInPlace(length);
    return FinishLine(DirectParse(line), line, result, resultLength);
  }
  StartLineOfLength(line, length);
  return FinishLine(DirectParse(Engine.InputLine), Engine.InputLine, result, resultLength);
}

// A parse that returns non-zero has reported, so InputLine holds the line.
int16_t FinishLine(int16_t parseResult, const char *input, char *result, size_t *resultLength) {
  if (ConvertStatus == -2) {
    return -2;
  }

  int16_t outcome = ConvertStatus;
  if (parseResult != 0) {
    outcome = -1;
    TakeInputAsOutput();
  } else if (!TidyOutput()) {
    // The converted line fits but its closing newline would not: give the
    // line up like one the parser rejected.
    ShowInput(input);
    ReportParseError("syntax error");
    if (ConvertStatus == -2) {
      return -2;
    }
    outcome = -1;
    TakeInputAsOutput();
  }

  memcpy(result, Engine.OutputLine, Engine.OutputLength + 1u);
  *resultLength = Engine.OutputLength;
  return outcome;
}
