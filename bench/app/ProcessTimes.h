// The CPU time of processes as /proc tells it, for the benchmarks that count
// what the viewer costs: its own process and every process below it (the web
// engine's helpers and the map page's renderer under them), in seconds of user
// and system time.
//
//   const double c0 = TreeCpuSeconds(viewer);
//   ...
//   const double cpu = TreeCpuSeconds(viewer) - c0;
//
// A process of the tree that ends meanwhile still counts: the time of ended
// children that a process has waited for is added to that process's.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

struct ProcessTimes {
  pid_t parent = 0;
  // Its own threads'.
  double cpuSeconds = 0;
  // Its ended children's that it has waited for.
  double childrenSeconds = 0;
};

// Every process readable now, by its id (empty when /proc cannot be read).
inline std::map<pid_t, ProcessTimes> ReadProcessTimes() {
  std::map<pid_t, ProcessTimes> procs;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* proc = opendir("/proc");
  if (!proc) return procs;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state, skip;
    pid_t ppid = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp .. cmajflt
    unsigned long long utime = 0, stime = 0, cutime = 0, cstime = 0;
    fields >> utime >> stime >> cutime >> cstime;
    procs[std::atoi(e->d_name)] = {ppid, static_cast<double>(utime + stime) / ticks,
                                   static_cast<double>(cutime + cstime) / ticks};
  }
  closedir(proc);
  return procs;
}

// CPU seconds of one process's own threads (0 when it is gone).
inline double OwnCpuSeconds(pid_t pid) {
  const std::map<pid_t, ProcessTimes> procs = ReadProcessTimes();
  auto it = procs.find(pid);
  return it == procs.end() ? 0 : it->second.cpuSeconds;
}

// CPU seconds of a process and of every process below it, children and their
// children to any depth, with their ended children's.
inline double TreeCpuSeconds(pid_t root) {
  const std::map<pid_t, ProcessTimes> procs = ReadProcessTimes();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, times] : procs)
      if (tree.count(times.parent) && tree.insert(pid).second) grew = true;
  }
  double seconds = 0;
  for (pid_t pid : tree)
    if (auto it = procs.find(pid); it != procs.end()) seconds += it->second.cpuSeconds + it->second.childrenSeconds;
  return seconds;
}
