/*
 * Cuts a URL into its parts and looks up single values in its query. splitUrl takes off the
 * scheme, the fragment, the query and the authority in that order, and the rest is the path; the
 * fragment is dropped. Escapes stay encoded in UrlParts, and queryValue decodes only after
 * splitting an item, so an encoded "&" or "=" counts as data.
 */
#include "core/url_parts.h"

#include "core/utf8_walk.h"

namespace kivo {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The scheme's length, 0 when the text does not begin with one followed by ":".
std::size_t schemeLength(std::string_view url) {
  if (url.empty() || !isAlpha(url.front())) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i;
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: for "%4", i + 2 equals the size of 2, so the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Checked on the finished bytes, since one character may span several escapes, as in "%C3%A9".
  if (!forEachCodePoint(out, [](UChar32, std::string_view) {})) return std::nullopt;
  return out;
}

}  // namespace

std::optional<UrlParts> splitUrl(std::string_view url) {
  UrlParts parts;
  if (const std::size_t length = schemeLength(url); length > 0) {
    for (const char c : url.substr(0, length)) {
      parts.scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    url.remove_prefix(length + 1);
  }
  // The fragment goes before the query is sought because it may contain "?": "a#b?c" has no query.
  if (const auto hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
  if (const auto question = url.find('?'); question != std::string_view::npos) {
    parts.query = std::string(url.substr(question + 1));
    url = url.substr(0, question);
  }
  if (url.starts_with("//")) {
    url.remove_prefix(2);
    const auto slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    // A colon after the host, outside an IPv6 literal's brackets, starts the port.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // In "[::1]:80" the last colon, at 5, lies past the bracket at 4 and starts the port; in
    // "[::1]" it lies at 2, so the host keeps the whole text, brackets included.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      const std::string_view digits = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
      if (!digits.empty()) {
        int port = 0;
        for (const char c : digits) {
          if (!isDigit(c)) return std::nullopt;
          port = port * 10 + (c - '0');
          // Tested after each digit, so port never exceeds 655359 and a long run of digits cannot
          // overflow int.
          if (port > 65535) return std::nullopt;
        }
        parts.port = port;
      }
    }
    parts.host = std::string(authority);
  }
  parts.path = std::string(url);
  return parts;
}

std::optional<std::string> queryValue(const UrlParts& url, std::string_view name) {
  if (!url.query) return std::nullopt;
  std::string_view rest = *url.query;
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    const auto equals = item.find('=');
    // A name that fails to decode gives none, which equals no string, so the search moves on.
    if (percentDecoded(item.substr(0, equals)) == name) {
      if (equals == std::string_view::npos) return std::nullopt;
      return percentDecoded(item.substr(equals + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

}  // namespace kivo
