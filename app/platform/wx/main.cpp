// The Kivo app on wxWidgets: the composition root. It keeps the command line as the process got
// it (before GTK takes its own options out), hands it to a Kivo that already runs or else
// brings up the toolkit, then the platform and the core, and tells the core it has launched
// once the event loop runs.
#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_delegate.h"
#include "core/menu_bar.h"
#include "platform/wx/reader_web_view.h"
#include "platform/wx/single_instance.h"
#include "platform/wx/wx_platform.h"
#include "update/desktop/update_service.h"

namespace kivo {
namespace {

std::vector<std::string> commandLine;
// Held by the first Kivo of the user; null for one that runs on its own.
std::unique_ptr<SingleInstance> instance;

class KivoApp final : public wxApp {
 public:
  // wxApp's own OnInit would parse the command line and refuse options it does not know.
  bool OnInit() override {
    SetAppName("Kivo");
    SetAppDisplayName("Kivo");
    ReaderWebView::enableSandbox();
    platform_ = std::make_unique<WxPlatform>();
    // The updater quits through the same path as the Quit command, after the current event.
    updater_ = std::make_unique<UpdateService>(*platform_, [this] {
      CallAfter([this] {
        if (delegate_) delegate_->quitRequested();
      });
    });
    delegate_ = std::make_unique<AppDelegate>(*platform_, *updater_);
    platform_->setEvents(delegate_.get());
    platform_->installMenus(menuBar());
    // A later launch is a request to open its documents here, and brings the window forward.
    if (instance) {
      instance->listen([this] { return delegate_ && !delegate_->ending(); },
                       [this](const std::vector<std::string>& paths) {
                         delegate_->openRequested(paths);
                         platform_->window().show();
                       });
    }
    CallAfter([this] { delegate_->launched(commandLine); });
    return true;
  }

  int OnExit() override {
    instance.reset();
    platform_->setEvents(nullptr);
    delegate_.reset();
    updater_.reset();
    platform_.reset();
    return wxApp::OnExit();
  }

 private:
  std::unique_ptr<WxPlatform> platform_;
  std::unique_ptr<UpdatePort> updater_;
  std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace
}  // namespace kivo

wxIMPLEMENT_APP_NO_MAIN(kivo::KivoApp);

int main(int argc, char** argv) {
  kivo::commandLine.assign(argv, argv + argc);
  bool handedOver = false;
  kivo::instance = kivo::SingleInstance::claim(kivo::commandLine, handedOver);
  if (handedOver) return 0;
  return wxEntry(argc, argv);
}
