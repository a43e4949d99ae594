/*
 * Turns platform events into a few shared paths. Launch arguments, open requests, dropped files
 * and panel choices end in load, which imports a font, shows an alert, moves the page within the
 * running engine or starts a new one. Whichever of openRequested and launched comes first builds
 * the window, and pendingOpen_ tells launched that an open request has already been made. Messages
 * from the page arrive as JSON and are dispatched by type; replies go back as scripts run in the
 * web view.
 */
#include "core/app_delegate.h"

#include <variant>

#include "core/alert.h"
#include "core/alert_texts.h"
#include "core/extensions.h"
#include "core/font_import.h"
#include "core/json_text.h"
#include "core/open_decision.h"
#include "core/open_panels.h"
#include "core/page_scripts.h"
#include "core/path_text.h"
#include "core/recent.h"
#include "core/script_message.h"
#include "core/window_theme.h"

namespace kivo {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the handler by the type of
// the message held. A message type that no handler accepts fails to compile.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

AppDelegate::AppDelegate(Platform& platform, UpdatePort& updater)
    : platform_(platform), updater_(updater), engine_(platform) {}

void AppDelegate::buildUserInterface() {
  if (uiReady_) return;
  // quitRequested and terminate read this flag too: until it is set, quitting neither checks for
  // edits nor stores a window frame.
  uiReady_ = true;
  makeWindow();
}

void AppDelegate::makeWindow() {
  Window& window = platform_.window();
  window.setTitle(std::string(kAppTitle));
  window.setMinSize(kWindowMinSize);
  window.setContentSize(kWindowSize);
  // terminate stores the frame under the same key. With none stored, the default size set above is
  // centred.
  if (const auto frame = platform_.settings().frame(std::string(kWindowFrameKey))) {
    window.setFrame(*frame);
  } else {
    window.centre();
  }
  // The page has reported no theme yet, so only the platform's preference is at hand. Doing this
  // before show gives the window its background from the start.
  applyWindowTheme(std::nullopt);
  window.show();
}

void AppDelegate::openRequested(const std::vector<std::string>& paths) {
  buildUserInterface();
  // Set even when paths is empty, so that launched then neither reopens the last path nor shows
  // the panel.
  pendingOpen_ = true;
  if (!paths.empty()) load(paths.front());
}

void AppDelegate::launched(const std::vector<std::string>& arguments) {
  buildUserInterface();
  // Comes before the return below, so the updater starts even when an open request came first.
  updater_.start([this] { sendVersion(); });
  if (pendingOpen_) return;

  Files& files = platform_.files();
  // Index 0 is by convention the program itself. With the arguments app, -x, gone.md, notes.md and
  // only notes.md on disk, the flag and the missing file are skipped and notes.md is loaded.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.starts_with('-')) continue;
    if (files.kind(argument) != FileKind::missing) {
      load(argument);
      return;
    }
  }
  const auto last = platform_.settings().text(std::string(kLastPathKey));
  // The remembered path may have been deleted since; the panel then appears instead of an alert.
  if (last && files.kind(*last) != FileKind::missing) {
    load(*last);
    return;
  }
  presentOpenPanel(true, true);
}

void AppDelegate::load(const std::string& path) {
  const std::string extension = lowerExtension(path);
  // Fonts are taken out first, so importing one leaves the running engine and its root as they
  // are.
  if (contains(kFontExtensions, extension)) {
    importFont(platform_, path);
    return;
  }
  switch (classifyOpen(extension, platform_.files().kind(path))) {
    case OpenKind::missing:
      alert(platform_, std::string(kNotFound) + path);
      return;
    case OpenKind::unsupported:
      // The text before ends in the dot and the extension carries none, so "xyz" is shown as
      // ".xyz".
      alert(platform_,
            std::string(kUnsupportedBefore) + extension + std::string(kUnsupportedAfter));
      return;
    case OpenKind::folder:
      engine_.start(path, true);
      return;
    case OpenKind::document:
      break;
  }
  const auto& root = engine_.rootPath();
  const auto& url = engine_.serverURL();
  // The URL is kept after its engine stops, so its presence alone does not show that anything
  // still answers there.
  if (root && url && engine_.running()) {
    if (const auto fragment = documentFragment(*root, path)) {
      // The base URL stays the same and only the fragment changes, so the engine keeps serving.
      // The path is noted here because launch, which otherwise does it, is bypassed.
      platform_.webView().load(*url + *fragment);
      noteRecent(platform_, path);
      return;
    }
  }
  // Also reached when the document lies outside the served root; the new engine's root is then the
  // document's parent folder.
  engine_.start(path, false);
}

