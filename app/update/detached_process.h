// Starts "/bin/sh -c SCRIPT sh ARGS..." so that it outlives the app: in a session of its own,
// with no descriptor of the app's inherited and standard input and output on /dev/null. The app
// neither waits for it nor keeps a handle on it. Call from the main thread.
#pragma once

#include <string>
#include <vector>

#include "update/host.h"

namespace kivo {

class DetachedShell : public ProcessLauncher {
 public:
  bool runDetached(const std::string& script, const std::vector<std::string>& args) override;
};

}  // namespace kivo
