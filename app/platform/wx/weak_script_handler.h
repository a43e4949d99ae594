// The page's message channel to the app, "tavlen", reachable from the engine page's top frame
// only. The handler is registered in an isolated script world that no page script can enter;
// two top-frame user scripts carry a message there: one in the page's world defines
// window.tavlenPost(m), which dispatches m as JSON text in a DOM event on the document, and one
// in the isolated world hands that text to the handler. A frame of the page (a sandboxed /view/
// document) gets neither script and cannot reach the top document. A message is accepted only
// while the top frame shows the page itself (`isPage` of its address), which turns away a
// /view/ or /raw document loaded as the top frame. Main thread only.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace kivo {

class WeakScriptHandler {
 public:
  using Receiver = std::function<void(const std::string& json)>;

  WeakScriptHandler(WebKitWebView* view, std::function<bool(const std::string& uri)> isPage,
                    Receiver receiver);
  ~WeakScriptHandler();
  WeakScriptHandler(const WeakScriptHandler&) = delete;
  WeakScriptHandler& operator=(const WeakScriptHandler&) = delete;

  // Drops the receiver: later messages are ignored.
  void clearTarget();

 private:
  static void onMessage(void* manager, void* result, void* self);

  WebKitWebView* view_;
  std::function<bool(const std::string&)> isPage_;
  Receiver receiver_;
  unsigned long connection_ = 0;
};

}  // namespace kivo
