/*
 * Turns JSON text from the page into one typed message: it parses, requires an object with a text
 * "type", then matches that name and reads the member it needs. The member helpers give nothing
 * for an absent or wrongly typed member, and such a message ends in the same empty result as an
 * unknown name.
 */
#include "core/script_message.h"

#include <nlohmann/json.hpp>

namespace kivo {
namespace {

using nlohmann::json;

// Checking the type before get matters, since get throws on a mismatch.
std::optional<std::string> textMember(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> booleanMember(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::optional<ScriptMessage> parseScriptMessage(std::string_view text) {
  // With exceptions off, a parse error gives a discarded value, which is not an object and so
  // fails the next test.
  const json body = json::parse(text.begin(), text.end(), nullptr, false);
  if (!body.is_object()) return std::nullopt;
  const auto type = textMember(body, "type");
  if (!type) return std::nullopt;

  if (*type == "theme") {
    // Without the member, control leaves the chain and reaches the final return.
    if (auto theme = textMember(body, "theme")) return message::Theme{std::move(*theme)};
  } else if (*type == "openExternal") {
    if (auto path = textMember(body, "path")) return message::OpenExternal{std::move(*path)};
  } else if (*type == "dirty") {
    if (const auto dirty = booleanMember(body, "dirty")) return message::Dirty{*dirty};
  } else if (*type == "chooseFolder") {
    return message::ChooseFolder{};
  } else if (*type == "chooseFile") {
    return message::ChooseFile{};
  } else if (*type == "reveal") {
    if (auto path = textMember(body, "path")) return message::Reveal{std::move(*path)};
  } else if (*type == "version") {
    return message::Version{};
  } else if (*type == "checkUpdate") {
    return message::CheckUpdate{};
  } else if (*type == "autoUpdate") {
    // A number is not taken as a boolean: "on" given as 1 yields no message.
    if (const auto on = booleanMember(body, "on")) return message::AutoUpdate{*on};
  } else if (*type == "installUpdate") {
    return message::InstallUpdate{};
  }
  return std::nullopt;
}

}  // namespace kivo
