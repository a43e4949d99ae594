// The web view that fills the main window: wxWebView on WebKitGTK, with the native settings wx
// has no call for (the page-only message channel, awaited scripts, every navigation decided by
// the listener, no new windows, file drops, load failures without WebKit's error page, no pinch
// zoom, a sandboxed web process). Reports what it sees through Listener. Main thread only.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/wx/web_navigation.h"

class wxWindow;
class wxWebView;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

namespace kivo {

class PinchGuard;
class StateLog;
class WeakScriptHandler;
class WebDrops;

class ReaderWebView final : public WebView {
 public:
  struct Listener {
    std::function<void(const std::string& json)> message;  // from the page's top frame
    std::function<void()> loaded;
    std::function<void(const std::string& title)> titleChanged;
    std::function<void()> crashed;
    std::function<void(const std::vector<std::string>& paths)> dropped;
    // A load of the main frame failed; the view keeps what it showed.
    std::function<void(const LoadFailure&)> loadFailed;
    WebNavigation::Listener navigation;
  };

  // Turns the web-process sandbox on: before the first web view exists, once per process.
  static void enableSandbox();

  ReaderWebView(wxWindow* parent, Listener listener, StateLog* log);
  ~ReaderWebView() override;

  wxWindow* widget() const;
  // Stops every report to the listener (the app is going away).
  void detach();

  void load(const std::string& url) override;
  void reload() override;
  void evaluate(const std::string& script) override;
  void evaluate(const std::string& script, ScriptReply reply) override;
  void callAsync(const std::string& body, ScriptReply reply) override;
  void setBackground(Rgb colour) override;
  void edit(EditCommand command) override;
  void print(const PrintMargins& margins) override;

 private:
  static void onLoadChanged(WebKitWebView* view, int event, void* self);
  static int onLoadFailed(WebKitWebView* view, int event, const char* uri, void* error, void* self);
  static void onTitle(WebKitWebView* view, void* spec, void* self);
  static void onTerminated(WebKitWebView* view, int reason, void* self);
  static void onAllocated(WebKitWebView* view, void* allocation, void* self);
  bool isPage(const std::string& uri) const;

  wxWebView* web_;
  WebKitWebView* view_;
  Listener listener_;
  StateLog* log_;
  GCancellable* cancel_;
  std::string page_;       // the address of the last load, the page the channel accepts
  std::string committed_;  // the address of the page last committed to the view
  bool failed_ = false;
  std::string place_;  // the view's place in the window as last noted in the state log
  unsigned placeNote_ = 0;
  std::unique_ptr<WeakScriptHandler> handler_;
  std::unique_ptr<WebDrops> drops_;
  std::unique_ptr<WebNavigation> navigation_;
  std::unique_ptr<PinchGuard> pinch_;
};

}  // namespace kivo
