// The CPUs that control groups allow, read from folders laid out as the
// kernel lays out /sys/fs/cgroup, for the groups /proc/self/cgroup lists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tickdec.h"

namespace {

// Each row describes a made-up control group tree and the CPU count expected from it. The test
// writes a row's files and group list into a fresh temporary folder, has QuotaCpus read them there
// instead of the system's own, and removes the folder before the next row.
struct QuotaCase {
  const char *name;
  std::string groups;                        // as /proc/self/cgroup
  std::map<std::string, std::string> files;  // under the root: contents
  // Quota divided by period, rounded down but at least 1: 250000/100000 gives 2, 50000/100000
  // gives 1. 0 means that no limit was found.
  int cpus;
};

const QuotaCase QuotaCases[] = {
    // clang-format off
    {"version 2, no limit", "0::/a\n",
     {{"cpu.max", "max 100000\n"}, {"a/cpu.max", "max 100000\n"}}, 0},
    {"version 2, the tightest on the way up", "0::/a/b\n",
     {{"cpu.max", "max 100000\n"},
      {"a/cpu.max", "300000 100000\n"},
      {"a/b/cpu.max", "max 100000\n"}},
     3},
    {"version 2, a share of a CPU rounds down to one", "0::/\n",
     {{"cpu.max", "50000 100000\n"}}, 1},
    {"version 2, two and a half CPUs", "0::/\n",
     {{"cpu.max", "250000 100000\n"}}, 2},
    {"version 1, the cpu controller among others", "5:cpu,cpuacct:/c\n1:memory:/m\n",
     {{"cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
      {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
      {"cpu,cpuacct/c/cpu.cfs_quota_us", "400000\n"},
      {"cpu,cpuacct/c/cpu.cfs_period_us", "100000\n"},
      {"memory/m/cpu.cfs_quota_us", "100000\n"},
      {"memory/m/cpu.cfs_period_us", "100000\n"}},
     4},
    {"version 1 without a quota", "3:cpu:/\n",
     {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
     0},
    {"both versions: the tighter", "3:cpu:/\n0::/\n",
     {{"cpu/cpu.cfs_quota_us", "600000\n"},
      {"cpu/cpu.cfs_period_us", "100000\n"},
      {"cpu.max", "200000 100000\n"}},
     2},
    {"folders that are not there", "0::/gone\n", {}, 0},
    // clang-format on
};

TEST(TickdecCpus, QuotaOfTheControlGroups) {
  for (const QuotaCase &test : QuotaCases) {
    SCOPED_TRACE(test.name);
    // mkdtemp overwrites the X's in place, so this must be a writable array, made anew for each
    // row.
    char pattern[] = "/tmp/tickdec-cpus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    for (const auto &[path, text] : test.files) {
      std::filesystem::path file = root + "/" + path;
      std::filesystem::create_directories(file.parent_path());
      // The unnamed stream closes at the end of the statement, so the text is on file before
      // QuotaCpus reads it.
      std::ofstream(file) << text;
    }
    std::ofstream(root + "/groups") << test.groups;
    // EXPECT, not ASSERT, so that a mismatch still reaches the removal below.
    EXPECT_EQ(QuotaCpus((root + "/groups").c_str(), root.c_str()), test.cpus);
    std::filesystem::remove_all(root);
  }
  // Here even the group list cannot be opened, unlike the last row, where only the folders are
  // absent.
  EXPECT_EQ(QuotaCpus("/nonexistent/cgroup", "/nonexistent"), 0);
}

}  // namespace
