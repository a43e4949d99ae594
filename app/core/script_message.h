// The messages the reader page posts to the app, read from their JSON text. A message is an
// object whose "type" names it; its other members must be present with the listed JSON type.
// Anything else reads as no message. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kivo {

namespace message {
struct Theme {
  std::string theme;
};
struct OpenExternal {
  std::string path;  // relative to the served root
};
struct Dirty {
  bool dirty = false;
};
struct ChooseFolder {};
struct ChooseFile {};
struct Reveal {
  std::string path;  // relative to the served root
};
struct Version {};
struct CheckUpdate {};
struct AutoUpdate {
  bool on = false;
};
struct InstallUpdate {};
}  // namespace message

using ScriptMessage =
    std::variant<message::Theme, message::OpenExternal, message::Dirty, message::ChooseFolder,
                 message::ChooseFile, message::Reveal, message::Version, message::CheckUpdate,
                 message::AutoUpdate, message::InstallUpdate>;

std::optional<ScriptMessage> parseScriptMessage(std::string_view json);

}  // namespace kivo
