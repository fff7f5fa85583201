#include "engine_test_support.h"

#include <cstdlib>
#include <cstring>

std::vector<std::string> ReportedMessages;
std::vector<std::string> StorageSeenOutside;
bool ReportStopsConversion = false;
StackAllocatorLog StackLog;

std::string DescribeStorage() {
  return "InputPos " + std::to_string(Engine.InputPos) + ", PendingBlanks " + std::to_string(Engine.PendingBlanks) +
         ", ConvertStatus " + std::to_string(ConvertStatus) + ", OutputLine [" +
         std::string(Engine.OutputLine, strnlen(Engine.OutputLine, LINE_CAPACITY)) + "]";
}

std::string DescribeLineCounters() {
  return "InputPos " + std::to_string(Engine.InputPos) + ", InputLength " + std::to_string(Engine.InputLength) +
         ", OutputLength " + std::to_string(Engine.OutputLength) + ", PendingBlanks " +
         std::to_string(Engine.PendingBlanks) + ", ConvertStatus " + std::to_string(ConvertStatus) +
         ", LineGivenUp " + std::to_string(Engine.LineGivenUp);
}

void ReportParseError(const char *message) {
  ReportedMessages.push_back(message);
  StorageSeenOutside.push_back(std::string("report: ") + DescribeStorage());
  if (ReportStopsConversion) {
    ConvertStatus = -2;
  }
}

void *CountingStackAllocator(void *block, size_t bytes) {
  StorageSeenOutside.push_back("allocation of " + std::to_string(bytes) + ": " + DescribeStorage());
  if (bytes == 0) {
    ++StackLog.frees;
    --StackLog.liveBlocks;
    free(block);
    return nullptr;
  }
  StackLog.requestedSizes.push_back(bytes);
  if (block == nullptr) {
    ++StackLog.firstAllocations;
    if (StackLog.firstAllocations == StackLog.failFirstAllocationNumber) {
      return nullptr;
    }
    ++StackLog.liveBlocks;
    return malloc(bytes);
  }
  ++StackLog.growths;
  if (StackLog.failGrowth) {
    return nullptr;
  }
  return realloc(block, bytes);
}

Conversion Convert(const std::string &line) {
  char result[LINE_CAPACITY];
  memset(result, RESULT_SENTINEL, sizeof result);
  int status = ConvertLine(line.c_str(), result);
  if (memchr(result, '\0', sizeof result) == nullptr) {
    return {status, std::string(result, sizeof result)};
  }
  return {status, std::string(result)};
}

std::string UntouchedResult() {
  return std::string(LINE_CAPACITY, RESULT_SENTINEL);
}

void EngineTest::SetUp() {
  ReportedMessages.clear();
  StorageSeenOutside.clear();
  ReportStopsConversion = false;
  StackLog = StackAllocatorLog();
  SetParserStackAllocator(CountingStackAllocator);
}

void EngineTest::TearDown() {
  EXPECT_EQ(StackLog.liveBlocks, 0) << "the parser's stacks were not freed";
  SetParserStackAllocator(nullptr);
}

// ConvertLine through the reference: the line ends at its first NUL.
static int ConvertByTables(const std::string &piece, char *result) {
  std::string line(piece.c_str());
  size_t resultLength;
  return ConvertLineByTables(line.data(), line.size(), result, &resultLength);
}

// What tickdec writes for a piece through the reference. A piece without a
// newline converts only as the input's last line, shorter than a whole
// piece, seen with a newline; a converted quotation loses that newline.
std::string ThroughReference(const std::string &piece) {
  char result[512];
  if (piece.back() != '\n') {
    if (piece.size() >= 511) return piece;
    if (ConvertByTables(piece + "\n", result) != 1) return piece;
    std::string converted = result;
    converted.pop_back();
    return converted;
  }
  if (ConvertByTables(piece, result) >= 0) return result;
  return piece;
}

// What it writes through the screen; false when the screen leaves the piece
// to the parser.
bool ThroughScreen(const std::string &piece, std::string *written,
                   PieceOutput *verdict) {
  size_t kept = 0;
  bool newline = piece.back() == '\n';
  bool nul = piece.find('\0') != std::string::npos;
  *verdict =
      ScreenPiece(piece.data(), piece.size() - newline, newline, nul, &kept);
  switch (*verdict) {
    case PIECE_NEEDS_PARSER: return false;
    case PIECE_WRITTEN_AS_READ: *written = piece; break;
    case PIECE_TIDIED: *written = piece.substr(0, kept) + "\n"; break;
  }
  return true;
}
