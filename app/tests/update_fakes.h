// Fakes of the updater's ports: a main thread whose tasks and timers run when the test says, an
// HTTP client that answers from a table, recorded alerts, a stored preference and launches.
#pragma once

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/host.h"
#include "update/http_client.h"

namespace kivo::test {

// Nothing runs by itself: drain() runs posted tasks, runLater() runs delayed ones, and a timer
// fires when the test calls `tick`.
class FakeMain : public MainThread {
 public:
  // Its destructor is what lowers liveTimers, so a test can tell whether the owner let its timer
  // go. It refers back to the FakeMain, which must outlive it.
  struct Timer : RepeatingTimer {
    explicit Timer(FakeMain& main) : main(main) {}
    ~Timer() override { --main.liveTimers; }
    FakeMain& main;
  };

  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
    // The delay is recorded for the test to check; runLater() runs the task whatever its delay.
    delays.push_back(delay);
    later.push_back(std::move(task));
  }
  std::unique_ptr<RepeatingTimer> repeat(std::chrono::seconds interval,
                                         std::function<void()> tick) override {
    intervals.push_back(interval);
    // A second repeat() replaces this callback, and destroying the timer leaves it in place, so
    // liveTimers rather than `tick` tells whether a timer is running.
    this->tick = std::move(tick);
    ++liveTimers;
    return std::make_unique<Timer>(*this);
  }
  // Runs posted tasks, also those they post, until none is left.
  void drain() {
    while (!tasks.empty()) {
      // The task leaves the queue before it runs, so a task that posts more or calls drain()
      // itself finds just the work still waiting.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  void runLater() {
    // The list is moved aside because a task may call postAfter(), which would otherwise grow the
    // vector being iterated. Tasks added that way wait for the next runLater().
    auto pending = std::move(later);
    later.clear();
    for (auto& task : pending) task();
    drain();
  }

  std::deque<std::function<void()>> tasks;
  std::vector<std::function<void()>> later;
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::chrono::seconds> intervals;
  std::function<void()> tick;
  int liveTimers = 0;
};

struct Alert {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;  // empty for an alert with the one default button
  bool operator==(const Alert&) const = default;
};

class FakeAlerts : public UpdateAlerts {
 public:
  void inform(const std::string& message, const std::string& informative) override {
    shown.push_back({message, informative, {}});
  }
  int ask(const std::string& message, const std::string& informative,
          const std::vector<std::string>& buttons) override {
    shown.push_back({message, informative, buttons});
    return answer;
  }
  std::vector<Alert> shown;
  int answer = 1;  // "稍后"
};

class FakePreference : public UpdatePreference {
 public:
  // Empty until something is stored, which keeps "no choice yet" apart from a stored false.
  std::optional<bool> autoUpdate() override { return stored; }
  void setAutoUpdate(bool on) override { stored = on; }
  std::optional<bool> stored;
};

class FakeApp : public AppControl {
 public:
  bool systemAtLeast(const SystemVersion& version) override {
    asked.push_back(version);
    // Compares major, then minor, then patch; an equal version counts as reached. With the default
    // 13.6.0, asking for 13.7.0 gives false because 6 < 7, while 12.9.9 and 13.6.0 give true.
    return !(system.major < version.major ||
             (system.major == version.major &&
              (system.minor < version.minor ||
               (system.minor == version.minor && system.patch < version.patch))));
  }
  void terminate() override { ++terminations; }
  SystemVersion system{13, 6, 0};
  std::vector<SystemVersion> asked;
  int terminations = 0;
};

// Answers each address from `answers` (a missing address is a transport failure); completions
// run at once, on the calling thread, unless `hold` keeps them until release().
class FakeHttp : public HttpClient {
 public:
  struct Reply {
    long status = 200;
    std::string body;
  };
  void fetch(HttpGet request, std::function<void(HttpAnswer)> done) override {
    requests.push_back(request);
    // The lambda owns its copy of the address, since a held completion runs after `request` is
    // gone. The answer is looked up when it runs, so a test can still change `answers` before
    // release().
    complete(request.url,
             [this, url = request.url, done = std::move(done)] { done(answerFor(url)); });
  }
  void download(HttpGet request, std::filesystem::path file,
                std::function<void(HttpAnswer)> done) override {
    requests.push_back(request);
    complete(request.url, [this, url = request.url, file, done = std::move(done)] {
      HttpAnswer answer = answerFor(url);
      // Any address in the table writes its body, whatever its status; a transport failure leaves
      // the file untouched. The file is complete before `done` runs because the temporary stream
      // closes at the end of this statement.
      if (answer.transferred) std::ofstream(file, std::ios::binary) << answer.body;
      done(answer);
    });
  }
  void release() {
    // `hold` stays set, so a request made by one of these completions lands in the emptied `held`
    // and waits for another release().
    auto pending = std::move(held);
    held.clear();
    for (auto& run : pending) run();
  }

  std::map<std::string, Reply> answers;
  std::vector<HttpGet> requests;
  bool hold = false;

 private:
  void complete(const std::string&, std::function<void()> run) {
    if (hold) {
      held.push_back(std::move(run));
    } else {
      run();
    }
  }
  HttpAnswer answerFor(const std::string& url) {
    HttpAnswer answer;
    auto it = answers.find(url);
    if (it == answers.end()) {
      answer.error = "unreachable";
      return answer;
    }
    answer.transferred = true;
    answer.status = it->second.status;
    answer.body = it->second.body;
    return answer;
  }
  std::vector<std::function<void()>> held;
};

class FakeLauncher : public ProcessLauncher {
 public:
  struct Launch {
    std::string script;
    std::vector<std::string> args;
  };
  bool runDetached(const std::string& script, const std::vector<std::string>& args) override {
    // Recorded even when `starts` is false, so a test can check what a failed launch tried to run.
    launches.push_back({script, args});
    return starts;
  }
  std::vector<Launch> launches;
  bool starts = true;
};

}  // namespace kivo::test
