/*
 * Turns a raw request target into a decoded path and query pairs, and looks up or sets fields by
 * linear search. parseTarget cuts the target into views first and unescapes each piece afterwards,
 * so an encoded "?", "&" or "=" stays data and never splits anything.
 */
#include "base/http_types.h"

#include "base/ascii.h"

namespace tavlen {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; with `form`, "+" stands for a blank. False on a malformed escape.
bool unescape(std::string_view in, bool form, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must exist: "%4" at the end fails here before in[i + 2] is read.
      if (i + 2 >= in.size()) return false;
      int hi = hexValue(in[i + 1]);
      int lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // "%2F" gives 2 * 16 + 15 = 47, a "/" like any other in the output.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && form) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

}  // namespace

const std::string* request::headerValue(std::string_view name) const {
  for (const auto& h : headers)
    if (asciiEqualNoCase(h.name, name)) return &h.value;
  // A hit points into `headers`, so it lasts only until that vector changes.
  return nullptr;
}

std::string request::param(std::string_view key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return {};
}

void answer::set(std::string_view name, std::string_view value) {
  for (auto& h : headers) {
    if (asciiEqualNoCase(h.name, name)) {
      h.value = value;
      return;
    }
  }
  headers.push_back({std::string(name), std::string(value)});
}

status parseTarget(request& r) {
  std::string_view rawPath = r.target, rawQuery;
  // An absolute-form target ("http://host/path") names its path after the authority.
  if (rawPath.starts_with("http://") || rawPath.starts_with("https://")) {
    size_t slash = rawPath.find('/', rawPath.find("//") + 2);
    rawPath = slash == std::string_view::npos ? std::string_view("/") : rawPath.substr(slash);
  }
  // The fragment goes first, so a "?" behind "#" starts no query.
  if (size_t hash = rawPath.find('#'); hash != std::string_view::npos)
    rawPath = rawPath.substr(0, hash);
  if (size_t q = rawPath.find('?'); q != std::string_view::npos) {
    rawQuery = rawPath.substr(q + 1);
    rawPath = rawPath.substr(0, q);
  }
  // `form` is false here: a "+" in a path stays a plus.
  if (!unescape(rawPath, false, r.path))
    return status::failure(errorCode::badInput, "undecodable path");
  r.query.clear();
  while (!rawQuery.empty()) {
    size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    std::string k, v;
    // A malformed escape costs only its own pair; the request still succeeds.
    if (!unescape(pair.substr(0, eq), true, k)) continue;
    // "a" yields an empty value, and "a=b=c" the value "b=c".
    if (eq != std::string_view::npos && !unescape(pair.substr(eq + 1), true, v)) continue;
    r.query.emplace_back(std::move(k), std::move(v));
  }
  return status::success();
}

}  // namespace tavlen
