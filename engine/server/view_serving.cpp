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

constexpr std::string_view kViewPolicy =
    "sandbox allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox "
    "allow-modals allow-downloads; frame-ancestors 'self'";

}  // namespace

void serveView(const server&, answer& a, const std::string& resolvedPath) {
  const std::string ext = asciiLower(fileExtension(resolvedPath));
  const std::vector<header> extra = {{"Content-Security-Policy", std::string(kViewPolicy)},
                                     {"Referrer-Policy", "no-referrer"}};
  auto f = openServed(resolvedPath);
  if (!f.ok()) return sendReadFailure(a, f.error());
  if (ext != ".html" && ext != ".htm")
    return serveOpened(a, std::move(f.value()), resolvedPath, false, extra);
  auto bytes = readWholeDescriptor(f->fd.get(), resolvedPath, kMaxHtmlViewBytes);
  if (!bytes.ok()) return sendReadFailure(a, bytes.error());
  send(a, 200, injectShim(decodeText(bytes.value()).text), "text/html; charset=utf-8", false,
       extra);
}

}  // namespace tavlen
