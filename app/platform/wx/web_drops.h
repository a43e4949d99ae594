// File drops on the web view, taken from its native drag signals (a wxDropTarget never sees
// them). WebKit asks for the drag's data while the pointer moves; when the URI list it gets
// starts with a file, the drop is taken here and handed to `dropped` with the paths of the
// file URIs in the order given, and WebKit never sees it (so it never navigates to the file).
// Any other drop (a web link, text) goes on to WebKit and the page. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace kivo {

class WebDrops {
 public:
  using Dropped = std::function<void(const std::vector<std::string>& paths)>;

  WebDrops(WebKitWebView* view, Dropped dropped);
  ~WebDrops();
  WebDrops(const WebDrops&) = delete;
  WebDrops& operator=(const WebDrops&) = delete;

 private:
  static void onData(void* widget, void* context, int x, int y, void* selection, unsigned info,
                     unsigned time, void* self);
  static int onDrop(void* widget, void* context, int x, int y, unsigned time, void* self);
  void forget();

  WebKitWebView* view_;
  Dropped dropped_;
  void* context_ = nullptr;  // the drag whose data was last seen
  std::vector<std::string> files_;
  unsigned long dataConnection_ = 0;
  unsigned long dropConnection_ = 0;
};

}  // namespace kivo
