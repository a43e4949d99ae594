// The app's settings as one JSON object in a file: $XDG_CONFIG_HOME/Kivo/settings.json, by
// default ~/.config/Kivo/settings.json. A missing, unreadable or malformed file, or one that
// holds no object, reads as no settings and is left alone until a value really changes; every
// change rewrites the file through a temporary file and a rename. Main thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/platform.h"

namespace kivo {

// `xdgConfigHome` counts only when it is an absolute path, as the XDG rules say.
std::string settingsFilePath(const char* xdgConfigHome, const std::string& home);

class SettingsFile : public Settings {
 public:
  explicit SettingsFile(std::string path);

  std::optional<std::string> text(const std::string& key) const override;
  std::optional<bool> boolean(const std::string& key) const override;
  std::optional<Rect> frame(const std::string& key) const override;
  void setText(const std::string& key, const std::string& value) override;
  void setBoolean(const std::string& key, bool value) override;
  void setFrame(const std::string& key, const Rect& value) override;

 private:
  void set(const std::string& key, nlohmann::json value);
  // The failure's description, or none.
  std::optional<std::string> write() const;

  std::string path_;
  nlohmann::json values_;
};

}  // namespace kivo
