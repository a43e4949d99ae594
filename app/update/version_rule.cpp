/*
 * Both build readers and the system version reader go through one strict integer parser and differ
 * in what they hand it. A text it refuses becomes 0 for a build and is passed over as a piece of a
 * system version.
 */
#include "update/version_rule.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>

namespace kivo {

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars accepts a leading minus but no plus; the loop above has already refused "+-5".
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t leadingBuild(std::string_view bundleVersion) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(bundleVersion.data());
  const auto length = static_cast<std::int32_t>(bundleVersion.size());
  std::int32_t offset = 0;
  std::int32_t runEnd = 0;
  while (offset < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    // Numeric characters outside 0-9 lengthen the run too, and parseDecimal then refuses all of
    // it: "14²" gives 0, not 14.
    if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) break;
    runEnd = offset;
  }
  std::string_view run = bundleVersion.substr(0, static_cast<std::size_t>(runEnd));
  return parseDecimal(run).value_or(0);
}

std::int64_t wholeBuild(std::string_view bundleVersion) {
  return parseDecimal(bundleVersion).value_or(0);
}

SystemVersion minSystemVersion(std::string_view text) {
  std::int64_t parts[3] = {0, 0, 0};
  int found = 0;
  while (found < 3 && !text.empty()) {
    std::size_t dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Only accepted pieces advance found, so "x.12.4" gives 12.4.0.
    if (auto value = parseDecimal(piece)) parts[found++] = *value;
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace kivo
