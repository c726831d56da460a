// The processes of the system as /proc lists them: each one's parent and the CPU
// time it has used (user + system), in seconds. For the benchmarks that count
// the CPU time of the web engine's or the viewer's processes.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

struct ProcessTimes {
  pid_t parent = 0;
  double cpuSeconds = 0;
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
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    procs[std::atoi(e->d_name)] = {ppid, static_cast<double>(utime + stime) / ticks};
  }
  closedir(proc);
  return procs;
}
