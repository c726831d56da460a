// The partials' owners in tests: a made-up identity in the place of this
// machine's while a ThisMachineIs lives (no test depends on the machine it runs
// on), and a process id that no process runs under.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "recordlist/FileOps.h"

// Two machine-ids, made up.
inline const std::string MachineIdA = "0123456789abcdef0123456789abcdef";
inline const std::string MachineIdB = "fedcba9876543210fedcba9876543210";

class ThisMachineIs {
 public:
  explicit ThisMachineIs(MachineIdentity machine) { fileops::UseMachineIdentity(std::move(machine)); }
  ~ThisMachineIs() { fileops::UseMachineIdentity(std::nullopt); }
  ThisMachineIs(const ThisMachineIs&) = delete;
  ThisMachineIs& operator=(const ThisMachineIs&) = delete;
};

// A process id under which no process runs (that of a child that ended).
inline pid_t DeadProcess() {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  int status;
  waitpid(dead, &status, 0);
  return dead;
}
