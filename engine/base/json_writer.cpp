#include "base/json_writer.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavlen {

void jsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasItem_.empty()) {
    if (hasItem_.back()) out_.push_back(',');
    hasItem_.back() = true;
  }
}

jsonWriter& jsonWriter::beginObject() {
  separate();
  out_.push_back('{');
  hasItem_.push_back(false);
  return *this;
}

jsonWriter& jsonWriter::endObject() {
  out_.push_back('}');
  if (!hasItem_.empty()) hasItem_.pop_back();
  return *this;
}

jsonWriter& jsonWriter::beginArray() {
  separate();
  out_.push_back('[');
  hasItem_.push_back(false);
  return *this;
}

jsonWriter& jsonWriter::endArray() {
  out_.push_back(']');
  if (!hasItem_.empty()) hasItem_.pop_back();
  return *this;
}

jsonWriter& jsonWriter::key(std::string_view name) {
  separate();
  appendJSONString(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

jsonWriter& jsonWriter::str(std::string_view text) {
  separate();
  appendJSONString(out_, text);
  return *this;
}

jsonWriter& jsonWriter::num(double value) {
  separate();
  if (!std::isfinite(value)) {
    failed_ = true;
    out_.push_back('0');
    return *this;
  }
  out_ += formatJSONNumber(value);
  return *this;
}

jsonWriter& jsonWriter::integer(int64_t value) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
  return *this;
}

jsonWriter& jsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

jsonWriter& jsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

jsonWriter& jsonWriter::strings(const std::vector<std::string>& items) {
  beginArray();
  for (const auto& s : items) str(s);
  return endArray();
}

namespace {

// Bytes that pass into a JSON string unchanged: printable ASCII but for " \ < > &.
struct plainTable {
  bool plain[256] = {};
  constexpr plainTable() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
    for (unsigned char c : {'"', '\\', '<', '>', '&'}) plain[c] = false;
  }
};
constexpr plainTable kPlain;

// The end of the run of plain bytes (kPlain) that starts at `i`, 16 bytes at a time where
// the machine allows; the bytes after the last whole block go one by one.
size_t plainRunEnd(std::string_view t, size_t i) {
  const size_t n = t.size();
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&');
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
    // Signed: bytes from 0x80 up compare below 0x1F, as the controls do.
    __m128i plain = _mm_cmpgt_epi8(v, space);
    __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                  _mm_cmpeq_epi8(v, amp)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, plain)));
    if (mask != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~mask));
    i += 16;
  }
#endif
  while (i < n && kPlain.plain[static_cast<unsigned char>(t[i])]) ++i;
  return i;
}

bool isLineOrParagraphSeparator(std::string_view t, size_t i) {
  return static_cast<unsigned char>(t[i]) == 0xE2 && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(t[i + 2]) == 0xA8 ||
          static_cast<unsigned char>(t[i + 2]) == 0xA9);
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  // Room for some escapes too (line feeds, quotes), so that a long text does not make the
  // buffer double near its end.
  out.reserve(out.size() + text.size() + text.size() / 16 + 2);
  out.push_back('"');
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // Copy the longest run that needs no escaping in one go.
    size_t j = i;
    for (;;) {
      j = plainRunEnd(text, j);
      // A run of multi-byte characters (as in Chinese text) before looking for ASCII again.
      while (j < n && static_cast<unsigned char>(text[j]) >= 0x80) {
        size_t len = utf8SequenceLength(text, j);
        if (len == 0 || (len == 3 && isLineOrParagraphSeparator(text, j))) break;
        j += len;
      }
      if (j >= n || !kPlain.plain[static_cast<unsigned char>(text[j])]) break;
    }
    out.append(text.data() + i, j - i);
    i = j;
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else if (utf8SequenceLength(text, i) == 3) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 3;
          continue;
        } else {
          out += "\xEF\xBF\xBD";
        }
    }
    ++i;
  }
  out.push_back('"');
}

std::string formatJSONNumber(double value) {
  char buf[64];
  double a = std::fabs(value);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1e-07" becomes "1e-7": exponents without leading zeros.
    size_t e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size() && s[e + 2] == '0') {
      size_t digits = e + 2;
      while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace tavlen
