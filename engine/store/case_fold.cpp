/*
 * Lower-cases text one code point at a time with ICU's simple mapping and offers the reverse
 * lookup, from a lower-case form to everything that maps to it. ASCII takes a short path that
 * needs no decoding. The reverse table is built on first use by walking all of Unicode; answers
 * drawn from it are cached under a mutex.
 */
#include "store/case_fold.h"

#include <unicode/uchar.h>

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavlen {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

char32_t lowerOf(char32_t cp) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))); }

std::string utf8Of(char32_t cp) {
  std::string s;
  appendUTF8(s, cp);
  return s;
}

// Code points that other code points lower-case to, with those others (U+212A
// KELVIN SIGN lower-cases to "k", U+0130 to "i", "A" to "a", ...).
using preimageMap = std::unordered_map<char32_t, std::vector<std::string>>;

const preimageMap &foreignPreimages() {
  static const preimageMap map = [] {
    preimageMap m;
    for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
      // Surrogates are not characters of their own and have no valid UTF-8 form.
      if (isSurrogate(cp)) continue;
      char32_t lower = lowerOf(cp);
      // Code points that map to themselves are left out, which keeps the table small;
      // lowerPreimages adds them.
      if (lower != cp) m[lower].push_back(utf8Of(cp));
    }
    return m;
  }();
  return map;
}

}  // namespace

// The result can differ in length from the input: U+212A takes three bytes and becomes the single
// byte "k". Offsets in the folded text therefore do not apply to the original.
std::string foldLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(asciiLower(static_cast<char>(c)));
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t cp = decodeRune(s, i, &len);
    appendUTF8(out, lowerOf(cp));
    i += len;
  }
  return out;
}

bool isASCII(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool bytesContainsFold(std::string_view line, std::string_view query) {
  // Spares the folding for a direct hit: lower-case ASCII folds to itself, so such a hit also
  // exists in the folded line. A miss proves nothing, as "K" may still match "k". An empty query
  // matches every line.
  if (isASCII(query) && line.find(query) != std::string_view::npos) return true;
  return foldLower(line).find(query) != std::string::npos;
}

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0, end = 0, i = 0;
  bool seenText = false;
  while (i < s.size()) {
    size_t len = 0;
    bool valid = utf8SequenceLength(s, i) != 0;
    char32_t cp = decodeRune(s, i, &len);
    if (!valid || !u_isUWhiteSpace(static_cast<UChar32>(cp))) {
      if (!seenText) begin = i;
      seenText = true;
      // Moves on with each code point that is not white space, so inner spaces survive: "  a b "
      // gives begin 2 and end 5. The result is a view into s.
      end = i + len;
    }
    i += len;
  }
  return seenText ? s.substr(begin, end - begin) : std::string_view();
}

const std::vector<std::string> &lowerPreimages(char32_t cp) {
  static std::mutex mu;
  static std::unordered_map<char32_t, std::vector<std::string>> cache;
  // Held through the first building of the table as well. The returned reference outlives the lock
  // because entries are never changed or erased and an unordered_map keeps its elements in place
  // when it grows.
  std::lock_guard lock(mu);
  auto it = cache.find(cp);
  if (it != cache.end()) return it->second;
  std::vector<std::string> all;
  // For "k" the list is "k", "K" and U+212A. For "A" it is empty, since "A" maps to "a" and
  // nothing maps to "A"; the empty list is cached too.
  if (lowerOf(cp) == cp) all.push_back(utf8Of(cp));
  const auto &foreign = foreignPreimages();
  if (auto f = foreign.find(cp); f != foreign.end())
    all.insert(all.end(), f->second.begin(), f->second.end());
  return cache.emplace(cp, std::move(all)).first->second;
}

}  // namespace tavlen
