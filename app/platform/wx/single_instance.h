// One running Kivo per user, as a desktop hands the documents it opens to an app that already
// runs. The first launch holds a lock in the user's private runtime folder ($XDG_RUNTIME_DIR)
// and listens on a socket beside it; a later launch hands that instance the paths of its command
// line and ends. Only processes of the same user are heard. Without a private runtime folder, or
// when the running instance does not answer, a launch runs on its own. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivo {

class SingleInstance {
 public:
  // Whether the app takes a later launch now (it does not while it quits).
  using Accepting = std::function<bool()>;
  // A later launch's paths, none when it had nothing to open; called once the launch has been
  // told, so a dialog shown meanwhile keeps no one waiting.
  using Opened = std::function<void(const std::vector<std::string>& paths)>;

  // For this launch, `arguments` being its command line with the program first: the channel
  // when this is the first instance, null when the launch runs on its own. `handedOver` is true
  // when the running instance took the launch, and this process ends.
  static std::unique_ptr<SingleInstance> claim(const std::vector<std::string>& arguments,
                                               bool& handedOver);

  // Stops listening and gives up the lock.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hears later launches on the main loop from now on; until then they wait.
  void listen(Accepting accepting, Opened opened);

 private:
  struct Caller;
  struct Sources;  // the main loop's callbacks
  SingleInstance(int lock, int listener, std::string socketPath);
  void detach(Caller* caller);
  void finish(Caller* caller, bool taken);

  int lock_;
  int listener_;
  std::string socketPath_;
  unsigned source_ = 0;
  Accepting accepting_;
  Opened opened_;
  std::vector<std::unique_ptr<Caller>> callers_;
};

}  // namespace kivo
