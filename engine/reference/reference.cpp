// The reference's line converter: the same line, the same tidying, the
// table-driven parser; and the routines through which the table-driven
// scanner and parser write the output line. The direct code keeps the line's
// storage in locals and writes it with its own copies of these.
#include "reference.h"

#include <cstring>

void StartLine(const char *line) {
  StartLineOfLength(line, strnlen(line, LINE_LIMIT));
}

void AppendOutputText(const char *text, size_t length) {
  if (Engine.LineGivenUp) {
    return;
  }
  if (Engine.OutputLength + length > LINE_LIMIT) {
    Engine.LineGivenUp = true;
    return;
  }
  // Newlines and copied characters come one at a time; a library call for
  // each would cost more than the copy.
  if (length == 1) {
    Engine.OutputLine[Engine.OutputLength] = *text;
  } else {
    memcpy(Engine.OutputLine + Engine.OutputLength, text, length);
  }
  Engine.OutputLength = static_cast<uint16_t>(Engine.OutputLength + length);
  Engine.OutputLine[Engine.OutputLength] = '\0';
}

void InsertOutputText(size_t place, const char *text, size_t length) {
  if (Engine.LineGivenUp) {
    return;
  }
  if (Engine.OutputLength + length > LINE_LIMIT) {
    Engine.LineGivenUp = true;
    return;
  }
  char *at = Engine.OutputLine + place;
  memmove(at + length, at, Engine.OutputLength - place + 1u);
  memcpy(at, text, length);
  Engine.OutputLength = static_cast<uint16_t>(Engine.OutputLength + length);
}

void AppendOutput(const char *text) {
  AppendOutputText(text, strlen(text));
}

void FlushBlanks() {
  if (Engine.PendingBlanks > 0 && !Engine.LineGivenUp) {
    size_t count = static_cast<size_t>(Engine.PendingBlanks);
    if (Engine.OutputLength + count > LINE_LIMIT) {
      Engine.LineGivenUp = true;
    } else {
      char *end = Engine.OutputLine + Engine.OutputLength;
      if (count <= BLANK_BLOCK && Engine.OutputLength + BLANK_BLOCK <= LINE_CAPACITY) {
        memcpy(end, BlankBlock, BLANK_BLOCK);
      } else {
        memset(end, ' ', count);
      }
      Engine.OutputLength = static_cast<uint16_t>(Engine.OutputLength + count);
      Engine.OutputLine[Engine.OutputLength] = '\0';
    }
  }
  Engine.PendingBlanks = 0;
}

int16_t ConvertLineByTables(const char *line, size_t length, char *result, size_t *resultLength) {
  StartLineOfLength(line, length);
  return FinishLine(yyparse(), Engine.InputLine, result, resultLength);
}
