// Reports the share of a listing's lines that the one-pass quotation path
// takes, of all lines and of the quotation lines, found by calling it at
// the start of each line as the line loop does.
//
//   one_pass_share FILE
#include "engine.h"

#include <cstdio>
#include <cstring>
#include <string>

void ReportParseError(const char *) {}

double Percent(size_t part, size_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: one_pass_share FILE\n", stderr);
    return 2;
  }
  FILE *file = fopen(argv[1], "rb");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  std::string text;
  char block[1 << 16];
  for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;)
    text.append(block, got);
  fclose(file);

  // The path takes lines only once a parse has kept the parser's stacks.
  char result[512];
  ConvertLine("1/1/93 1 1 1 1\n", result);
  // Lines it writes as read count among the lines taken, not among the
  // quotations.
  size_t lines = 0, quotations = 0, taken = 0, converted = 0;
  for (size_t start = 0; start < text.size();) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string::npos ? text.size() : newline + 1;
    size_t resultLength;
    ++lines;
    bool asRead;
    if (ConvertQuotationAt(text.data() + start, text.size() - start, result, &resultLength,
                           &asRead) != 0) {
      ++taken;
      converted += !asRead;
      quotations += !asRead;
    } else if (end - start <= 511) {
      std::string line = text.substr(start, end - start);
      if (line.size() >= 2 && line[line.size() - 2] == '\r')
        line.erase(line.size() - 2, 1);
      quotations += ConvertLineOfLength(line.data(), line.size(), result, &resultLength) == 1;
    }
    start = end;
  }
  printf("%.1f %% of lines, %.1f %% of quotation lines\n", Percent(taken, lines),
         Percent(converted, quotations));
  return 0;
}
