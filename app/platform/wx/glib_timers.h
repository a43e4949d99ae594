// Timers for the core on the main loop (GLib timeout sources, which wx's GTK loop runs).
// Main thread only.
#pragma once

#include <map>
#include <memory>

#include "platform/platform.h"

namespace kivo {

class GlibTimers final : public Timers {
 public:
  ~GlibTimers() override;
  TimerId start(std::chrono::milliseconds interval, bool repeating,
                std::function<void()> tick) override;
  void cancel(TimerId timer) override;

 private:
  struct Entry;
  static int fire(void* data);

  std::map<TimerId, std::shared_ptr<Entry>> entries_;
  TimerId next_ = 1;
};

}  // namespace kivo
