// The app's spine: what it opens at launch, how an opened path becomes an in-page navigation or
// a new engine, the window's title, theme and notices to the page, the page's messages, the web
// view's navigation policy, saving before closing and quitting, and the menu commands. It
// answers the platform's events; everything runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine_supervisor.h"
#include "core/navigation_policy.h"
#include "core/update_port.h"
#include "platform/platform.h"

namespace kivo {

inline constexpr Size kWindowSize{1180, 820};
inline constexpr Size kWindowMinSize{640, 480};
inline constexpr std::string_view kWindowFrameKey = "tavlen-main";
inline constexpr std::string_view kAppTitle = "Kivo";
inline constexpr PrintMargins kPrintMargins{36, 36, 40, 40};

class AppDelegate : public PlatformEvents {
 public:
  AppDelegate(Platform& platform, UpdatePort& updater);

  void launched(const std::vector<std::string>& arguments) override;
  void openRequested(const std::vector<std::string>& paths) override;
  void scriptMessage(const std::string& json) override;
  void pageLoaded() override;
  void pageTitleChanged(const std::string& title) override;
  void windowResized() override;
  void fullScreenChanged(bool entered) override;
  void filesDropped(const std::vector<std::string>& paths) override;
  void webProcessCrashed() override;
  void processExited(ProcessHandle process) override;
  // Saves first when the window is marked edited; closing the window quits the app.
  void closeRequested() override;
  // Saves first when the window is marked edited; the app keeps running when that fails.
  void quitRequested() override;
  NavigationDecision navigationRequested(const NavigationRequest& request) override;
  NavigationDecision navigationResponded(const std::string& url, bool mainFrame) override;
  void newWindowRequested(const NavigationRequest& request) override;
  void pageLoadFailed(const LoadFailure& failure) override;
  void fileInputRequested(const FileInputRequest& request, PanelReply reply) override;
  void dispatch(Command command) override;
  std::vector<MenuItem> recentMenuOpening() override;
  void recentChosen(const std::string& path) override;

  // Opens a path: a font is imported, a document below the served root is shown in the page,
  // anything else readable starts an engine for it.
  void load(const std::string& path);
  // The open panel: documents, folders, or both.
  void presentOpenPanel(bool files, bool folders);
  void applyWindowTheme(const std::optional<std::string>& theme);
  void sendTrafficLights();
  // Saves through the page, awaiting its promise, and tells `done` whether that succeeded.
  void saveThen(std::function<void(bool)> done);
  void sendVersion();
  // A URL leaving the app: a raw link's document to its default application, a web, mail or
  // telephone link to the desktop, anything else nowhere.
  void openExternally(const std::string& url);
  // Page paths relative to the served root; nothing happens for one that leaves it.
  void reveal(const std::string& relative);
  void openInDefaultApp(const std::string& relative);
  // Shows the page's current document in the file manager, or the root when it shows none.
  void revealInFinder();
  // Asks the page to close a tab; when it closes none, the window closes.
  void cmdCloseTab();
  void cmdImportFont();
  void printDocument();
  // The last work before the process ends: keep the window frame, stop the engine, let the
  // updater install, end the event loop.
  void terminate();

  // Whether the app is on its way out: quitting, or closing after a save.
  bool ending() const { return terminating_ || closingAfterSave_; }

  EngineSupervisor& engine() { return engine_; }

 private:
  // A followed link whose frame the platform could not name, waiting for its response.
  struct DeferredLink {
    std::string url;
    bool userGesture = false;
  };

  void buildUserInterface();
  void makeWindow();
  NavigationDecision carryOut(NavigationOutcome outcome, const std::string& url, bool userGesture);
  // Wraps a completion the platform runs later: once this delegate is gone it does nothing.
  template <class Completion>
  auto weakly(Completion completion) {
    return [alive = std::weak_ptr<int>(alive_),
            completion = std::move(completion)](const auto&... arguments) {
      if (alive.lock()) completion(arguments...);
    };
  }

  Platform& platform_;
  UpdatePort& updater_;
  EngineSupervisor engine_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
  bool uiReady_ = false;
  bool pendingOpen_ = false;
  bool closingAfterSave_ = false;
  bool terminating_ = false;
  std::optional<DeferredLink> deferredLink_;
};

}  // namespace kivo
