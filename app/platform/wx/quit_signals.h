// SIGTERM, SIGINT and SIGHUP (how a Linux session ends its apps) as quit requests on the main
// loop. GLib's unix signal sources do no work in the handler itself: it only wakes the loop,
// and `quit` runs there. Main thread only.
#pragma once

#include <functional>

namespace kivo {

class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  static int onSignal(void* self);

  std::function<void()> quit_;
  unsigned sources_[3] = {};
};

}  // namespace kivo
