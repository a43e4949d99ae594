#include "server/view_serving.h"

#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "base/file_serving.h"
#include "base/paths.h"
#include "base/respond.h"
#include "server/view_shim.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

// An HTML view is decoded and copied once more; it gets a smaller bound.
constexpr uint64_t kMaxHtmlViewBytes = uint64_t{64} << 20;

constexpr std::string_view kSandboxAll =
    "sandbox allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox "
    "allow-modals allow-downloads";

}  // namespace

void serveView(const server&, answer& a, const std::string& resolvedPath) {
  const std::string ext = asciiLower(fileExtension(resolvedPath));
  const std::vector<header> extra = {{"Content-Security-Policy", std::string(kSandboxAll)},
                                     {"Referrer-Policy", "no-referrer"}};
  if (ext != ".html" && ext != ".htm")
    return serveOpened(a, openServed(resolvedPath), resolvedPath, false, extra);
  servedBytes r = readServed(resolvedPath, kMaxHtmlViewBytes);
  if (!readable(a, r.outcome)) return;
  send(a, 200, injectShim(decodeText(r.bytes).text), "text/html; charset=utf-8", false, extra);
}

}  // namespace tavlen
