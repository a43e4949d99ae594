// Instrumentation for the window tests and the start-up benchmark, off unless KIVO_STATE_LOG
// names a file: the platform then appends one line per observable change of the app (window
// shown, title, edited mark, theme, alert, page loaded, message accepted from the page,
// navigation asked for, new window refused, the web view's place in the window as
// "x y width height"), each "<epoch ms>\t<event>\t<value>" with tab, line break and backslash
// in the value escaped. When KIVO_STATE_PROBE also holds a CSS selector, every loaded page is
// watched until an element matches it and the frame after is drawn, and that moment is noted as
// "painted" (the page's epoch ms as the value). Main thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kivo {

class StateLog {
 public:
  static std::unique_ptr<StateLog> fromEnvironment();
  ~StateLog();

  void note(std::string_view event, std::string_view value = {});
  // The script that waits for the probe's selector; empty without a probe.
  const std::string& probeScript() const { return probe_; }

 private:
  StateLog(std::FILE* file, std::string probe);

  std::FILE* file_;
  std::string probe_;
};

}  // namespace kivo
