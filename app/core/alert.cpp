/*
 * Settles the style at the moment of the call and hands the platform its own copies of both texts.
 */
#include "core/alert.h"

#include "core/alert_texts.h"

namespace kivo {

void alert(Platform& platform, std::string_view message) {
  const AlertStyle style = platform.window().isVisible() ? AlertStyle::sheet : AlertStyle::modal;
  platform.alerts().show(style, std::string(kAlertTitle), std::string(message));
}

}  // namespace kivo
