/*
 * Drives an update through its states: check asks the feed, handleFeed compares builds, download
 * fetches and stages, and finishDownload records the staged bundle and asks about restarting. Work
 * on the HTTP thread uses copied values and posts its result to the main thread, where state_,
 * staged_ and userWaiting_ change. Installing is left to a detached script that gets this
 * process's id; once one has been launched, scheduled_ keeps installOnQuit from launching another.
 */
#include "update/updater.h"

#include <system_error>

#include "update/install_scripts.h"
#include "update/install_target.h"
#include "update/package_address.h"
#include "update/private_folder.h"
#include "update/texts.h"
#include "update/version_rule.h"

namespace kivo {
namespace {

std::string str(std::string_view text) { return std::string(text); }

// Asks urls[index] and, when it gives no usable manifest and the updater still exists, the
// next one; `done` gets the outcome of the whole list.
void fetchFrom(std::weak_ptr<Updater> weak, HttpClient& http, HttpGet request,
               std::vector<std::string> urls, std::size_t index,
               std::function<void(std::optional<Manifest>)> done) {
  // Also reached at once for an empty list, so a bundle without feed addresses ends in a failed
  // check.
  if (index >= urls.size()) {
    done(std::nullopt);
    return;
  }
  request.url = urls[index];
  // fetch consumes the request, so a copy keeps the headers and limits for the next address.
  HttpGet next = request;
  http.fetch(std::move(request), [weak, &http, next = std::move(next), urls = std::move(urls),
                                  index, done = std::move(done)](HttpAnswer answer) mutable {
    if (answer.transferred && answer.status == 200) {
      if (auto manifest = decodeManifest(answer.body)) {
        done(std::move(manifest));
        return;
      }
    }
    // Once the updater is gone, http may be gone as well; the chain stops here and done is never
    // called.
    if (weak.expired()) return;
    fetchFrom(weak, http, std::move(next), std::move(urls), index + 1, std::move(done));
  });
}

}  // namespace

std::shared_ptr<Updater> Updater::create(UpdaterPorts ports, RunningApp app, Stager stager) {
  // The constructor is private, which rules out make_shared. Shared ownership must exist before
  // start or check, because both take weak_from_this.
  return std::shared_ptr<Updater>(new Updater(ports, std::move(app), std::move(stager)));
}

Updater::Updater(UpdaterPorts ports, RunningApp app, Stager stager)
    : ports_(ports), app_(std::move(app)), stager_(std::move(stager)) {}

void Updater::setState(UpdateState state) {
  // The new state is stored before the callback runs, so a listener that reads state() sees it.
  state_ = std::move(state);
  if (onChange_) onChange_();
}

void Updater::start() {
  schedule();
  std::weak_ptr<Updater> weak = weak_from_this();
  ports_.main.postAfter(kFirstCheckDelay, [weak] {
    // The preference is read when the delay ends, so switching updates off within those seconds
    // cancels the first check.
    if (auto self = weak.lock(); self && self->enabled()) self->check(false);
  });
}

void Updater::schedule() {
  // The old timer goes first, so repeated calls never leave two running and a disabled updater
  // keeps none.
  timer_.reset();
  if (!enabled()) return;
  std::weak_ptr<Updater> weak = weak_from_this();
  timer_ = ports_.main.repeat(kCheckInterval, [weak] {
    if (auto self = weak.lock()) self->check(false);
  });
}

void Updater::check(bool userInitiated) {
  if (std::holds_alternative<Checking>(state_) || std::holds_alternative<Downloading>(state_)) {
    // A user's request joins the work in progress: it can turn alerts on, and a later automatic
    // check cannot turn them off again.
    userWaiting_ = userWaiting_ || userInitiated;
    return;
  }
  if (std::holds_alternative<Ready>(state_)) {
    if (userInitiated) promptRestart();
    return;
  }
  userWaiting_ = userInitiated;
  setState(Checking{});
  std::weak_ptr<Updater> weak = weak_from_this();
  // The HTTP thread needs the main-thread port without touching the updater, so the reference is
  // captured by itself.
  MainThread& main = ports_.main;
  fetchFeed(feedURLs(), [weak, &main](std::optional<Manifest> manifest) {
    main.post([weak, manifest = std::move(manifest)] {
      // userWaiting_ is read on delivery, not when the check began, so a click made during an
      // automatic check still gets its alert.
      if (auto self = weak.lock()) self->handleFeed(manifest, self->userWaiting_);
    });
  });
}

HttpGet Updater::feedRequest() const {
  HttpGet request;
  // For version 1.4.2 and build 142 this is "User-Agent: Kivo/1.4.2 (142)".
  request.headers.push_back("User-Agent: Kivo/" + currentVersion() + " (" +
                            std::to_string(currentBuild()) + ")");
  request.maxBytes = kMaxFeedBytes;
  request.timeout = kFeedTimeout;
  request.caFile = app_.info.string("KivoUpdateCAFile").value_or("");
  return request;
}

void Updater::fetchFeed(std::vector<std::string> urls,
                        std::function<void(std::optional<Manifest>)> done) {
  fetchFrom(weak_from_this(), ports_.http, feedRequest(), std::move(urls), 0, std::move(done));
}

void Updater::handleFeed(const std::optional<Manifest>& manifest, bool userInitiated) {
  if (!manifest) {
    setState(Failed{str(texts::kCheckFailed)});
    if (userInitiated) ports_.alerts.inform(str(texts::kCheckFailed), str(texts::kCheckFailedInfo));
    return;
  }
  if (manifest->minSystem && !ports_.app.systemAtLeast(minSystemVersion(*manifest->minSystem))) {
    setState(Idle{});
    if (userInitiated) {
      ports_.alerts.inform(
          str(texts::kNewVersionPrefix) + manifest->version,
          str(texts::kNeedsSystemPrefix) + *manifest->minSystem + str(texts::kNeedsSystemSuffix));
    }
    return;
  }
  // Strictly less: with build 142 running, a feed at 142 counts as up to date and 143 starts a
  // download.
  if (currentBuild() < manifest->build) {
    download(*manifest, userInitiated);
    return;
  }
  setState(Idle{});
  if (userInitiated) {
    ports_.alerts.inform(str(texts::kUpToDate),
                         "Kivo " + currentVersion() + "(" + std::to_string(currentBuild()) + ")");
  }
}

void Updater::download(const Manifest& manifest, bool userInitiated) {
  if (!usablePackageAddress(manifest.url)) {
    fail(texts::kBadAddress, userInitiated);
    return;
  }
  userWaiting_ = userInitiated;
  // The state is set before the transfer starts, so a check arriving meanwhile joins this download
  // and cannot start a second one.
  setState(Downloading{});
  auto folder = privateUpdateFolder(app_.tempDir);
  if (!folder) {
    fail(texts::kWriteFailed, userInitiated);
    return;
  }
  StagingContext context{app_.info.string("KivoUpdatePublicKey").value_or(""),
                         app_.info.string("CFBundleIdentifier"),
                         *folder,
                         {}};
  // The partial download sits beside the staging folders, not inside one, because staging deletes
  // its folder before filling it.
  auto file = *folder / ("download-" + std::to_string(manifest.build) + ".zip");
  HttpGet request;
  request.url = manifest.url;
  request.maxBytes = kMaxPackageBytes;
  request.stall = kDownloadStall;
  request.caFile = app_.info.string("KivoUpdateCAFile").value_or("");

  std::weak_ptr<Updater> weak = weak_from_this();
  MainThread& main = ports_.main;
  // The callback runs on the HTTP thread, so the stager, manifest, context and path are copied
  // into it; the updater itself is locked only after posting back.
  ports_.http.download(std::move(request), file,
                       [weak, &main, stager = stager_, manifest, context, file](HttpAnswer answer) {
                         if (weak.expired()) return;
                         StageResult result = UpdateError{str(texts::kDownloadFailed)};
                         // A transfer can complete with an error page as its body, so the status
                         // must be 200 as well.
                         if (answer.transferred && answer.status == 200) {
                           result = stager(file, manifest, context);
                         } else {
                           // The stager is not called on this path, so the partial file is deleted
                           // here.
                           std::error_code ec;
                           std::filesystem::remove(file, ec);
                         }
                         main.post([weak, manifest, result = std::move(result)] {
                           if (auto self = weak.lock()) self->finishDownload(manifest, result);
                         });
                       });
}

void Updater::finishDownload(const Manifest& manifest, const StageResult& result) {
  if (const auto* error = std::get_if<UpdateError>(&result)) {
    // userWaiting_ is used instead of the value given to download, so a user who asked during the
    // transfer also sees the failure.
    fail(error->message, userWaiting_);
    return;
  }
  const auto& app = std::get<std::filesystem::path>(result);
  // staged_ must be filled before promptRestart, which returns at once without it.
  staged_ = StagedUpdate{manifest, app};
  setState(Ready{manifest, app});
  promptRestart();
}

void Updater::fail(std::string_view message, bool userInitiated) {
  setState(Failed{str(message)});
  if (userInitiated) ports_.alerts.inform(str(texts::kUpdateFailed), str(message));
}

void Updater::promptRestart() {
  if (!staged_) return;
  std::string informative = str(texts::kRestartSentence);
  if (staged_->manifest.notes && !staged_->manifest.notes->empty()) {
    informative = *staged_->manifest.notes + "\n\n" + informative;
  }
  int choice =
      ports_.alerts.ask("Kivo " + staged_->manifest.version + str(texts::kDownloadedSuffix),
                        informative, {str(texts::kRestartNow), str(texts::kLater)});
  // The answer is the index into the button list, so 0 means restart. If the script cannot be
  // launched the app keeps running, and staged_ remains for another try.
  if (choice == 0 && replaceApp(true)) ports_.app.terminate();
}

void Updater::installAndRelaunch() {
  if (replaceApp(true)) ports_.app.terminate();
}

void Updater::installOnQuit() {
  // Quitting after a restart request comes here with the script already launched; a second one
  // would work on the same bundle.
  if (scheduled_) return;
  if (staged_) {
    replaceApp(false);
  } else {
    renameLegacyBundle();
  }
}

bool Updater::replaceApp(bool relaunch) {
  if (!staged_) return false;
  // The arguments are built while staged_ still holds the bundle path. Their order is the script's
  // interface: process id, running bundle, staged bundle, target, relaunch flag.
  std::vector<std::string> args{std::to_string(app_.pid), app_.bundle.string(),
                                staged_->app.string(), installTarget(staged_->app).string(),
                                relaunch ? "1" : "0"};
  if (!ports_.processes.runDetached(installScript(), args)) return false;
  // Cleared only after a successful launch, so a failed one can be repeated on request or on
  // quitting.
  staged_.reset();
  scheduled_ = true;
  return true;
}

std::filesystem::path Updater::installTarget(const std::filesystem::path& newBundle) const {
  // The qualification is needed because the member's name hides the free function.
  return kivo::installTarget(app_.bundle, app_.info.string("CFBundleName").value_or(""), newBundle);
}

void Updater::renameLegacyBundle() {
  if (!isLegacyAppName(app_.bundle.filename().string())) return;
  std::string name = app_.info.string("CFBundleName").value_or("");
  if (name.empty()) return;
  auto dst = app_.bundle.parent_path() / (name + ".app");
  std::error_code ec;
  // symlink_status also sees a dangling link, so the rename goes ahead only when nothing at all
  // has the new name.
  if (std::filesystem::symlink_status(dst, ec).type() != std::filesystem::file_type::not_found) {
    return;
  }
  if (ports_.processes.runDetached(
          renameScript(), {std::to_string(app_.pid), app_.bundle.string(), dst.string()})) {
    scheduled_ = true;
  }
}

// A preference that was never set counts as on.
bool Updater::enabled() const { return ports_.preference.autoUpdate().value_or(true); }

void Updater::setEnabled(bool on) {
  // The preference is stored first because schedule reads it back through enabled.
  ports_.preference.setAutoUpdate(on);
  schedule();
}

std::string Updater::currentVersion() const {
  return app_.info.string("CFBundleShortVersionString").value_or("?");
}

std::int64_t Updater::currentBuild() const {
  return leadingBuild(app_.info.string("CFBundleVersion").value_or(""));
}

std::vector<std::string> Updater::feedURLs() const {
  std::vector<std::string> urls;
  auto it = app_.info.lists.find("KivoFeedURLs");
  if (it == app_.info.lists.end()) return urls;
  for (const auto& url : it->second) {
    // Blank entries are dropped and the order is kept, since fetchFrom tries the addresses in that
    // order.
    if (!url.empty()) urls.push_back(url);
  }
  return urls;
}

std::string Updater::versionText() const {
  // Both parts are the raw property list strings, so a build that is not a plain number is shown
  // unchanged.
  return app_.info.string("CFBundleShortVersionString").value_or("?") + " (" +
         app_.info.string("CFBundleVersion").value_or("?") + ")";
}

}  // namespace kivo
