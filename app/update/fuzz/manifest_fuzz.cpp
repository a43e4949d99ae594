// The update feed's manifest decoder on arbitrary bodies: it never throws, and a manifest it
// accepts, written back as a feed body, decodes to the same manifest.
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_support.h"
#include "update/manifest.h"

namespace {

std::string feedBody(const kivo::Manifest& m) {
  nlohmann::json j = {{"version", m.version},
                      {"build", m.build},
                      {"url", m.url},
                      {"sha256", m.sha256},
                      {"signature", m.signature}};
  if (m.notes) j["notes"] = *m.notes;
  if (m.minSystem) j["minSystem"] = *m.minSystem;
  return j.dump();
}

bool same(const kivo::Manifest& a, const kivo::Manifest& b) {
  return a.version == b.version && a.build == b.build && a.notes == b.notes && a.url == b.url &&
         a.sha256 == b.sha256 && a.signature == b.signature && a.minSystem == b.minSystem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto manifest = kivo::decodeManifest(body);
  if (!manifest) return 0;
  const auto again = kivo::decodeManifest(feedBody(*manifest));
  fuzz::check(again && same(*manifest, *again), "a decoded manifest does not decode again");
  return 0;
}
