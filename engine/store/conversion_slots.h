// The bound on converters running at once: one per processor the engine may run on, so that many
// office documents opened together queue for the converter instead of starting a process each.
// Waiters are served in the order they came, each no longer than its own deadline. Safe from any
// thread.
#pragma once

#include <chrono>
#include <cstddef>

namespace tavlen {

// How many converters may run at once.
size_t conversionSlotCount();

// One converter's turn, held for the life of the object.
class conversionSlot {
 public:
  // Waits for a free slot until `until`; held() says whether one was taken.
  explicit conversionSlot(std::chrono::steady_clock::time_point until);
  ~conversionSlot();
  conversionSlot(const conversionSlot&) = delete;
  conversionSlot& operator=(const conversionSlot&) = delete;

  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace tavlen
