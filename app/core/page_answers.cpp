/*
 * Parses the script's value and takes only a plain false as a refusal.
 */
#include "core/page_answers.h"

#include <nlohmann/json.hpp>

namespace kivo {

bool saveSucceeded(const ScriptResult& result) {
  if (!result.ok) return false;
  // The last argument turns exceptions off: malformed text gives a discarded value, which is not a
  // boolean.
  const auto value = nlohmann::json::parse(result.json, nullptr, false);
  return !(value.is_boolean() && !value.get<bool>());
}

}  // namespace kivo
