// The desktop around the app: opening files and links with xdg-open, showing a file in the file
// manager (its ShowItems call over D-Bus, else xdg-open of the folder), GTK's file chooser as the
// open panel, and GTK's recent documents (recently-used.xbel). Main thread only.
#pragma once

#include <functional>

#include "platform/platform.h"

typedef struct _GtkWindow GtkWindow;

namespace kivo {

class DesktopWorkspace final : public Workspace {
 public:
  explicit DesktopWorkspace(std::function<GtkWindow*()> parent);

  void openPath(const std::string& path) override;
  void openURL(const std::string& url) override;
  void reveal(const std::string& path) override;
  void presentOpenPanel(const OpenPanelSpec& spec, PanelReply reply) override;
  void noteRecent(const std::string& path) override;
  std::vector<std::string> recentDocuments() override;
  void clearRecent() override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace kivo
