/*
 * Splits addresses into scheme, authority, path and query, fills what the reference lacks from the
 * base, and joins the parts again. resolveURL first trims both inputs and cuts their fragments. A
 * reference with its own scheme ignores the base; one without borrows the base's scheme and,
 * unless it starts with "//", its authority too. Relative paths are merged with the base's folder
 * before their "." and ".." segments are removed.
 */
#include "converter/url_resolve.h"

#include <cctype>
#include <vector>

#include "base/ascii.h"

namespace tavlen {

namespace {

struct urlParts {
  std::string scheme, authority, path, query;
  bool hasAuthority = false;
};

std::string_view trimmed(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view withoutFragment(std::string_view s) {
  size_t hash = s.find('#');
  return hash == std::string_view::npos ? s : s.substr(0, hash);
}

urlParts split(std::string_view u) {
  urlParts p;
  p.scheme = urlScheme(u);
  if (!p.scheme.empty()) u.remove_prefix(p.scheme.size() + 1);
  if (u.substr(0, 2) == "//") {
    p.hasAuthority = true;
    size_t end = u.find_first_of("/?", 2);
    p.authority = std::string(u.substr(2, end == std::string_view::npos ? end : end - 2));
    u = end == std::string_view::npos ? std::string_view() : u.substr(end);
  }
  size_t q = u.find('?');
  p.path = std::string(u.substr(0, q));
  if (q != std::string_view::npos) p.query = std::string(u.substr(q));
  return p;
}

// Goes segment by segment: ".." drops the last kept segment, or nothing when none is left, so an
// absolute path never climbs above its root. "/a/b/../c" gives "/a/c"; "/a/b/.." gives "/a/",
// because a closing dot segment names a folder.
std::string removeDotSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  bool absolute = !path.empty() && path[0] == '/';
  if (absolute) i = 1;
  bool trailing = false;
  // i may equal the size: for "/a/" that last round pushes an empty segment, which keeps the
  // closing slash.
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(i, end - i);
    trailing = false;
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (seg == ".") {
      trailing = true;
    } else {
      out.push_back(seg);
    }
    i = end + 1;
  }
  std::string res = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) res += '/';
    res += out[k];
  }
  if (trailing && !out.empty()) res += '/';
  return res;
}

std::string join(const urlParts& p) {
  std::string s;
  if (!p.scheme.empty()) s += p.scheme + ":";
  if (p.hasAuthority) s += "//" + p.authority;
  return s + p.path + p.query;
}

}  // namespace

std::string urlScheme(std::string_view raw) {
  // Browsers drop tabs and line breaks anywhere in an address and controls and spaces around
  // it, so "java\tscript:" is a scheme too.
  std::string cleaned;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  std::string_view ref = cleaned;
  while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= ' ') ref.remove_prefix(1);
  size_t colon = ref.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(ref[0])))
    return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = ref[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    scheme += asciiLower(c);
  }
  return scheme;
}

std::string resolveURL(std::string_view base, std::string_view ref) {
  ref = withoutFragment(trimmed(ref));
  urlParts b = split(withoutFragment(trimmed(base)));
  if (!urlScheme(ref).empty()) {
    urlParts r = split(ref);
    if (!r.hasAuthority) return std::string(ref);  // data:, mailto: and the like stay as they are
    r.path = removeDotSegments(r.path);
    return join(r);
  }
  urlParts r = split(ref);
  urlParts t;
  t.scheme = b.scheme;
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.authority = r.authority;
    t.path = removeDotSegments(r.path);
    t.query = r.query;
  } else {
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    // Without a path the reference stays on the base document: with base path "/p" and query
    // "?q=1", an empty reference gives "/p?q=1" and "?x" gives "/p?x".
    if (r.path.empty()) {
      t.path = b.path;
      t.query = r.query.empty() ? b.query : r.query;
    } else {
      if (r.path[0] == '/') {
        t.path = removeDotSegments(r.path);
      } else {
        std::string merged;
        if (b.hasAuthority && b.path.empty()) {
          merged = "/" + r.path;
        } else {
          // The base's last segment is replaced: "/d/page.html" with "img/a.png" gives
          // "/d/img/a.png".
          size_t slash = b.path.rfind('/');
          merged = (slash == std::string::npos ? "" : b.path.substr(0, slash + 1)) + r.path;
        }
        t.path = removeDotSegments(merged);
      }
      t.query = r.query;
    }
  }
  return join(t);
}

}  // namespace tavlen
