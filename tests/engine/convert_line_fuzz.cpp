// libFuzzer target: any line of at most 511 characters converts to at most
// 511 characters, a rejected line comes back as its input, tidied when that
// fits in 511 characters and as it is otherwise, and the engine that runs
// does exactly what the table-driven reference does: the same status, bytes,
// reports and storage, with a report that stores nothing, with one that
// stores -2, and with stacks that cannot grow. ConvertQuotationAt, given
// the input where it lies with other bytes behind it, either leaves the line
// alone or converts it as the reference does. The screen decides the
// line's first piece, and that piece as the last line of an input, only as
// the reference converts them; a first piece taken in bulk from the rows is
// one that the reference writes as read. A second run changes nothing: what
// tickdec writes for the line (the result, or the line as read when it is
// rejected), converted again, is written as it is.
#include "piece_outcome.h"
#include "reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The engine's storage as one text.
static std::string Storage() {
  return std::to_string(Engine.InputPos) + " " + std::to_string(Engine.PendingBlanks) + " " +
         std::to_string(ConvertStatus) + " " + std::to_string(Engine.LineGivenUp) + " [" +
         std::string(Engine.OutputLine, strnlen(Engine.OutputLine, 512)) + "]";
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

// The counters and flags the quotation entry leaves as the parser would;
// it fills neither line buffer.
static std::string LineCounters() {
  return std::to_string(Engine.InputPos) + " " + std::to_string(Engine.InputLength) + " " +
         std::to_string(Engine.OutputLength) + " " + std::to_string(Engine.PendingBlanks) + " " +
         std::to_string(ConvertStatus) + " " + std::to_string(Engine.LineGivenUp);
}

static void Fail(const char *what, const std::string &line, const char *result) {
  fprintf(stderr, "%s\nline:   [%s]\nresult: [%s]\n", what, line.c_str(), result);
  abort();
}

// The input's bytes and then a listing's, 600 in all, every one readable.
static const size_t QUOTATION_BUFFER = 600;
static const char FILLER[] = "\n5/12/93  12,300  52 1/4  51 3/4  52\r\n1/1/1 1 1 1 1\n";

// With the standard allocator, which has kept its blocks by now: where
// ConvertQuotationAt takes the line, it takes the bytes through the first
// newline, and its result and storage are the reference's for the line
// (a CR LF line's as for the line ending in a newline, the result then
// ending in CR LF).
static void CheckQuotationAt(const uint8_t *data, size_t size) {
  char text[QUOTATION_BUFFER];
  size_t copied = size < sizeof text ? size : sizeof text;
  memcpy(text, data, copied);
  for (size_t i = copied; i < sizeof text; ++i) {
    text[i] = FILLER[(i - copied) % (sizeof FILLER - 1)];
  }
  Engine.InputPos = Engine.InputLength = Engine.OutputLength = 4321;
  Engine.PendingBlanks = -77;
  ConvertStatus = -7;
  Engine.LineGivenUp = true;
  std::string scrambled = LineCounters();
  char result[1024];
  memset(result, 'R', sizeof result);
  size_t resultLength = 9999;
  bool asRead = true;
  size_t taken = ConvertQuotationAt(text, sizeof text, result, &resultLength, &asRead);
  if (taken == 0) {
    return;
  }
  std::string counters = LineCounters();
  const char *newline = static_cast<const char *>(memchr(text, '\n', sizeof text));
  std::string line(text, newline != nullptr ? newline - text + 1 : 0);
  if (newline == nullptr || taken != line.size()) {
    Fail("the quotation entry took other than the line", line, "");
  }
  if (line.find('\0') != std::string::npos) {
    Fail("the quotation entry took a line holding a NUL", line, "");
  }
  for (size_t i = 512; i < sizeof result; ++i) {
    if (result[i] != 'R') {
      Fail("the quotation entry wrote past the 512-byte result buffer", line, "");
    }
  }
  if (resultLength >= 512 || result[resultLength] != '\0' || strlen(result) != resultLength) {
    Fail("the quotation entry's result is not terminated at its length", line, "");
  }
  bool crLf = line.size() >= 2 && line[line.size() - 2] == '\r';
  std::string asNewline = crLf ? line.substr(0, line.size() - 2) + "\n" : line;
  char reference[512];
  size_t referenceLength;
  int16_t status =
      ConvertLineByTables(asNewline.data(), asNewline.size(), reference, &referenceLength);
  if (asRead) {
    // Written as read: the reference gives the line up, and the storage
    // stays as it was.
    if (status >= 0) {
      Fail("the quotation entry wrote as read a line the reference converts", line, result);
    }
    if (std::string(result, resultLength) != line) {
      Fail("the quotation entry wrote other than the line as read", line, result);
    }
    if (counters != scrambled) {
      Fail("the quotation entry's line written as read touched the storage", line, result);
    }
    return;
  }
  if (status != 1) {
    Fail("the quotation entry took a line the reference does not convert", line, result);
  }
  std::string expected(reference, referenceLength);
  if (crLf && !expected.empty() && expected.back() == '\n') {
    expected.insert(expected.size() - 1, "\r");
  }
  if (std::string(result, resultLength) != expected) {
    Fail("the quotation entry and the reference differ in the result", line, result);
  }
  if (counters != LineCounters()) {
    Fail("the quotation entry and the reference leave different storage", line, result);
  }
}

static void CheckScreen(const std::string &line) {
  size_t newline = line.find('\n');
  std::string piece = newline == std::string::npos ? line : line.substr(0, newline + 1);
  for (const std::string &tried : {piece, line.substr(0, newline)}) {
    std::string written;
    PieceOutput verdict;
    if (tried.empty()) {
      continue;
    }
    if (ThroughScreen(tried, &written, &verdict) && written != ThroughReference(tried)) {
      Fail("the screen and the reference differ", tried, written.c_str());
    }
    // The screen the line loop runs, in the piece's rows, decides the same.
    bool hasNewline = tried.back() == '\n';
    size_t contentLength = tried.size() - hasNewline;
    size_t keptInBytes = 0;
    size_t keptInRows = 0;
    ClassifiedText classified(tried.data(), tried.size());
    classified.Reach(0, tried.size());
    PieceOutput inBytes = ScreenPiece(tried.data(), contentLength, hasNewline, false, &keptInBytes);
    PieceOutput inRows =
        ScreenPieceAt(classified, 0, contentLength, hasNewline, false, &keptInRows);
    if (inBytes != inRows || (inBytes == PIECE_TIDIED && keptInBytes != keptInRows)) {
      Fail("the screen in rows and the screen of bytes differ", tried, written.c_str());
    }
    // A line that goes over in bulk is one the reference writes as read:
    // first in a run, and after an empty line, where one with a slash is
    // screened too.
    bool parserNext;
    std::string afterEmpty = "\n" + tried;
    ClassifiedText classifiedAfterEmpty(afterEmpty.data(), afterEmpty.size());
    classifiedAfterEmpty.Reach(0, afterEmpty.size());
    if (hasNewline &&
        (ProseLinesAt(classified, 0, tried.size(), &parserNext) != 0 ||
         ProseLinesAt(classifiedAfterEmpty, 0, afterEmpty.size(), &parserNext) > 1) &&
        LineThroughReference(tried) != tried) {
      Fail("a line taken in bulk is not written as read", tried, tried.c_str());
    }
  }
}

// What tickdec writes for a line it converted into `result` with `status`.
static std::string Written(const std::string &line, int status, const char *result) {
  return status == -1 ? line : std::string(result);
}

static void CheckSecondRun(const std::string &written) {
  char again[512];
  int status = ConvertLine(written.c_str(), again);
  if (Written(written, status, again) != written) {
    Fail("a second run changed the line", written, again);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string line(reinterpret_cast<const char *>(data),
                   strnlen(reinterpret_cast<const char *>(data), size));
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

  CheckSecondRun(Written(line, status, result));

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
  CheckQuotationAt(data, size);
  CheckScreen(line);
  return 0;
}
