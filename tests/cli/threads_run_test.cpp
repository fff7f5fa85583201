// The threads' conversion called within this process, where the program's
// streams are stood in for: the output is gathered here, and the input is
// read without a Ctrl+Z. A run keeps nothing for the next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tickdec.h"

// The program's streams, as the threads reach them.
namespace {
std::string Written;
}  // namespace

void ReportParseError(const char *) {}

void WriteAll(const char *text, size_t length) {
  Written.append(text, length);
}

void FailReading(int) {
  abort();
}

ssize_t ReadInput(int file, char *into, size_t room, bool *ended) {
  ssize_t got = read(file, into, room);
  if (got == 0)
    *ended = true;
  return got;
}

ssize_t ReadInputAt(int file, char *into, size_t room, off_t offset, bool *ended, bool *) {
  ssize_t got = pread(file, into, room, offset);
  if (got == 0)
    *ended = true;
  return got;
}

// Every other read is said to wait for the disk, so that the workers give
// up their slots for it.
ssize_t ReadInputAtOnce(int file, char *into, size_t room, off_t offset, bool *ended, bool *ctrlZ) {
  static std::atomic<unsigned> reads{0};
  if (reads++ % 2) {
    errno = EAGAIN;
    return -1;
  }
  return ReadInputAt(file, into, room, offset, ended, ctrlZ);
}

namespace {

// A run from a regular file, whose first `carried` bytes the caller has
// read already.
std::string ConvertFile(const std::string &path, size_t carried,
                        const RecordSettings *records = nullptr) {
  Written.clear();
  int file = open(path.c_str(), O_RDONLY);
  char head[64];
  EXPECT_EQ(read(file, head, carried), static_cast<ssize_t>(carried));
  EXPECT_TRUE(ConvertOnThreads(file, 4, 3000, head, carried, records, 1));
  close(file);
  return Written;
}

TEST(TickdecThreads, ConvertOnThreadsTwiceGivesTheSameOutput) {
  const std::string quote = "5/12/93  12,300  52 1/4  51 3/4  52\n";
  const std::string converted = "5/12/93  12,300        52.25       51.75       52.00\n";
  std::string input, expected, expectedRecords;
  for (int i = 0; i < 3000; ++i) {
    input += i % 7 ? quote : "Closing prices  \n";
    expected += i % 7 ? converted : "Closing prices\n";
    if (i % 7)
      expectedRecords += std::to_string(i + 1) + ",,5/12/93,1993-05-12,12300,52.25,51.75,52\n";
  }
  char path[] = "/tmp/tickdec-run-XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(file);
  // The single-thread loop hands over part of a line.
  const size_t carried = 20;
  std::string first = ConvertFile(path, carried);
  EXPECT_TRUE(first == expected) << "output differs";
  std::string second = ConvertFile(path, carried);
  EXPECT_TRUE(second == first) << "the second run differs";
  // Records, numbered across the blocks as the lines are.
  RecordSettings records;
  for (int run = 0; run < 2; ++run)
    EXPECT_TRUE(ConvertFile(path, carried, &records) == expectedRecords) << "records differ";
  unlink(path);
}

}  // namespace
