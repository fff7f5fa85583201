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
  if (LineGivenUp) {
    return;
  }
  if (OutputLength + length > LINE_LIMIT) {
    LineGivenUp = true;
    return;
  }
  // Newlines and copied characters come one at a time; a library call for
  // each would cost more than the copy.
  if (length == 1) {
    OutputLine[OutputLength] = *text;
  } else {
    memcpy(OutputLine + OutputLength, text, length);
  }
  OutputLength = static_cast<uint16_t>(OutputLength + length);
  OutputLine[OutputLength] = '\0';
}

void AppendOutput(const char *text) {
  AppendOutputText(text, strlen(text));
}

// Pending blanks are few; up to sixteen go as one fixed block when there is
// room behind the line for all sixteen.
const size_t BLANK_BLOCK = 16;
static const char Blanks[BLANK_BLOCK + 1] = "                ";

void FlushBlanks() {
  if (PendingBlanks > 0 && !LineGivenUp) {
    size_t count = static_cast<size_t>(PendingBlanks);
    if (OutputLength + count > LINE_LIMIT) {
      LineGivenUp = true;
    } else {
      char *end = OutputLine + OutputLength;
      if (count <= BLANK_BLOCK && OutputLength + BLANK_BLOCK <= LINE_CAPACITY) {
        memcpy(end, Blanks, BLANK_BLOCK);
      } else {
        memset(end, ' ', count);
      }
      OutputLength = static_cast<uint16_t>(OutputLength + count);
      OutputLine[OutputLength] = '\0';
    }
  }
  PendingBlanks = 0;
}

int16_t ConvertLineByTables(const char *line, size_t length, char *result,
                            size_t *resultLength) {
  StartLineOfLength(line, length);
  return FinishLine(yyparse(), InputLine, result, resultLength);
}
