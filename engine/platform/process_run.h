// Runs a program directly (no shell) in a process group of its own with its standard output
// (and, when asked, the start of its standard error) captured, bounded by a deadline, an output
// limit and an optional stop signal from the caller. The child starts with a clean signal state
// (the engine blocks termination signals in every thread, and masks are inherited); when the run
// is cut off its whole group is ended, so no helper it started keeps working. Used by the
// engine's converter call and by the converter for LibreOffice. Safe from any thread; each call
// is independent.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavlen {

struct runRequest {
  std::vector<std::string> argv;  // argv[0] is the program, by its full path
  // The child's environment; null passes this process's own.
  const std::vector<std::string>* env = nullptr;
  std::chrono::steady_clock::time_point until;
  size_t outputLimit = 0;  // more standard output than this cuts the run off
  size_t errorKeep = 0;    // bytes of standard error kept; 0 sends it to /dev/null
  // A descriptor that becomes readable when the caller wants the run cut off (a termination
  // signal it received); -1 for none.
  int stopFd = -1;
  // How long a child still running when the run is cut off may take to end after SIGTERM before
  // its group is killed; zero kills at once.
  std::chrono::milliseconds stopGrace{0};
  // Linux: the signal the program gets should this process end before the run does; SIGTERM
  // suits a program that ends its own helpers and removes its working files on it.
  int parentDeathSignal = SIGKILL;
  // Linux: a Landlock ruleset the program is confined to from its start (with no new
  // privileges, for it and everything it runs); -1 for none. A confinement the kernel refuses
  // is a start failure.
  int confinement = -1;
};

struct runOutput {
  int exitStatus = 0;  // the exit status, or 0 when a signal ended the program
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;  // the first errorKeep bytes
};

// The program's outcome once it ended by itself (whatever its status); an error when it could
// not start, or was cut off by the deadline or the output limit (`tooLarge`) or the stop
// descriptor.
result<runOutput> runProgram(const runRequest& req);

struct runLimits {
  std::chrono::milliseconds deadline;
  size_t outputLimit;  // more standard output than this ends the run as a failure
};

// Runs `program` with `args` (argv[0] is the program itself), standard input and error on
// /dev/null; a run cut off gets SIGTERM and a grace of 1 s before its group is killed, and the
// program gets SIGTERM too should this process end meanwhile. The collected standard output
// when the program exited with status 0; otherwise an error whose code tells the program's own
// outcome from an interruption: `badInput` when it exited with another status, `tooLarge` when
// it ran past the deadline or wrote more than the limit, `io` when it could not start or a
// signal of someone else's ended it.
result<std::string> runCaptured(const std::string& program, const std::vector<std::string>& args,
                                const runLimits& limits);

}  // namespace tavlen
