/*
 * Builds the ports, creates the updater over them and forwards each call to it, keeping no update
 * state here.
 */
#include "update/desktop/update_service.h"

#include "update/running_app.h"

namespace kivo {

// Members are initialised in declaration order, so launcher_ and http_, though not listed, already
// exist when updater_ is created from them.
UpdateService::UpdateService(Platform& platform, std::function<void()> quit)
    : main_(platform.timers()),
      alerts_(platform.alerts()),
      preference_(platform.settings()),
      control_(std::move(quit)),
      updater_(Updater::create({main_, alerts_, preference_, control_, http_, launcher_},
                               runningAppFrom(platform.executableDirectory(), platform.processId(),
                                              platform.temporaryDirectory()))) {}

void UpdateService::start(std::function<void()> changed) {
  // The callback is set before starting, so that it is in place for changes during the start.
  updater_->setOnChange(std::move(changed));
  updater_->start();
}

void UpdateService::check(bool userInitiated) { updater_->check(userInitiated); }

void UpdateService::installAndRelaunch() { updater_->installAndRelaunch(); }

void UpdateService::installOnQuit() { updater_->installOnQuit(); }

bool UpdateService::enabled() const { return updater_->enabled(); }

void UpdateService::setEnabled(bool on) { updater_->setEnabled(on); }

std::string UpdateService::version() const { return updater_->versionText(); }

// The qualifier is needed because this member's name hides the free function.
std::string UpdateService::stateText() const { return kivo::stateText(updater_->state()); }

}  // namespace kivo
