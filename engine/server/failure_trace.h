// Stack traces for the gate's failure guard. While a `failureTrace` is alive on a thread,
// every exception thrown on that thread records the stack at its throw site, so the guard
// can log where a handler failed rather than where the failure was caught.
#pragma once

#include <string>

namespace tavlen {

class failureTrace {
 public:
  failureTrace();
  ~failureTrace();
  failureTrace(const failureTrace&) = delete;
  failureTrace& operator=(const failureTrace&) = delete;

  // The stack of the most recent throw inside this scope, one frame per line.
  std::string stack() const;
};

}  // namespace tavlen
