// The self-update as the app's core sees it (UpdatePort): the Updater with its real ports,
// libcurl for the network and /bin/sh for the install scripts. Made by the composition root
// after the platform and destroyed before it; `quit` asks the app to quit through its normal
// path. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "core/update_port.h"
#include "platform/platform.h"
#include "update/curl_http_client.h"
#include "update/desktop/platform_ports.h"
#include "update/detached_process.h"
#include "update/updater.h"

namespace kivo {

class UpdateService final : public UpdatePort {
 public:
  UpdateService(Platform& platform, std::function<void()> quit);

  void start(std::function<void()> changed) override;
  void check(bool userInitiated) override;
  void installAndRelaunch() override;
  void installOnQuit() override;
  bool enabled() const override;
  void setEnabled(bool on) override;
  std::string version() const override;
  std::string stateText() const override;

 private:
  // In this order, so the updater goes first and the HTTP thread is joined before the ports go.
  PlatformMainThread main_;
  PlatformUpdateAlerts alerts_;
  SettingsPreference preference_;
  DesktopAppControl control_;
  DetachedShell launcher_;
  CurlHttpClient http_;
  std::shared_ptr<Updater> updater_;
};

}  // namespace kivo
