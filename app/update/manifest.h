// One release as the update feed describes it, and the decoding of a feed answer into one.
// Pure; called from the HTTP client's background thread and in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

struct Manifest {
  std::string version;                   // display version, shown to the user
  std::int64_t build = 0;                // the only value compared to decide "newer"
  std::optional<std::string> notes;      // release notes for the restart question
  std::string url;                       // https address of the package (a ZIP of the bundle)
  std::string sha256;                    // 64 hex digits, either case
  std::string signature;                 // Base64 of the Ed25519 signature over the package
  std::optional<std::string> minSystem;  // lowest system version, dotted decimal
};

// The manifest in a feed body: a JSON object whose members "version", "url", "sha256" and
// "signature" are strings, "build" a JSON integer, and "notes" and "minSystem" strings, null or
// absent. Member names are exact; others are ignored. None when the body is anything else.
std::optional<Manifest> decodeManifest(std::string_view body);

}  // namespace kivo
