// Alerts as GTK message dialogs with one OK button: a sheet is a dialog modal to the main
// window that returns at once; a modal alert runs until dismissed. Main thread only.
#pragma once

#include <functional>

#include "platform/platform.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace kivo {

class StateLog;

class GtkAlerts final : public Alerts {
 public:
  // `parent` gives the main window's GTK window, or null when it has none.
  GtkAlerts(std::function<GtkWindow*()> parent, StateLog* log);
  ~GtkAlerts() override;

  void show(AlertStyle style, const std::string& title, const std::string& text) override;
  void showAbout(const std::string& name, const std::string& version) override;
  // Closes every open alert, ending a modal one's wait (the app is quitting).
  void dismissAll();

 private:
  static void onResponse(GtkWidget* dialog, int response, void* self);

  std::function<GtkWindow*()> parent_;
  StateLog* log_;
  std::vector<GtkWidget*> open_;
};

}  // namespace kivo
