// Runs a program directly (no shell) with its standard output captured, bounded by a
// deadline and an output limit. The child gets its own process group, which is ended whole
// on the deadline (SIGTERM, then SIGKILL after a grace of 1 s), and a clean signal state (the
// engine blocks termination signals in every thread, and masks are inherited). Safe from any
// thread; each call is independent.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

struct runLimits {
  std::chrono::milliseconds deadline;
  size_t outputLimit;  // more standard output than this ends the run as a failure
};

// Runs `program` with `args` (argv[0] is the program itself), standard input and error on
// /dev/null. The collected standard output when the program exited with status 0; an error
// when it could not start, exited otherwise, was killed by a signal or on the deadline, or
// wrote more than the limit.
result<std::string> runCaptured(const std::string& program, const std::vector<std::string>& args,
                                const runLimits& limits);
