// libFuzzer target: any line of at most 511 characters converts to at most
// 511 characters, and a rejected line comes back as its input, tidied when
// that fits in 511 characters and as it is otherwise.
#include "engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void ReportParseError(const char *) {}

// The input with trailing blanks and newlines replaced by one newline; a
// text of only blanks and newlines with its last character made a newline.
static std::string Tidied(const std::string &text) {
  size_t end = text.find_last_not_of(" \n");
  if (end != std::string::npos) {
    return text.substr(0, end + 1) + "\n";
  }
  std::string tidied = text;
  if (!tidied.empty()) {
    tidied.back() = '\n';
  }
  return tidied;
}

static void Fail(const char *what, const std::string &line, const char *result) {
  fprintf(stderr, "%s\nline:   [%s]\nresult: [%s]\n", what, line.c_str(), result);
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string line(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
  if (line.size() > 511) {
    line.resize(511);
  }

  char result[1024];
  memset(result, 'R', sizeof result);
  int status = ConvertLine(line.c_str(), result);

  const void *terminator = memchr(result, '\0', 512);
  if (terminator == nullptr) {
    Fail("result not terminated within 512 bytes", line, "");
  }
  for (size_t i = 512; i < sizeof result; ++i) {
    if (result[i] != 'R') {
      Fail("written past the 512-byte result buffer", line, result);
    }
  }
  if (status < -1 || status > 1) {
    Fail("status out of range", line, result);
  }
  if (status == -1) {
    std::string expected = Tidied(line);
    if (expected.size() > 511) {
      expected = line;
    }
    if (expected != result) {
      Fail("rejected line does not come back as its input", line, result);
    }
  }
  return 0;
}
