// libFuzzer target: any line of at most 511 characters converts to at most
// 511 characters, a rejected line comes back as its input, tidied when that
// fits in 511 characters and as it is otherwise, and the engine that runs
// does exactly what the table-driven reference does: the same status, bytes,
// reports and storage, with a report that stores nothing, with one that
// stores -2, and with stacks that cannot grow.
#include "engine_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The engine's storage as one text.
static std::string Storage() {
  return std::to_string(InputPos) + " " + std::to_string(PendingBlanks) + " " +
         std::to_string(ConvertStatus) + " " + std::to_string(LineGivenUp) + " [" +
         std::string(OutputLine, strnlen(OutputLine, 512)) + "]";
}

static bool ReportStops = false;
static std::vector<std::string> Seen;  // reports and stack requests, with the storage

void ReportParseError(const char *message) {
  Seen.push_back(std::string(message) + " " + Storage());
  if (ReportStops) {
    ConvertStatus = -2;
  }
}

static bool FailGrowth = false;

static void *RecordingAllocator(void *block, size_t bytes) {
  Seen.push_back("stacks " + std::to_string(bytes) + " " + Storage());
  if (bytes == 0) {
    free(block);
    return nullptr;
  }
  if (block != nullptr && FailGrowth) {
    return nullptr;
  }
  return realloc(block, bytes);
}

struct Outcome {
  int status;
  std::string result;
  std::vector<std::string> seen;
  std::string storage;
};

static Outcome Run(bool direct, const std::string &line) {
  Seen.clear();
  char result[512];
  memset(result, 'R', sizeof result);
  size_t resultLength;
  Outcome outcome;
  outcome.status = direct ? ConvertLine(line.c_str(), result)
                          : ConvertLineByTables(line.c_str(), line.size(), result, &resultLength);
  outcome.result = std::string(result, sizeof result);
  outcome.seen = Seen;
  outcome.storage = Storage();
  return outcome;
}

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

  SetParserStackAllocator(RecordingAllocator);
  for (int setting = 0; setting < 3; ++setting) {
    ReportStops = setting == 1;
    FailGrowth = setting == 2;
    Outcome direct = Run(true, line);
    Outcome tables = Run(false, line);
    if (direct.status != tables.status) {
      Fail("the engines differ in status", line, direct.result.c_str());
    }
    if (direct.result != tables.result) {
      Fail("the engines differ in the result", line, direct.result.c_str());
    }
    if (direct.seen != tables.seen) {
      Fail("the engines differ in their reports or stack requests", line, direct.result.c_str());
    }
    if (direct.storage != tables.storage) {
      Fail("the engines leave different storage", line, direct.result.c_str());
    }
  }
  SetParserStackAllocator(nullptr);
  ReportStops = false;
  FailGrowth = false;
  return 0;
}
