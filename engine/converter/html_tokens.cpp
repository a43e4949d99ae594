/*
 * Splits a page into consecutive tokens without building a tree. htmlTokenizer keeps one position
 * in the input: next() takes the token starting there and moves past it, and rawText() moves the
 * same position over an element's content, so it must be called right after the start tag it
 * belongs to. Token source and raw content are views, so the input has to outlive them. Broken
 * markup is not an error; an unclosed construct runs to the end of the input.
 */
#include "converter/html_tokens.h"

#include <cctype>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavlen {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_';
}

struct namedEntity {
  std::string_view name;
  char32_t cp;
};
// Names match exactly, case included; a reference not listed stays as written in the source.
constexpr namedEntity kEntities[] = {
    {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},     {"mdash", 0x2014}, {"ndash", 0x2013},
    {"hellip", 0x2026}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"middot", 0xB7},   {"times", 0xD7},   {"bull", 0x2022},  {"trade", 0x2122}, {"yen", 0xA5},
};

}  // namespace

// Names are stored in lower case and compared exactly, so ask in lower case. Of duplicate
// attributes the first is found. The pointer leads into attrs and is no longer valid once the
// token is reused.
const htmlAttr* htmlToken::attr(std::string_view attrName) const {
  for (const htmlAttr& a : attrs)
    if (a.name == attrName) return &a;
  return nullptr;
}

size_t findNoCase(std::string_view hay, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && asciiLower(hay[i + j]) == asciiLower(needle[j])) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool htmlTokenizer::next(htmlToken& tok) {
  if (pos_ >= s_.size()) return false;
  tok = htmlToken{};
  size_t start = pos_;
  auto finish = [&](size_t end, htmlToken::kind k) {
    pos_ = end;
    tok.type = k;
    tok.raw = s_.substr(start, end - start);
    return true;
  };
  if (s_[pos_] != '<' || pos_ + 1 >= s_.size()) {
    // The search starts one character on, so even a lone "<" yields a token and the position
    // advances.
    size_t lt = s_.find('<', pos_ + 1);
    return finish(lt == std::string_view::npos ? s_.size() : lt, htmlToken::kind::text);
  }
  if (s_.compare(pos_, 4, "<!--") == 0) {
    size_t end = s_.find("-->", pos_ + 4);
    return finish(end == std::string_view::npos ? s_.size() : end + 3, htmlToken::kind::comment);
  }
  char c1 = s_[pos_ + 1];
  if (c1 == '!' || c1 == '?') {
    size_t end = s_.find('>', pos_);
    return finish(end == std::string_view::npos ? s_.size() : end + 1,
                  htmlToken::kind::declaration);
  }
  bool closing = c1 == '/';
  size_t i = pos_ + (closing ? 2 : 1);
  if (i >= s_.size() || !std::isalpha(static_cast<unsigned char>(s_[i]))) {
    // A "<" that opens no tag is text.
    size_t lt = s_.find('<', pos_ + 1);
    return finish(lt == std::string_view::npos ? s_.size() : lt, htmlToken::kind::text);
  }
  while (i < s_.size() && nameChar(s_[i])) tok.name += asciiLower(s_[i++]);
  // Attributes, up to the closing ">" (quoted values may hold ">").
  for (;;) {
    while (i < s_.size() && (space(s_[i]) || s_[i] == '/')) {
      if (s_[i] == '/') tok.selfClosing = true;
      ++i;
    }
    if (i >= s_.size()) break;
    if (s_[i] == '>') {
      ++i;
      break;
    }
    // A slash counts only when nothing but space or more slashes stands between it and the closing
    // ">"; an attribute after it cancels it.
    tok.selfClosing = false;
    htmlAttr a;
    while (i < s_.size() && !space(s_[i]) && s_[i] != '>' && s_[i] != '=' &&
           !(s_[i] == '/' && i + 1 < s_.size() && s_[i + 1] == '>'))
      a.name += asciiLower(s_[i++]);
    while (i < s_.size() && space(s_[i])) ++i;
    if (i < s_.size() && s_[i] == '=') {
      ++i;
      while (i < s_.size() && space(s_[i])) ++i;
      size_t vs = i, ve;
      if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
        char q = s_[i];
        vs = i + 1;
        ve = s_.find(q, vs);
        if (ve == std::string_view::npos) ve = s_.size();
        i = ve < s_.size() ? ve + 1 : ve;
      } else {
        while (i < s_.size() && !space(s_[i]) && s_[i] != '>') ++i;
        // Only space or ">" ends an unquoted value, so in href=a/ the slash is part of the value.
        ve = i;
      }
      a.value = decodeEntities(s_.substr(vs, ve - vs));
      a.hasValue = true;
    }
    // An end tag's attributes are read just to find its ">". A nameless one, as from a stray "=",
    // is skipped.
    if (!closing && !a.name.empty()) tok.attrs.push_back(std::move(a));
  }
  return finish(i, closing ? htmlToken::kind::endTag : htmlToken::kind::startTag);
}

std::string_view htmlTokenizer::rawText(std::string_view tagName) {
  std::string endTag = "</" + std::string(tagName);
  size_t at = pos_;
  for (;;) {
    at = findNoCase(s_, endTag, at);
    if (at == std::string_view::npos) {
      std::string_view content = s_.substr(pos_);
      pos_ = s_.size();
      return content;
    }
    size_t after = at + endTag.size();
    // The name must end here: inside script, an end tag for "scripts" is still content and the
    // search goes on behind it.
    if (after >= s_.size() || space(s_[after]) || s_[after] == '>' || s_[after] == '/') break;
    at = after;
  }
  std::string_view content = s_.substr(pos_, at - pos_);
  size_t gt = s_.find('>', at);
  pos_ = gt == std::string_view::npos ? s_.size() : gt + 1;
  return content;
}

std::string decodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t semi = s.find(';', i);
    // The highest code point in hex, &#x10FFFF; fits, with 9 from ampersand to semicolon. Anything
    // longer or unclosed keeps its "&", as in a=1&b=2.
    if (semi != std::string_view::npos && semi - i <= 10) {
      std::string_view ref = s.substr(i + 1, semi - i - 1);
      char32_t cp = 0;
      if (ref.size() > 1 && ref[0] == '#') {
        bool hexRef = ref[1] == 'x' || ref[1] == 'X';
        std::string_view digits = ref.substr(hexRef ? 2 : 1);
        bool ok = !digits.empty();
        for (char d : digits) {
          int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                  : hexRef && std::isxdigit(static_cast<unsigned char>(d))
                      ? asciiLower(d) - 'a' + 10
                      : -1;
          if (v < 0) ok = false;
          // Growth stops once past the last code point, so cp cannot overflow. For &#233; it runs
          // 2, 23, 233.
          if (ok && cp <= 0x10FFFF) cp = cp * (hexRef ? 16 : 10) + static_cast<char32_t>(v);
        }
        if (ok) {
          // Zero, surrogates and values beyond Unicode become the replacement character, so what
          // is appended is valid UTF-8.
          if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
          appendUTF8(out, cp);
          i = semi + 1;
          continue;
        }
      } else {
        for (const namedEntity& e : kEntities) {
          if (e.name == ref) {
            cp = e.cp;
            break;
          }
        }
        if (cp) {
          appendUTF8(out, cp);
          i = semi + 1;
          continue;
        }
      }
    }
    // The "&" alone is copied and the scan goes on behind it. Decoded output is not scanned again:
    // &amp;lt; gives &lt; and not "<".
    out += s[i++];
  }
  return out;
}

std::string escapeHTML(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tavlen
