// The reference engine's line converter: the same line, the same tidying,
// the table-driven parser.
#include "engine_internal.h"

int16_t ConvertLineByTables(const char *line, size_t length, char *result,
                            size_t *resultLength) {
  StartLineOfLength(line, length);
  return FinishLine(yyparse(), InputLine, result, resultLength);
}
