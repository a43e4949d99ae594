// Runs a helper program in a process group of its own and collects its standard output and
// error, bounded by a deadline, an output limit and this program's termination signals: in
// each of those cases the whole group is killed, so no grandchild keeps working. Main thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/result.h"

// Routes SIGTERM, SIGINT and SIGHUP into a flag the runner watches; SIGPIPE is ignored so a
// closed output pipe is an error, not a death. Call once at start.
void installTerminationHandlers();
bool terminationRequested();

struct processOutput {
  int exitStatus = -1;  // 0..255, or 128 + signal
  std::string out;
  std::string err;      // the first kErrKeepBytes bytes only
};

inline constexpr size_t kErrKeepBytes = 64 * 1024;

// Starts argv[0] (a full path) with `env`, standard input from /dev/null.
result<processOutput> runGrouped(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env,
                                 std::chrono::steady_clock::time_point deadline,
                                 size_t outLimit);
