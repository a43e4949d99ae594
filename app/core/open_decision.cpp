#include "core/open_decision.h"

#include "core/extensions.h"
#include "core/fragment_encoding.h"
#include "core/path_text.h"

namespace kivo {

OpenKind classifyOpen(std::string_view extension, FileKind kind) {
  if (kind == FileKind::missing) return OpenKind::missing;
  if (kind == FileKind::directory && !contains(kBundleExtensions, extension)) {
    return OpenKind::folder;
  }
  if (contains(kReadableExtensions, extension)) return OpenKind::document;
  return OpenKind::unsupported;
}

std::optional<std::string> documentFragment(std::string_view root, std::string_view document) {
  const bool inRoot = parentPath(document) == root;
  // An empty root is the current directory: an absolute path is never below it.
  const bool below = !root.empty() && document.size() > root.size() + 1 &&
                     document.starts_with(root) && document[root.size()] == '/';
  if (!inRoot && !below) return std::nullopt;
  // The root's text and the one separator after it; a root of "" or "/" has none of its own.
  std::string_view relative = document.substr(root.size());
  if (relative.starts_with('/')) relative.remove_prefix(1);
  const auto encoded = encodeFragmentPath(relative);
  if (!encoded) return std::nullopt;
  return std::string(kFragmentPrefix) + *encoded;
}

}  // namespace kivo
