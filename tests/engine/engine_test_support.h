// What the engine's tests share: a recording ReportParseError, a counting
// stack allocator that can be told to fail, and a fixture that resets both.
#pragma once

#include "piece_outcome.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every message ReportParseError received since the last reset.
extern std::vector<std::string> ReportedMessages;
// The line converter's storage as one text, to tell two engines apart by.
std::string DescribeStorage();
// The storage's counters and flags, without the two line buffers: what a
// conversion leaves for the next whether or not it filled them.
std::string DescribeLineCounters();
// DescribeStorage at each report and at each call of the counting
// allocator, in order: what code outside the engine could see.
extern std::vector<std::string> StorageSeenOutside;
// When true, ReportParseError stores -2 for every message, as the editor's
// does for "out of memory".
extern bool ReportStopsConversion;

// Counts the parser's stack blocks and fails the allocations it is told to.
struct StackAllocatorLog {
  int firstAllocations = 0;
  int growths = 0;
  int frees = 0;
  int liveBlocks = 0;
  int failFirstAllocationNumber = 0;  // 1-based; 0 never fails
  bool failGrowth = false;
  std::vector<size_t> requestedSizes;
};
extern StackAllocatorLog StackLog;
void *CountingStackAllocator(void *block, size_t bytes);

struct Conversion {
  int status;
  std::string text;
};

// A line and what it converts to.
struct LineCase {
  std::string input;
  std::string expected;
};

// Converts `line` through ConvertLine into a result buffer that starts
// filled with a sentinel, so a result left untouched can be seen.
Conversion Convert(const std::string &line);
const char RESULT_SENTINEL = '#';
std::string UntouchedResult();

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
