// The view shim's injection into arbitrary HTML: the result is the document with the shim
// block put in exactly once, at the end of the first complete head tag or in front, and
// nothing of the document lost, moved or changed.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "server/view_shim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::string_view shim = tavlen::viewShim();
  const std::string out = tavlen::injectShim(html);
  fuzz::check(out.size() == html.size() + shim.size(), "the injection changed the document");
  const size_t at = out.find(shim);
  fuzz::check(at != std::string::npos, "the shim is missing");
  fuzz::check(out.substr(0, at) + out.substr(at + shim.size()) == html,
              "the document around the shim changed");
  fuzz::check(at == 0 || out[at - 1] == '>', "the shim is not after a tag");
  return 0;
}
