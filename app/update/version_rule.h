// The rules that turn the bundle's and the feed's version texts into numbers. Only build numbers
// decide whether a release is newer; version strings are shown, never compared. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kivo {

// A decimal integer with an optional sign and nothing else; none when it does not fit 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// The running bundle's build: the longest leading run of characters that Unicode classes as
// numbers, read as a decimal integer; 0 when the run is empty or is not one ("142.1" and "142b"
// give 142, "b142" gives 0).
std::int64_t leadingBuild(std::string_view bundleVersion);

// A staged bundle's build: the whole text as a decimal integer, 0 when it is not one.
std::int64_t wholeBuild(std::string_view bundleVersion);

struct SystemVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  friend bool operator==(const SystemVersion&, const SystemVersion&) = default;
};

// A release's lowest system version: the pieces between dots that are decimal integers, the
// first three of them, missing ones counting 0 ("14" is 14.0.0, "13.x.2" is 13.2.0).
SystemVersion minSystemVersion(std::string_view text);

}  // namespace kivo
