/*
 * Decides from URL texts where a navigation may go: isLocalUrl and isRawLink supply facts that
 * navigationOutcome combines with the kind and the frame, and externalTarget picks the destination
 * of a URL that leaves.
 */
#include "core/navigation_policy.h"

#include <array>

#include "core/path_text.h"

namespace kivo {
namespace {

constexpr std::array<std::string_view, 4> kExternalSchemes = {"http", "https", "mailto", "tel"};

}  // namespace

bool isLocalUrl(const UrlParts& url, const std::optional<UrlParts>& server) {
  if (url.scheme == "about") return true;
  return server && url.host == server->host && url.port == server->port;
}

bool isRawLink(const UrlParts& url) { return url.path.starts_with("/raw"); }

NavigationOutcome navigationOutcome(bool local, bool raw, NavigationKind kind,
                                    NavigationFrame frame) {
  const bool mainOrNew = frame == NavigationFrame::main || frame == NavigationFrame::newWindow;
  // A raw link is excluded even when local, so following one opens it externally, while a raw load
  // that is neither a followed link nor a new window reaches the last line and is allowed.
  if (local && !raw && mainOrNew) return NavigationOutcome::allow;
  if (kind == NavigationKind::linkActivated || frame == NavigationFrame::newWindow) {
    return NavigationOutcome::openExternally;
  }
  return local ? NavigationOutcome::allow : NavigationOutcome::cancel;
}

ExternalTarget externalTarget(std::string_view url, const std::optional<std::string>& root) {
  const auto parts = splitUrl(url);
  if (!parts) return {};
  // Once a raw link names a path and there is a root, the answer is that file or nothing; it does
  // not fall back to the schemes below.
  if (isRawLink(*parts) && root) {
    if (const auto relative = queryValue(*parts, "path")) {
      if (auto file = confinedPath(*root, *relative)) {
        return {ExternalTarget::Kind::file, std::move(*file)};
      }
      return {};
    }
  }
  for (const auto scheme : kExternalSchemes) {
    if (parts->scheme == scheme) return {ExternalTarget::Kind::url, std::string(url)};
  }
  return {};
}

}  // namespace kivo
