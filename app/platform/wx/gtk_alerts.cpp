/*
 * Keeps each dialog in open_ from show() to its response. onResponse() takes it out and destroys
 * it, whether the user or dismissAll() caused the response, so both styles end the same way.
 */
#include "platform/wx/gtk_alerts.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/wx/state_log.h"

namespace kivo {

GtkAlerts::GtkAlerts(std::function<GtkWindow*()> parent, StateLog* log)
    : parent_(std::move(parent)), log_(log) {}

GtkAlerts::~GtkAlerts() { dismissAll(); }

void GtkAlerts::show(AlertStyle style, const std::string& title, const std::string& text) {
  if (log_) log_->note("alert", text);
  GtkWindow* parent = style == AlertStyle::sheet ? parent_() : nullptr;
  // The texts are passed as arguments to "%s", so a percent sign in them is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  open_.push_back(dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(&onResponse), this);
  if (style == AlertStyle::sheet) {
    gtk_widget_show(dialog);
    return;
  }
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Runs a nested main loop, so timers and other events go on while show() waits. The dialog is
  // already destroyed on return and must not be used after this.
  gtk_dialog_run(GTK_DIALOG(dialog));
}

void GtkAlerts::showAbout(const std::string& name, const std::string& version) {
  gtk_show_about_dialog(parent_(), "program-name", name.c_str(), "version", version.c_str(),
                        "logo-icon-name", "text-x-generic", nullptr);
}

void GtkAlerts::onResponse(GtkWidget* dialog, int, void* alerts) {
  auto* self = static_cast<GtkAlerts*>(alerts);
  std::erase(self->open_, dialog);
  gtk_widget_destroy(dialog);
}

// The response signal runs onResponse() before the call returns, which shortens open_ and lets the
// loop end.
void GtkAlerts::dismissAll() {
  while (!open_.empty()) gtk_dialog_response(GTK_DIALOG(open_.back()), GTK_RESPONSE_CLOSE);
}

}  // namespace kivo
