// The peak memory of tickdec on threads stays within the bound its manual
// gives, on input whose prices widen it most: at most about 3 MB and 1.4 MB
// a thread, under 16 MB on the default of at most 8 threads. Built only
// without sanitizers, whose shadow memory would swamp the figures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "process.h"

namespace {

// `megabytes` of `line` over and over, written a line at a time so that
// this process stays small: a child starts with its parent's pages.
void WriteRepeated(const std::string &path, const std::string &line, int megabytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (size_t written = 0; written < static_cast<size_t>(megabytes) << 20; written += line.size())
    file << line;
}

// Peak resident memory of tickdec, in units of 1024 bytes, on `threads` threads, `inputPath`
// in, its output thrown away; -1 when it did not end with status 0.
long PeakKilobytes(const std::string &inputPath, int threads) {
  pid_t child = fork();
  if (child == 0) {
    dup2(open(inputPath.c_str(), O_RDONLY), STDIN_FILENO);
    dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    std::string setting = "TICKDEC_THREADS=" + std::to_string(threads);
    char *const argv[] = {const_cast<char *>(TICKDEC_PATH), nullptr};
    char *const envp[] = {setting.data(), nullptr};
    execve(TICKDEC_PATH, argv, envp);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// Nine ticker lines and a heading widen a block to just under the room its
// output has, so that every output buffer fills without being written
// early; the shortest quotation widens its line threefold.
std::string TickerLines() {
  std::string lines;
  for (int i = 0; i < 9; ++i)
    lines += "5/12/93  12,300  52 1/4  51 3/4  52\n";
  return lines + "Acme Castings gained on the week\n";
}

// Tenths of megabytes of 1,000,000 bytes, in the units of 1024 bytes that
// ru_maxrss counts in.
long TenthsOfMegabytes(long tenths) {
  return tenths * 100000 / 1024;
}

TEST(TickdecMemory, PeakStaysWithinTheBoundOnInputThatWidens) {
  ScratchFolder folder;
  for (const std::string &line : {TickerLines(), std::string("1/1/1 1 1 1 1\n")}) {
    SCOPED_TRACE(line);
    const std::string path = folder.Path("input.txt");
    WriteRepeated(path, line, 24);
    const long defaultThreads = PeakKilobytes(path, 8);
    EXPECT_GT(defaultThreads, 0);
    EXPECT_LT(defaultThreads, TenthsOfMegabytes(160));
    const long mostThreads = PeakKilobytes(path, 64);
    EXPECT_GT(mostThreads, 0);
    EXPECT_LT(mostThreads, TenthsOfMegabytes(30 + 64 * 14));
  }
}

}  // namespace
