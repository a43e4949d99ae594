/*
 * Sees the widget's events before its more specific handlers do, and returns TRUE to swallow one.
 * firstTouch_ is null while no touch is let through.
 */
#include "platform/wx/pinch_guard.h"

#include <gtk/gtk.h>

namespace kivo {

PinchGuard::PinchGuard(GtkWidget* widget) : widget_(widget) {
  connection_ = g_signal_connect(widget_, "event", G_CALLBACK(&onEvent), this);
}

PinchGuard::~PinchGuard() { g_signal_handler_disconnect(widget_, connection_); }

int PinchGuard::onEvent(GtkWidget*, void* data, void* guard) {
  auto* self = static_cast<PinchGuard*>(guard);
  auto* event = static_cast<GdkEvent*>(data);
  switch (event->type) {
    case GDK_TOUCHPAD_PINCH:
      return TRUE;
    case GDK_TOUCH_BEGIN:
      if (self->firstTouch_) return TRUE;
      self->firstTouch_ = event->touch.sequence;
      return FALSE;
    case GDK_TOUCH_UPDATE:
      // If A and then B touch and A lifts, B still matches nothing and stays swallowed until it
      // lifts; the next new touch becomes the first.
      return event->touch.sequence != self->firstTouch_;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      if (event->touch.sequence != self->firstTouch_) return TRUE;
      self->firstTouch_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace kivo
