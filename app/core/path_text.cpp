/*
 * Takes path texts apart and puts them together without touching the disk. The functions for the
 * parent, the last component and the extension ignore trailing slashes and cut at the last
 * separator. standardJoin brings a path into one spelling, and confinedPath depends on that: it
 * joins first and then has isInside compare two standardised texts. Compared unstandardised,
 * "/r/../x" would seem to lie below "/r".
 */
#include "core/path_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

namespace kivo {
namespace {

// Stops at one character, so "/" and "///" both end as "/" and not as an empty path.
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string_view lastComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
}

std::string parentPath(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // A slash at the very start is kept, so "/a" gives "/". The cut can leave slashes behind, as
  // "/a//b" becomes "/a/", which is why they are trimmed again.
  return std::string(withoutTrailingSlashes(path.substr(0, slash == 0 ? 1 : slash)));
}

std::string lowerExtension(std::string_view path) {
  const std::string_view name = lastComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string_view extension = name.substr(dot + 1);
  std::string lower;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(extension.data(), static_cast<std::int32_t>(extension.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

std::string standardJoin(std::string_view base, std::string_view relative) {
  const bool absolute = !base.empty() && base.front() == '/';
  std::vector<std::string_view> parts;
  int leadingUps = 0;  // ".." that climb above the start of a relative path
  // Both texts feed one list, so ".." in the second can remove parts of the first: "/a/b" with
  // "../c" gives "/a/c". A leading slash in the second only makes an empty part, so "/r" with "/x"
  // gives "/r/x".
  for (std::string_view text : {base, relative}) {
    while (!text.empty()) {
      const auto slash = text.find('/');
      const std::string_view part = text.substr(0, slash);
      text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
      if (part.empty() || part == ".") continue;
      if (part != "..") {
        parts.push_back(part);
      } else if (!parts.empty()) {
        parts.pop_back();
      } else if (!absolute) {
        // "a" with "../../b" uses up "a", counts one climb and gives "../b".
        ++leadingUps;
      }
    }
  }
  std::string out = absolute ? "/" : "";
  for (int i = 0; i < leadingUps; ++i) out += "../";
  for (const auto part : parts) {
    out += part;
    out += '/';
  }
  // The size test keeps the lone "/" of an absolute path without parts.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool isInside(std::string_view path, std::string_view root) {
  if (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (path == root) return true;
  if (root.empty())
    return !path.empty() && path.front() != '/' && path != ".." && !path.starts_with("../");
  if (root == "/") return !path.empty() && path.front() == '/';
  // The separator test keeps "/ab" from counting as inside "/a".
  return path.size() > root.size() && path.substr(0, root.size()) == root &&
         path[root.size()] == '/';
}

std::optional<std::string> confinedPath(std::string_view root, std::string_view relative) {
  // A path handed to the system ends at its first NUL, which the text test would not see.
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path = standardJoin(root, relative);
  // The root is standardised as well, so both sides are in the same spelling.
  if (!isInside(path, standardJoin(root, ""))) return std::nullopt;
  return path;
}

}  // namespace kivo
