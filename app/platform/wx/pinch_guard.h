// Keeps the web view at its own scale: touchpad pinches are swallowed, and of simultaneous
// touches only the first reaches WebKit, so one finger still scrolls but no two fingers can
// pinch. (WebKitGTK does not zoom on Ctrl+wheel by itself.) Main thread only.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace kivo {

class PinchGuard {
 public:
  explicit PinchGuard(GtkWidget* widget);
  ~PinchGuard();
  PinchGuard(const PinchGuard&) = delete;
  PinchGuard& operator=(const PinchGuard&) = delete;

 private:
  static int onEvent(GtkWidget* widget, void* event, void* self);

  GtkWidget* widget_;
  const void* firstTouch_ = nullptr;  // the event sequence of the touch that may go on
  unsigned long connection_ = 0;
};

}  // namespace kivo
