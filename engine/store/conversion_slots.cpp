/*
 * Counts free converter slots under one mutex and hands a released slot straight to the
 * longest-waiting request, so the free count rises only when nobody queues. A conversionSlot
 * acquires when built and releases when destroyed, through one process-wide pool sized on first
 * use.
 */
#include "store/conversion_slots.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace tavlen {

namespace {

// A request waiting for a slot; it is handed one directly by the converter that ends.
struct waiter {
  std::condition_variable wake;
  bool granted = false;
};

class slotPool {
 public:
  slotPool() : free_(conversionSlotCount()) {}

  bool acquire(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mu_);
    if (free_ > 0 && queue_.empty()) {
      --free_;
      return true;
    }
    waiter self;
    auto at = queue_.insert(queue_.end(), &self);
    if (self.wake.wait_until(lock, until, [&] { return self.granted; })) return true;
    // No grant came, so the entry is still queued; it must go before `self` leaves the stack.
    queue_.erase(at);
    return false;
  }

  void release() {
    std::lock_guard lock(mu_);
    if (queue_.empty()) {
      ++free_;
      return;
    }
    waiter* next = queue_.front();
    queue_.pop_front();
    next->granted = true;
    // Notified under the lock: otherwise the waiter could return and destroy this condition
    // variable first.
    next->wake.notify_one();
  }

 private:
  std::mutex mu_;
  size_t free_;
  std::list<waiter*> queue_;  // in the order the requests came
};

slotPool& pool() {
  static slotPool p;
  return p;
}

}  // namespace

size_t conversionSlotCount() {
#ifdef __linux__
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
#endif
  // hardware_concurrency() may return 0.
  return std::max(1u, std::thread::hardware_concurrency());
}

conversionSlot::conversionSlot(std::chrono::steady_clock::time_point until)
    : held_(pool().acquire(until)) {}

conversionSlot::~conversionSlot() {
  if (held_) pool().release();
}

}  // namespace tavlen
