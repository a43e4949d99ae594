// Owns the engine process: starts it for a path, polls its URL file and loads the page, restarts
// it after an unexpected exit (three times, the fourth is reported), and stops it. Main thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace kivo {

inline constexpr std::chrono::milliseconds kPollInterval{50};
inline constexpr int kPollLimit = 200;  // the start is given up on the tick after this many
inline constexpr int kRestartLimit = 3;
inline constexpr std::chrono::milliseconds kStopGrace{1500};
inline constexpr std::chrono::microseconds kStopStep{20000};
inline constexpr std::size_t kUrlFileLimit = 4096;

class EngineSupervisor {
 public:
  explicit EngineSupervisor(Platform& platform);
  ~EngineSupervisor();
  EngineSupervisor(const EngineSupervisor&) = delete;
  EngineSupervisor& operator=(const EngineSupervisor&) = delete;

  // A start the user caused: stops the running engine and begins counting restarts afresh.
  void start(const std::string& path, bool isDirectory);
  // Asks the engine to terminate and waits up to kStopGrace for it; never kills.
  void stop();
  // Every process exit the platform reports; only the current engine's is acted on.
  void processExited(ProcessHandle process);

  // Whether an engine has been started and still runs.
  bool running();
  // The folder the running engine serves, as the path text was given.
  const std::optional<std::string>& rootPath() const { return rootPath_; }
  // The base URL last read from a URL file; kept across stops and starts.
  const std::optional<std::string>& serverURL() const { return serverURL_; }

 private:
  void launch(const std::string& path, bool isDirectory);
  void pollTick(int& ticks, const std::string& urlFile);
  void cancelPoll();

  Platform& platform_;
  ProcessHandle server_ = 0;
  std::string serverPath_;  // the path the current engine was started for
  std::optional<std::string> serverURL_;
  std::optional<std::string> rootPath_;
  std::optional<TimerId> pollTimer_;
  int restartAttempts_ = 0;
};

}  // namespace kivo
