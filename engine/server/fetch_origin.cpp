/*
 * Decides, from the browser's own request marks and a key derived from the token, whether a load
 * of a tree file goes on, is refused or is redirected. judgeFetchOrigin acts on the head and sends
 * a browser that opens an unkeyed view to the keyed address; unkeyedView later strips the key, so
 * that the view route sees a plain path. Both recognise the key through afterKey, and viewKey
 * computes it anew on each call, so nothing is stored here.
 */
#include "server/fetch_origin.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <string_view>

#include "base/respond.h"
#include "base/server_state.h"

namespace tavlen {

namespace {

constexpr std::string_view kRawPath = "/raw";
constexpr std::string_view kViewPrefix = "/view/";
constexpr std::string_view kKeyLabel = "tavlen view key\n";
constexpr size_t kKeyBytes = 16;

bool headerIs(const request& r, std::string_view name, std::string_view value) {
  const std::string* v = r.headerValue(name);
  return v && *v == value;
}

// What follows a view address's key when `path` is one with this run's key.
std::optional<std::string_view> afterKey(const server& s, std::string_view path) {
  if (!path.starts_with(kViewPrefix)) return std::nullopt;
  const std::string key = viewKey(s);
  const std::string_view rest = path.substr(kViewPrefix.size());
  // The size test comes first, so that the slash and the compared bytes exist. With KEY as the 32
  // digits, "/view/KEY/a/b.html" yields "a/b.html" and "/view/KEY" alone yields none.
  if (rest.size() <= key.size() || rest[key.size()] != '/' ||
      CRYPTO_memcmp(rest.data(), key.data(), key.size()) != 0)
    return std::nullopt;
  return rest.substr(key.size() + 1);
}

void appendHex(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

bool unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// The decoded path written for a Location header, every byte but the unreserved ones and "/"
// as %xx.
std::string pathForLocation(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (unreserved(c)) {
      out += c;
      continue;
    }
    out += '%';
    appendHex(out, static_cast<unsigned char>(c));
  }
  return out;
}

// The request target's query with its "?", as sent; empty without one.
std::string_view rawQuery(std::string_view target) {
  // The fragment is cut first, so that a "?" inside it is not taken for a query: "/view/a?x=1#b?c"
  // gives "?x=1".
  target = target.substr(0, target.find('#'));
  const size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q);
}

}  // namespace

bool foreignInclude(const request& head) {
  const std::string* site = head.headerValue("Sec-Fetch-Site");
  if (!site || *site == "same-origin" || *site == "none") return false;
  return !(headerIs(head, "Sec-Fetch-Mode", "navigate") &&
           headerIs(head, "Sec-Fetch-Dest", "document"));
}

std::string viewKey(const server& s) {
  const std::string input = std::string(kKeyLabel) + s.token;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  std::string key;
  for (size_t i = 0; i < kKeyBytes; ++i) appendHex(key, digest[i]);
  return key;
}

std::optional<answer> judgeFetchOrigin(const server& s, const request& head) {
  const bool view = head.path.starts_with(kViewPrefix);
  // A keyed address passes before the origin check, since a view's own loads are marked as foreign
  // and would be refused by it.
  if ((head.path != kRawPath && !view) || (view && afterKey(s, head.path))) return std::nullopt;
  answer a;
  if (foreignInclude(head)) {
    sendText(a, 403, "forbidden origin");
    return a;
  }
  if (!view || !headerIs(head, "Sec-Fetch-Mode", "navigate")) return std::nullopt;
  // The path was decoded and has to be encoded again, while the query is still as sent: a target
  // of "/view/a%20b?x=1" leads to "/view/KEY/a%20b?x=1".
  const std::string keyed = std::string(kViewPrefix) + viewKey(s) + "/" +
                            pathForLocation(head.path.substr(kViewPrefix.size())) +
                            std::string(rawQuery(head.target));
  send(a, 307, "", kTextType, false, {{"Location", keyed}});
  return a;
}

std::optional<request> unkeyedView(const server& s, const request& r) {
  const auto rest = afterKey(s, r.path);
  if (!rest) return std::nullopt;
  request plain = r;
  plain.path = std::string(kViewPrefix) + std::string(*rest);
  return plain;
}

}  // namespace tavlen
