// Closing the window and quitting: with unsaved edits the page saves first, and the window
// closes or the app quits only when that succeeded. Closing the window quits the app.
#include "core/alert.h"
#include "core/alert_texts.h"
#include "core/app_delegate.h"
#include "core/page_answers.h"
#include "core/page_scripts.h"

namespace kivo {

void AppDelegate::saveThen(std::function<void(bool)> done) {
  platform_.webView().callAsync(
      std::string(kSaveScript),
      [done = std::move(done)](const ScriptResult& result) { done(saveSucceeded(result)); });
}

void AppDelegate::closeRequested() {
  if (terminating_) return;
  if (!platform_.window().isEdited() || closingAfterSave_) {
    quitRequested();
    return;
  }
  saveThen(weakly([this](bool saved) {
    if (!saved) {
      alert(platform_, kSaveFailedClosing);
      return;
    }
    closingAfterSave_ = true;
    platform_.window().close();
  }));
}

void AppDelegate::quitRequested() {
  if (terminating_) return;
  if (!uiReady_ || !platform_.window().isEdited() || closingAfterSave_) {
    terminate();
    return;
  }
  saveThen(weakly([this](bool saved) {
    closingAfterSave_ = saved;
    if (saved) {
      terminate();
    } else {
      alert(platform_, kSaveFailedQuitting);
    }
  }));
}

void AppDelegate::terminate() {
  if (terminating_) return;
  terminating_ = true;
  if (uiReady_) {
    platform_.settings().setFrame(std::string(kWindowFrameKey), platform_.window().frame());
  }
  engine_.stop();
  updater_.installOnQuit();
  platform_.exit();
}

}  // namespace kivo
