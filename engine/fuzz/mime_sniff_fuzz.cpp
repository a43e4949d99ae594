// MIME sniffing of arbitrary resource headers: the computed type is one of the types the
// rules can give, only the first 1445 bytes count, and without scriptable sniffing the answer
// is never HTML, XML or PDF.
#include <string>
#include <string_view>

#include "base/mime_sniff.h"
#include "fuzz_support.h"

namespace {

bool scriptable(const std::string& type) {
  return type == "text/html" || type == "text/xml" || type == "application/pdf";
}

// A type essence as the rules write it: lower-case "type/subtype" of token characters.
bool wellFormed(const std::string& type) {
  const size_t slash = type.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return false;
  for (size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    const bool token =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    if (!token && i != slash) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string safe = tavlen::sniffUnknownType(bytes, false);
  const std::string any = tavlen::sniffUnknownType(bytes, true);
  fuzz::check(wellFormed(safe) && wellFormed(any), "a sniffed type is not a type essence");
  fuzz::check(!scriptable(safe), "a scriptable type without scriptable sniffing");
  if (!scriptable(any)) fuzz::check(any == safe, "scriptable sniffing changed another type");
  const std::string_view head = bytes.substr(0, tavlen::kSniffHeaderBytes);
  fuzz::check(tavlen::sniffUnknownType(head, true) == any, "bytes past the header counted");
  return 0;
}
