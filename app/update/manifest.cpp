/*
 * Parses a feed body and copies its fields into a Manifest, giving either a complete one or none.
 * Unknown keys are ignored.
 */
#include "update/manifest.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace kivo {
namespace {

using json = nlohmann::json;

bool requiredString(const json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Absent and null both succeed and leave out unset; a value of another type fails the whole
// manifest.
bool optionalString(const json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool requiredInteger(const json& object, const char* key, std::int64_t& out) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  // The library also counts unsigned values as integers, and its parser stores non-negative
  // numbers as unsigned: -1 is read here, 42 below.
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    out = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    // 9223372036854775808 is one above the signed maximum and is refused here, as the cast could
    // not keep its value.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(value);
    return true;
  }
  return false;
}

}  // namespace

std::optional<Manifest> decodeManifest(std::string_view body) {
  // With exceptions off, malformed text yields a discarded value, which fails the object test just
  // as an array does.
  json object = json::parse(body, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  Manifest m;
  if (!requiredString(object, "version", m.version) || !requiredInteger(object, "build", m.build) ||
      !optionalString(object, "notes", m.notes) || !requiredString(object, "url", m.url) ||
      !requiredString(object, "sha256", m.sha256) ||
      !requiredString(object, "signature", m.signature) ||
      !optionalString(object, "minSystem", m.minSystem)) {
    return std::nullopt;
  }
  return m;
}

}  // namespace kivo
