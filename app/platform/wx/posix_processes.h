// Child processes for the core: posix_spawn with a clean signal state, standard output to the
// null device and standard error to a file, and each exit learned through a pidfd watched by
// the main loop, so processExited arrives on the main thread. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/platform.h"

namespace kivo {

class PosixProcesses final : public Processes {
 public:
  // `exited` is called on the main thread once per started process, after it has been reaped.
  explicit PosixProcesses(std::function<void(ProcessHandle)> exited);
  ~PosixProcesses() override;

  ProcessStart start(const ProcessSpec& spec) override;
  bool isRunning(ProcessHandle process) override;
  void terminate(ProcessHandle process) override;

 private:
  struct Child;
  // The main loop's call when a child's pidfd becomes readable (the child has ended).
  static int onExitReadable(void* child);
  void reap(Child& child);
  void finish(ProcessHandle handle);

  std::function<void(ProcessHandle)> exited_;
  std::map<ProcessHandle, std::unique_ptr<Child>> children_;
  ProcessHandle next_ = 1;
};

}  // namespace kivo
