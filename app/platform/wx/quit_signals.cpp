/*
 * Turns three signals into calls of `quit_` from the main loop for as long as the object lives.
 */
#include "platform/wx/quit_signals.h"

#include <glib-unix.h>
#include <signal.h>

namespace kivo {

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
  int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) sources_[i] = g_unix_signal_add(signals[i], &onSignal, this);
}

QuitSignals::~QuitSignals() {
  for (unsigned s : sources_) g_source_remove(s);
}

int QuitSignals::onSignal(void* data) {
  static_cast<QuitSignals*>(data)->quit_();
  // Keeps the source, so a repeated signal asks again.
  return G_SOURCE_CONTINUE;
}

}  // namespace kivo