void AppDelegate::presentOpenPanel(bool files, bool folders) {
  platform_.workspace().presentOpenPanel(
      readingPanel(files, folders, platform_.window().isVisible()),
      weakly([this](const std::vector<std::string>& chosen) {
        if (!chosen.empty()) load(chosen.front());
      }));
}

void AppDelegate::applyWindowTheme(const std::optional<std::string>& theme) {
  const bool dark = themeIsDark(theme, platform_.prefersDark());
  const Rgb background = dark ? kDarkBackground : kLightBackground;
  platform_.window().setTheme(dark, background);
  platform_.webView().setBackground(background);
}

void AppDelegate::sendTrafficLights() {
  // The desktop's window manager draws the title bar and its buttons outside the page, so no
  // part of the page lies under them.
  platform_.webView().evaluate(trafficLightsScript(0, 0));
}

void AppDelegate::sendVersion() {
  const auto version = jsonString(updater_.version());
  const auto state = jsonString(updater_.stateText());
  // Both strings arrive already quoted, so they are joined in as they are: version 1.2, enabled,
  // state idle gives {"version":"1.2","auto":true,"state":"idle"}. If either could not be encoded,
  // the page gets an empty object rather than broken JSON.
  const std::string report = version && state
                                 ? "{\"version\":" + *version +
                                       ",\"auto\":" + (updater_.enabled() ? "true" : "false") +
                                       ",\"state\":" + *state + "}"
                                 : "{}";
  platform_.webView().evaluate(setVersionScript(report));
}

void AppDelegate::scriptMessage(const std::string& json) {
  const auto parsed = parseScriptMessage(json);
  if (!parsed) return;
  std::visit(Overloaded{
                 [&](const message::Theme& m) { applyWindowTheme(m.theme); },
                 [&](const message::OpenExternal& m) { openInDefaultApp(m.path); },
                 [&](const message::Dirty& m) { platform_.window().setEdited(m.dirty); },
                 [&](const message::ChooseFolder&) { presentOpenPanel(false, true); },
                 [&](const message::ChooseFile&) { presentOpenPanel(true, false); },
                 [&](const message::Reveal& m) { reveal(m.path); },
                 [&](const message::Version&) { sendVersion(); },
                 [&](const message::CheckUpdate&) { updater_.check(true); },
                 [&](const message::AutoUpdate& m) {
                   // The report follows the change, so the page shows the setting the updater
                   // really has, not the one it asked for.
                   updater_.setEnabled(m.on);
                   sendVersion();
                 },
                 [&](const message::InstallUpdate&) { updater_.installAndRelaunch(); },
             },
             *parsed);
}

void AppDelegate::pageLoaded() { sendTrafficLights(); }

void AppDelegate::pageTitleChanged(const std::string& title) {
  platform_.window().setTitle(title.empty() ? std::string(kAppTitle) : title);
}

void AppDelegate::windowResized() { sendTrafficLights(); }

void AppDelegate::fullScreenChanged(bool entered) {
  platform_.webView().evaluate(fullScreenScript(entered));
}

void AppDelegate::filesDropped(const std::vector<std::string>& paths) {
  if (!paths.empty()) load(paths.front());
}

// The engine is a separate process and is left running; only the page is loaded again.
void AppDelegate::webProcessCrashed() { platform_.webView().reload(); }

void AppDelegate::processExited(ProcessHandle process) { engine_.processExited(process); }

}  // namespace kivo
