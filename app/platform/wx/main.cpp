// The Kivo app on wxWidgets: the composition root. It keeps the command line as the process got
// it (before GTK takes its own options out), brings up the toolkit, then the platform and the
// core, and tells the core it has launched once the event loop runs.
#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_delegate.h"
#include "core/menu_bar.h"
#include "platform/wx/reader_web_view.h"
#include "platform/wx/wx_platform.h"
#include "update/desktop/update_service.h"

namespace kivo {
namespace {

std::vector<std::string> commandLine;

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
    CallAfter([this] { delegate_->launched(commandLine); });
    return true;
  }

  int OnExit() override {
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
  return wxEntry(argc, argv);
}
