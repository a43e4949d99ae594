// A stand-in for the Kivo app in the end-to-end update tests, installed as a bundle's
// Contents/MacOS/Kivo. "check ANSWER THEN" runs the real Updater (libcurl, staging, the detached
// install script) for this bundle: one user-initiated check, ANSWER ("now" or "later") to the
// restart question, then THEN: "install" as the page's installUpdate does, or "quit"; it ends as
// the app's quit path does, with installOnQuit. It prints every state and alert on standard
// output. Started without arguments, as the install script relaunches it, it appends "old" to
// the file $KIVO_TEST_MARKER names.
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "update/curl_http_client.h"
#include "update/detached_process.h"
#include "update/running_app.h"
#include "update/updater.h"

namespace kivo {
namespace {

// A main loop of its own. The driver never starts the schedule, so delays and timers are not
// needed: a delayed task runs in turn and a timer never fires.
class QueueMain final : public MainThread {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_one();
  }
  void postAfter(std::chrono::milliseconds, std::function<void()> task) override {
    post(std::move(task));
  }
  std::unique_ptr<RepeatingTimer> repeat(std::chrono::seconds, std::function<void()>) override {
    return std::make_unique<RepeatingTimer>();
  }
  void runOne() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !tasks_.empty(); });
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

class PrintedAlerts final : public UpdateAlerts {
 public:
  explicit PrintedAlerts(int answer) : answer_(answer) {}
  void inform(const std::string& message, const std::string& informative) override {
    std::cout << "alert:" << message << "|" << informative << std::endl;
  }
  int ask(const std::string& message, const std::string& informative,
          const std::vector<std::string>&) override {
    std::cout << "ask:" << message << "|" << informative << std::endl;
    return answer_;
  }

 private:
  int answer_;
};

class NoPreference final : public UpdatePreference {
 public:
  std::optional<bool> autoUpdate() override { return std::nullopt; }
  void setAutoUpdate(bool) override {}
};

class PrintedControl final : public AppControl {
 public:
  bool systemAtLeast(const SystemVersion&) override { return true; }
  void terminate() override { std::cout << "terminate" << std::endl; }
};

bool busy(const UpdateState& state) {
  return std::holds_alternative<Checking>(state) || std::holds_alternative<Downloading>(state);
}

int drive(const std::string& answer, const std::string& then) {
  QueueMain main;
  PrintedAlerts alerts(answer == "now" ? 0 : 1);
  NoPreference preference;
  PrintedControl control;
  DetachedShell launcher;
  CurlHttpClient http;
  const char* tmp = std::getenv("TMPDIR");
  auto updater =
      Updater::create({main, alerts, preference, control, http, launcher},
                      runningAppFrom(std::filesystem::read_symlink("/proc/self/exe").parent_path(),
                                     ::getpid(), tmp && *tmp ? tmp : "/tmp"));
  updater->setOnChange([&] { std::cout << "state:" << stateText(updater->state()) << std::endl; });
  updater->check(true);
  while (busy(updater->state())) main.runOne();
  if (then == "install") updater->installAndRelaunch();
  updater->installOnQuit();
  return 0;
}

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "check") return kivo::drive(argv[2], argv[3]);
  if (const char* marker = std::getenv("KIVO_TEST_MARKER"))
    std::ofstream(marker, std::ios::app) << "old\n";
  return 0;
}
