/*
 * Connects the updater's interfaces to GLib, GTK and the platform's timers, alerts and settings.
 * Posted work travels as a heap-allocated function through GLib's idle queue, while delayed and
 * repeating work goes through the shared Timers object. A question blocks its caller until the
 * dialog is answered.
 */
#include "update/desktop/platform_ports.h"

#include <glib.h>
#include <gtk/gtk.h>

namespace kivo {
namespace {

constexpr const char* kAutoUpdateKey = "autoUpdate";
constexpr int kFirstButton = 1000;  // as the first button of a native alert answers

int runTask(void* data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  // The function was allocated by post, and returning G_SOURCE_REMOVE keeps this callback from
  // running again on the freed pointer.
  delete task;
  return G_SOURCE_REMOVE;
}

// Ties a timer's life to an object: dropping the pointer that repeat returns cancels the id. The
// Timers object must outlive it.
class PlatformTimer final : public RepeatingTimer {
 public:
  PlatformTimer(Timers& timers, TimerId id) : timers_(timers), id_(id) {}
  ~PlatformTimer() override { timers_.cancel(id_); }

 private:
  Timers& timers_;
  TimerId id_;
};

}  // namespace

void PlatformMainThread::post(std::function<void()> task) {
  g_idle_add(&runTask, new std::function<void()>(std::move(task)));
}

void PlatformMainThread::postAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  timers_.start(delay, false, std::move(task));
}

std::unique_ptr<RepeatingTimer> PlatformMainThread::repeat(std::chrono::seconds interval,
                                                           std::function<void()> tick) {
  return std::make_unique<PlatformTimer>(timers_, timers_.start(interval, true, std::move(tick)));
}

void PlatformUpdateAlerts::inform(const std::string& message, const std::string& informative) {
  alerts_.show(AlertStyle::modal, message, informative);
}

int PlatformUpdateAlerts::ask(const std::string& message, const std::string& informative,
                              const std::vector<std::string>& buttons) {
  // Passing the text through "%s" keeps a percent sign in it from being read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Kivo");
  // GTK lays buttons out from the right: add the later ones first so the first ends up last.
  for (int i = static_cast<int>(buttons.size()) - 1; i >= 0; --i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), kFirstButton + i);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kFirstButton);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // This runs a nested main loop, so posted tasks can execute before ask returns.
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // With two buttons, response 1001 gives 1. Closing the dialog answers with a negative GTK code,
  // such as -4, which becomes -1004 and so is returned as -1.
  int chosen = response - kFirstButton;
  return chosen >= 0 && chosen < static_cast<int>(buttons.size()) ? chosen : -1;
}

std::optional<bool> SettingsPreference::autoUpdate() { return settings_.boolean(kAutoUpdateKey); }

void SettingsPreference::setAutoUpdate(bool on) { settings_.setBoolean(kAutoUpdateKey, on); }

}  // namespace kivo
