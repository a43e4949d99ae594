// The attack on check-then-open confinement, for tests: a thread that keeps exchanging two
// names of the tree (renameat2 with RENAME_EXCHANGE), typically a real folder and a symbolic
// link to a folder outside, so that any name-based open may land on either at any moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tavlen {

namespace harness {

class swapper {
 public:
  // Starts exchanging the entries at the absolute paths `a` and `b`.
  swapper(std::string a, std::string b);
  // Stops, and leaves both names as they were at the start.
  ~swapper();
  swapper(const swapper&) = delete;
  swapper& operator=(const swapper&) = delete;

  uint64_t swaps() const { return swaps_.load(); }

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> swaps_{0};
  std::thread thread_;
};

}  // namespace harness

}  // namespace tavlen
