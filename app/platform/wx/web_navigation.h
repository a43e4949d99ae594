// The web view's navigation, new-window and file-input requests, taken from WebKitGTK's own
// signals in place of wx's (wx's events name neither the kind of a navigation nor its frame,
// and its "create" handler aborts the process). Every navigation is asked of `requested`; the
// frame is unknown at that stage here, so every response is told to `responded` with whether it
// is the main frame's main resource. A new view is never created, and nothing is downloaded.
// The state log notes each navigation asked for and each new window refused. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kivo {

class StateLog;

class WebNavigation {
 public:
  struct Listener {
    std::function<NavigationDecision(const NavigationRequest&)> requested;
    std::function<NavigationDecision(const std::string& url, bool mainFrame)> responded;
    std::function<void(const NavigationRequest&)> newWindow;
    std::function<void(const FileInputRequest&, PanelReply)> fileInput;
  };

  WebNavigation(WebKitWebView* view, Listener listener, StateLog* log);
  ~WebNavigation();
  WebNavigation(const WebNavigation&) = delete;
  WebNavigation& operator=(const WebNavigation&) = delete;

  // From now on every navigation is cancelled and nothing is reported (the app is going away).
  void detach() { listener_ = {}; }

 private:
  static int onDecidePolicy(WebKitWebView* view, void* decision, int type, void* self);
  static void* onCreate(WebKitWebView* view, void* action, void* self);
  static int onFileChooser(WebKitWebView* view, void* request, void* self);
  static void onDownload(void* context, void* download, void* self);
  void replaceHandler(const char* signal, void (*handler)());

  WebKitWebView* view_;
  Listener listener_;
  StateLog* log_;
  unsigned long downloads_ = 0;
};

}  // namespace kivo
