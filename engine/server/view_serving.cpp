#include "server/view_serving.h"

#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "base/content_types.h"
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
  const bool html = ext == ".html" || ext == ".htm";
  servedBytes r = readServed(resolvedPath, html ? kMaxHtmlViewBytes : kMaxServedFileBytes);
  if (!readable(a, r)) return;
  std::string type = "text/html; charset=utf-8";
  if (html)
    r.bytes = injectShim(decodeText(r.bytes).text);
  else
    type = contentTypeFor(resolvedPath, r.bytes);
  send(a, 200, std::move(r.bytes), type, false,
       {{"Content-Security-Policy", std::string(kSandboxAll)}, {"Referrer-Policy", "no-referrer"}});
}

}  // namespace tavlen
