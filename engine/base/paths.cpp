#include "base/paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

namespace tavlen {

std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool absolute = p.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(seg);
    } else {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  out.reserve(p.size() + 1);
  if (absolute) out.push_back('/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back('/');
    out.append(parts[k]);
  }
  if (out.empty()) out.push_back('.');
  return out;
}

std::string resolvePath(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return {};
  return buf;
}

std::string baseName(std::string_view p) {
  if (p.empty()) return "";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string s(a);
  if (!b.empty()) {
    s.push_back('/');
    s.append(b);
  }
  return cleanPath(s);
}

std::string underHome(std::string_view home, std::string_view rest) {
  if (!home.starts_with('/')) return {};
  return joinPath(home, rest);
}

namespace {

// The resolved form of a path that does not resolve as a whole (typically because it does not
// exist yet): its deepest ancestor that resolves, with the remaining elements appended. A
// symbolic link that cannot be resolved (dangling, a loop) gives "", since where it leads is
// unknown; a path none of whose ancestors resolves is returned as it is.
std::string resolveMissing(const std::string& j) {
  std::string probe = j;
  for (;;) {
    struct stat st {};
    if (::lstat(probe.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return {};
    size_t slash = probe.rfind('/');
    if (slash == std::string::npos || probe == "/") return j;
    probe = slash == 0 ? "/" : probe.substr(0, slash);
    if (std::string r = resolvePath(probe); !r.empty())
      return joinPath(r, std::string_view(j).substr(probe == "/" ? 1 : probe.size() + 1));
  }
}

}  // namespace

std::string safeJoin(const std::string& base, std::string_view relPath) {
  if (relPath.find('\0') != std::string_view::npos) return {};
  while (!relPath.empty() && relPath.front() == '/') relPath.remove_prefix(1);
  const std::string j = joinPath(base, relPath);
  std::string r = resolvePath(j);
  if (r.empty()) r = resolveMissing(j);
  if (r.empty()) return {};
  // Every folder on a resolved path is real, so a resolved path at or below the base as given
  // is at or below the resolved base: the base is resolved only when it is not such a prefix.
  if (r == base || (r.size() > base.size() && r.starts_with(base) && r[base.size()] == '/'))
    return r;
  std::string b = resolvePath(base);
  if (b.empty()) b = base;
  if (r == b) return r;
  if (b == "/") return r.starts_with("/") ? r : std::string();
  if (r.size() > b.size() && r.compare(0, b.size(), b) == 0 && r[b.size()] == '/') return r;
  return {};
}

std::string rel(const std::string& root, const std::string& abs) {
  std::string b = resolvePath(root);
  if (b.empty()) b = root;
  b = cleanPath(b);
  const std::string t = cleanPath(abs);
  if (t == b) return ".";
  if (b == "/" && t.starts_with("/")) return t.substr(1);
  if (t.size() > b.size() && t.compare(0, b.size(), b) == 0 && t[b.size()] == '/')
    return t.substr(b.size() + 1);
  if (!t.starts_with("/") || !b.starts_with("/")) return baseName(abs);
  // A path outside the base: climb with ".." as far as needed.
  std::vector<std::string> bp, tp;
  auto split = [](const std::string& s, std::vector<std::string>& out) {
    size_t i = 1;
    while (i <= s.size()) {
      size_t j = s.find('/', i);
      if (j == std::string::npos) j = s.size();
      if (j > i) out.push_back(s.substr(i, j - i));
      i = j + 1;
    }
  };
  split(b, bp);
  split(t, tp);
  size_t common = 0;
  while (common < bp.size() && common < tp.size() && bp[common] == tp[common]) ++common;
  std::string out;
  for (size_t k = common; k < bp.size(); ++k) out += out.empty() ? ".." : "/..";
  for (size_t k = common; k < tp.size(); ++k) {
    if (!out.empty()) out.push_back('/');
    out += tp[k];
  }
  return out;
}

std::string_view fileExtension(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') return {};
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace tavlen
