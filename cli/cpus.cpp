// How many CPUs tickdec may use: those its affinity mask allows, within
// the CPU time its control groups allow. More threads than that only take
// turns on the same CPUs.
#include "tickdec.h"

#include <sched.h>

#include <cstdio>
#include <string>

namespace {

// The first line of a file, without its newline; empty when it cannot be
// read.
std::string FirstLine(const std::string &path) {
  FILE *file = fopen(path.c_str(), "r");
  if (!file)
    return "";
  char line[256];
  std::string text = fgets(line, sizeof line, file) ? line : "";
  fclose(file);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// CPUs that `quota` microseconds in every `period` allow, rounded down, at
// least one; 0 when there is no limit.
int CpusOfQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0)
    return 0;
  long long cpus = quota / period;
  return cpus < 1 ? 1 : cpus > 1 << 20 ? 1 << 20 : static_cast<int>(cpus);
}

// The limit one control group folder sets: cpu.max ("max 100000" or
// "QUOTA PERIOD") under version 2, cpu.cfs_quota_us (-1: none) and
// cpu.cfs_period_us under version 1.
int FolderLimit(const std::string &folder, bool version2) {
  long long quota = 0, period = 0;
  if (version2) {
    if (sscanf(FirstLine(folder + "/cpu.max").c_str(), "%lld %lld", &quota, &period) != 2)
      return 0;
  } else if (sscanf(FirstLine(folder + "/cpu.cfs_quota_us").c_str(), "%lld", &quota) != 1 ||
             sscanf(FirstLine(folder + "/cpu.cfs_period_us").c_str(), "%lld", &period) != 1) {
    return 0;
  }
  return CpusOfQuota(quota, period);
}

// The tightest of two limits, 0 standing for none.
int Tighter(int a, int b) {
  return a == 0 ? b : b == 0 || a < b ? a : b;
}

// The tightest limit from `folder` up to `mount`, where the groups a
// process is in nest.
int LimitUpTo(const std::string &mount, std::string folder, bool version2) {
  int limit = 0;
  for (;;) {
    limit = Tighter(limit, FolderLimit(folder, version2));
    if (folder.size() <= mount.size())
      return limit;
    folder.erase(folder.rfind('/'));
  }
}

}  // namespace

int QuotaCpus(const char *groupsFile, const char *groupsRoot) {
  FILE *file = fopen(groupsFile, "r");
  if (!file)
    return 0;
  int limit = 0;
  char line[4096];
  // Lines "ID:CONTROLLERS:PATH": "0::PATH" is version 2; version 1 mounts
  // each list of controllers that holds "cpu" in a folder of that name.
  while (fgets(line, sizeof line, file)) {
    std::string entry = line;
    if (!entry.empty() && entry.back() == '\n')
      entry.pop_back();
    size_t first = entry.find(':');
    size_t second = entry.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
      continue;
    std::string controllers = entry.substr(first + 1, second - first - 1);
    std::string path = entry.substr(second + 1);
    if (path == "/")
      path.clear();
    if (controllers.empty()) {
      std::string mount = groupsRoot;
      limit = Tighter(limit, LimitUpTo(mount, mount + path, true));
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      std::string mount = std::string(groupsRoot) + "/" + controllers;
      limit = Tighter(limit, LimitUpTo(mount, mount + path, false));
    }
  }
  fclose(file);
  return limit;
}

int UsableCpus() {
  int cpus = 1;
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0)
    cpus = CPU_COUNT(&usable);
  return Tighter(cpus, QuotaCpus("/proc/self/cgroup", "/sys/fs/cgroup"));
}
