/*
 * Records in global state what the engine does during a test and lets the test make it fail.
 * Convert drives ConvertLine, and while that runs the engine's reports and stack requests arrive
 * in the two hooks, which log a snapshot of the storage and then answer. SetUp clears the logs and
 * switches, so a test sets its switches afterwards.
 */
#include "engine_test_support.h"

#include <cstdlib>
#include <cstring>

std::vector<std::string> ReportedMessages;
std::vector<std::string> StorageSeenOutside;
bool ReportStopsConversion = false;
StackAllocatorLog StackLog;

// strnlen bounds the read, since OutputLine may hold no terminator.
std::string DescribeStorage() {
  return "InputPos " + std::to_string(Engine.InputPos) + ", PendingBlanks " +
         std::to_string(Engine.PendingBlanks) + ", ConvertStatus " + std::to_string(ConvertStatus) +
         ", OutputLine [" +
         std::string(Engine.OutputLine, strnlen(Engine.OutputLine, LINE_CAPACITY)) + "]";
}

std::string DescribeLineCounters() {
  return "InputPos " + std::to_string(Engine.InputPos) + ", InputLength " +
         std::to_string(Engine.InputLength) + ", OutputLength " +
         std::to_string(Engine.OutputLength) + ", PendingBlanks " +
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
  // Logged before the size is looked at, so a free shows up too, as an allocation of 0.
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
    // Counted before the comparison, so 1 fails the very first request and 0 never matches. A
    // refused block does not enter liveBlocks.
    if (StackLog.firstAllocations == StackLog.failFirstAllocationNumber) {
      return nullptr;
    }
    ++StackLog.liveBlocks;
    return malloc(bytes);
  }
  ++StackLog.growths;
  if (StackLog.failGrowth) {
    // The old block stays allocated and counted, so the parser still has to free it.
    return nullptr;
  }
  return realloc(block, bytes);
}

Conversion Convert(const std::string &line) {
  char result[LINE_CAPACITY];
  memset(result, RESULT_SENTINEL, sizeof result);
  int status = ConvertLine(line.c_str(), result);
  // An untouched buffer has no terminator; it is returned whole, which equals UntouchedResult().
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
