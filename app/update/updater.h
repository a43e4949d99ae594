// The Updater: the one object that keeps the app up to date from the signed update feed. It
// checks the feed on a schedule and on request, decides from the build number whether a release
// is newer, downloads, verifies and stages it, reports its state to the page through `onChange`,
// asks to restart, and starts the detached script that installs the staged bundle after the app
// has quit. Every member is called on the main thread; network transfers and staging run on the
// HTTP client's thread and come back through MainThread::post. Callbacks hold the updater weakly,
// so it must be owned by a shared_ptr (see create); the ports must outlive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/bundle_info.h"
#include "update/host.h"
#include "update/http_client.h"
#include "update/manifest.h"
#include "update/staging.h"
#include "update/update_state.h"

namespace kivo {

struct UpdaterPorts {
  MainThread& main;
  UpdateAlerts& alerts;
  UpdatePreference& preference;
  AppControl& app;
  HttpClient& http;
  ProcessLauncher& processes;
};

// The running app as the updater sees it.
struct RunningApp {
  std::filesystem::path bundle;   // the running bundle, e.g. .../Kivo.app
  BundleInfo info;                // its Info.plist, with the build's update settings
  long pid = 0;                   // this process
  std::filesystem::path tempDir;  // the user's temporary directory
};

// Stages a downloaded package file (on the HTTP client's thread); stageDownload in the app.
using Stager = std::function<StageResult(const std::filesystem::path& download, const Manifest&,
                                         const StagingContext&)>;

struct StagedUpdate {
  Manifest manifest;
  std::filesystem::path app;
};

inline constexpr std::chrono::seconds kFirstCheckDelay{10};
inline constexpr std::chrono::seconds kCheckInterval{6 * 60 * 60};
inline constexpr std::chrono::seconds kFeedTimeout{15};
inline constexpr std::uint64_t kMaxFeedBytes = 1 << 20;  // a manifest is a few hundred bytes
inline constexpr std::chrono::seconds kDownloadStall{60};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  static std::shared_ptr<Updater> create(UpdaterPorts ports, RunningApp app,
                                         Stager stager = stageDownload);

  // Arms the schedule and the first automatic check 10 s later.
  void start();
  // Re-arms the 6-hour timer, or stops it when automatic checks are off.
  void schedule();
  // Starts a check; ignored while one is checking or downloading (a user's check then gets the
  // running check's alerts), and in `ready` a user's check shows the restart question instead.
  void check(bool userInitiated);
  // Asks the feed locations in order; `done` gets the first usable manifest or none, on the
  // HTTP client's thread.
  void fetchFeed(std::vector<std::string> urls, std::function<void(std::optional<Manifest>)> done);
  void handleFeed(const std::optional<Manifest>& manifest, bool userInitiated);
  void download(const Manifest& manifest, bool userInitiated);
  void fail(std::string_view message, bool userInitiated);

  // The restart question for the staged update, if any.
  void promptRestart();
  // The page's "installUpdate": installs with relaunch and quits, when something is staged.
  void installAndRelaunch();
  // During termination: installs a staged update without relaunch, or renames a bundle that
  // carries a former name; at most one script per process.
  void installOnQuit();
  bool replaceApp(bool relaunch);
  std::filesystem::path installTarget(const std::filesystem::path& newBundle) const;
  void renameLegacyBundle();

  bool enabled() const;
  void setEnabled(bool on);
  std::string currentVersion() const;
  std::int64_t currentBuild() const;
  std::vector<std::string> feedURLs() const;

  // The version as the page shows it: "1.4.2 (142)", with "?" for a missing part.
  std::string versionText() const;

  const UpdateState& state() const { return state_; }
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  const std::optional<StagedUpdate>& staged() const { return staged_; }
  bool scheduled() const { return scheduled_; }

 private:
  Updater(UpdaterPorts ports, RunningApp app, Stager stager);
  void setState(UpdateState state);
  void finishDownload(const Manifest& manifest, const StageResult& result);
  HttpGet feedRequest() const;

  UpdaterPorts ports_;
  RunningApp app_;
  Stager stager_;
  UpdateState state_ = Idle{};
  std::function<void()> onChange_;
  std::unique_ptr<RepeatingTimer> timer_;
  std::optional<StagedUpdate> staged_;
  bool scheduled_ = false;
  bool userWaiting_ = false;  // whether the running check or download shows its alerts
};

}  // namespace kivo
