/*
 * Rewrites a page token by token, then patches the result into a full document: scrubHTML() runs
 * one scrubber over the source and hands its output to completed(). As tokens stream by,
 * references to loadable things are resolved against the current base and looked up in the
 * resource map; what is found becomes a data: URI and the rest goes. Linked sheets, style elements
 * and style attributes share one CSS pass. The base may change midway, so tokens must be handled
 * in source order.
 */
#include "converter/html_scrub.h"

#include <openssl/evp.h>

#include <algorithm>
#include <set>

#include "converter/html_tokens.h"
#include "converter/text_recode.h"
#include "converter/url_resolve.h"

namespace tavlen {

namespace {

// Elements removed together with everything inside them.
const std::set<std::string, std::less<>> kDroppedWithContent = {
    "script", "iframe", "frame", "frameset", "noembed", "template", "portal"};
// Elements whose tags are removed (their content, such as fallback text, stays).
const std::set<std::string, std::less<>> kDroppedTags = {"object", "applet", "embed", "base",
                                                         "link",   "meta",   "param"};
// Attributes that make a browser fetch what they name.
const std::set<std::string, std::less<>> kFetching = {
    "src",      "poster",  "background", "lowsrc",     "dynsrc", "data",
    "codebase", "archive", "manifest",   "xlink:href", "icon"};
const std::set<std::string, std::less<>> kFetchingLists = {"srcset", "imagesrcset", "ping"};
// Elements whose href is a link to follow rather than something loaded with the page.
const std::set<std::string, std::less<>> kLinkElements = {"a", "area"};

std::string base64(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  size_t done = 0;
  // EVP_EncodeBlock takes an int length: encode in pieces that are a multiple of 3 bytes.
  constexpr size_t kPiece = 3 * 1024 * 1024;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    size_t n = std::min(kPiece, data.size() - at);
    // Only the last piece can have a length that is not a multiple of 3, so padding appears only
    // at the very end and the pieces join into one encoding. The NUL that EVP_EncodeBlock writes
    // after a piece is overwritten by the next.
    done += static_cast<size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + done),
        reinterpret_cast<const unsigned char*>(data.data() + at), static_cast<int>(n)));
  }
  out.resize(done);
  return out;
}

// Style sheet text that cannot end the style element holding it.
std::string unclosable(std::string_view sheet) {
  std::string out;
  size_t i = 0;
  for (size_t at; (at = findNoCase(sheet, "</style", i)) != std::string_view::npos; i = at + 2) {
    out.append(sheet.substr(i, at - i));
    // The HTML parser no longer sees an end tag here, while CSS reads the escaped slash as a plain
    // one. The search resumes behind the two replaced characters, so the name keeps its case.
    out += "<\\/";
  }
  out.append(sheet.substr(i));
  return out;
}

// Holds the state of one page: base_ moves when a base element is met and uris_ keeps encoded
// resources by address, so a scrubber serves a single page. resources_ is only a reference; the
// map must outlive the scrubber.
class scrubber {
 public:
  scrubber(const std::string& baseURL, const resourceMap& resources)
      : base_(baseURL), resources_(resources) {}

  std::string html(std::string_view src);

 private:
  // The data: URI of the resource `ref` names, "" when the archive does not hold it.
  std::string inlined(std::string_view ref, const std::string& base);
  std::string css(std::string_view src, const std::string& base);
  std::string stylesheet(const htmlToken& link);

  std::string base_;
  const resourceMap& resources_;
  std::unordered_map<std::string, std::string> uris_;
};

// A data: reference passes through unchanged. The empty result is the callers' signal to drop the
// attribute or write "none".
std::string scrubber::inlined(std::string_view ref, const std::string& base) {
  if (urlScheme(ref) == "data") return std::string(ref);
  std::string url = resolveURL(base, ref);
  auto it = resources_.find(url);
  if (it == resources_.end()) return {};
  auto cached = uris_.find(url);
  if (cached != uris_.end()) return cached->second;
  std::string mime = it->second.mime.empty() ? "application/octet-stream" : it->second.mime;
  for (char c : mime)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '+' ||
          c == '.'))
      mime = "application/octet-stream";
  std::string uri = "data:" + mime + ";base64," + base64(it->second.data);
  uris_.emplace(url, uri);
  return uri;
}

// CSS with @import rules and image-set() removed and every url() inlined or replaced by
// "none".
std::string scrubber::css(std::string_view src, const std::string& base) {
  std::string out;
  size_t i = 0;
  while (i < src.size()) {
    // The earliest match wins; an absent one is npos, the largest value, and so loses to any found
    // one. In "@import url(a.css);p{}" the import is at 0 and the url at 8: the rule goes, up to
    // the semicolon at 18, and "p{}" is copied.
    size_t imp = findNoCase(src, "@import", i);
    size_t url = findNoCase(src, "url(", i);
    size_t set = findNoCase(src, "image-set(", i);
    size_t next = std::min({imp, url, set});
    if (next == std::string_view::npos) break;
    out.append(src.substr(i, next - i));
    if (next == set) {
      // image-set() names its images as plain strings too: the whole function goes.
      int depth = 0;
      // Counting starts at the name, so the function's own parenthesis takes depth to 1 and a
      // nested url() to 2; the scan stops when depth is 0 again. Left unclosed, it swallows the
      // rest of the sheet.
      size_t j = set;
      for (; j < src.size(); ++j) {
        if (src[j] == '(') ++depth;
        if (src[j] == ')' && --depth == 0) break;
      }
      i = j < src.size() ? j + 1 : src.size();
      out += "none";
      continue;
    }
    if (next == imp) {
      size_t semi = src.find(';', imp);
      i = semi == std::string_view::npos ? src.size() : semi + 1;
      continue;
    }
    size_t j = url + 4;
    while (j < src.size() && (src[j] == ' ' || src[j] == '\t' || src[j] == '\n')) ++j;
    std::string ref;
    size_t close;
    if (j < src.size() && (src[j] == '"' || src[j] == '\'')) {
      // In a quoted reference a parenthesis belongs to the name, so the closing one is looked for
      // only after the end quote.
      size_t q = src.find(src[j], j + 1);
      if (q == std::string_view::npos) q = src.size();
      ref = std::string(src.substr(j + 1, q - j - 1));
      close = src.find(')', q);
    } else {
      close = src.find(')', j);
      ref = std::string(src.substr(j, (close == std::string_view::npos ? src.size() : close) - j));
    }
    i = close == std::string_view::npos ? src.size() : close + 1;
    std::string uri = inlined(ref, base);
    out += uri.empty() ? std::string("none") : "url(\"" + uri + "\")";
  }
  if (i < src.size()) out.append(src.substr(i));
  return out;
}

// A linked style sheet the archive holds, as a style element; "" otherwise.
std::string scrubber::stylesheet(const htmlToken& link) {
  const htmlAttr* rel = link.attr("rel");
  const htmlAttr* href = link.attr("href");
  if (!rel || !href || findNoCase(rel->value, "stylesheet") == std::string::npos) return {};
  // References inside a sheet are relative to the sheet, not the page, so its own address becomes
  // the base for css(): img/a.png in css/site.css means css/img/a.png.
  std::string url = resolveURL(base_, href->value);
  auto it = resources_.find(url);
  if (it == resources_.end()) return {};
  auto text = decodeWebText(it->second.data, it->second.encoding);
  if (!text.ok()) return {};
  return "<style>" + unclosable(css(text.value(), url)) + "</style>";
}

std::string scrubber::html(std::string_view src) {
  std::string out;
  out.reserve(src.size());
  htmlTokenizer tz(src);
  htmlToken tok;
  while (tz.next(tok)) {
    switch (tok.type) {
      case htmlToken::kind::text:
        out.append(tok.raw);
        continue;
      case htmlToken::kind::comment:
        continue;
      case htmlToken::kind::declaration:
        if (findNoCase(tok.raw, "<!doctype") == 0) out.append(tok.raw);
        continue;
      case htmlToken::kind::endTag:
        if (!kDroppedTags.count(tok.name) && !kDroppedWithContent.count(tok.name))
          out += "</" + tok.name + ">";
        continue;
      case htmlToken::kind::startTag:
        break;
    }
    if (kDroppedWithContent.count(tok.name)) {
      if (!tok.selfClosing) tz.rawText(tok.name);
      continue;
    }
    // base and link are also in kDroppedTags, so they must be handled before that test. A new base
    // applies to the tokens that follow it.
    if (tok.name == "base") {
      if (const htmlAttr* href = tok.attr("href")) base_ = resolveURL(base_, href->value);
      continue;
    }
    if (tok.name == "link") {
      out += stylesheet(tok);
      continue;
    }
    if (kDroppedTags.count(tok.name)) continue;
    out += "<" + tok.name;
    for (const htmlAttr& a : tok.attrs) {
      std::string value = a.value;
      if (a.name.rfind("on", 0) == 0 || kFetchingLists.count(a.name) ||
          urlScheme(value) == "javascript" || urlScheme(value) == "vbscript")
        continue;
      // An href outside a and area, as on an SVG image, loads something, so it is treated like
      // src. When it cannot be inlined the attribute goes but the element stays.
      if (kFetching.count(a.name) || (a.name == "href" && !kLinkElements.count(tok.name))) {
        value = inlined(value, base_);
        if (value.empty()) continue;
      } else if (a.name == "style") {
        value = css(value, base_);
      }
      out += " " + a.name;
      // The tokeniser decoded the value, so it has to be escaped anew. A bare attribute such as
      // disabled stays bare.
      if (a.hasValue) out += "=\"" + escapeHTML(value) + "\"";
    }
    out += tok.selfClosing ? "/>" : ">";
    if (tok.name == "style" && !tok.selfClosing) {
      // The content must be taken raw right after the start tag, or CSS text would be read as
      // markup. That call also consumes the source's end tag, hence the one written here.
      out += unclosable(css(tz.rawText("style"), base_)) + "</style>";
    }
  }
  return out;
}

// Position of the start tag `<name` (not a longer name such as header for head), or npos.
size_t findTag(const std::string& doc, std::string_view name, size_t from = 0) {
  std::string open(1, '<');
  open.append(name);
  for (size_t at = from; (at = findNoCase(doc, open, at)) != std::string::npos; ++at) {
    char c = at + open.size() < doc.size() ? doc[at + open.size()] : '>';
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return at;
  }
  return std::string::npos;
}

// Index just past the start tag `<name ...>`, inserting `<name>` at `fallback` when missing.
size_t afterTag(std::string& doc, std::string_view name, size_t fallback) {
  size_t at = findTag(doc, name);
  if (at == std::string::npos) {
    std::string tag(1, '<');
    tag.append(name);
    tag += '>';
    doc.insert(fallback, tag);
    return fallback + name.size() + 2;
  }
  // scrubber::html() writes ">" in attribute values as a character reference, so the first one
  // found closes the tag.
  size_t gt = doc.find('>', at);
  return gt == std::string::npos ? doc.size() : gt + 1;
}

// Declares UTF-8 (the text was re-encoded) and gives the page html, head and body elements
// where it lacks them.
std::string completed(std::string doc) {
  std::string prefix;
  // The doctype is set aside so that an inserted html tag lands after it, and is joined on again
  // at the end.
  size_t lead = doc.find_first_not_of(" \t\r\n");
  if (lead != std::string::npos && findNoCase(doc, "<!doctype", lead) == lead) {
    size_t gt = doc.find('>', lead);
    size_t cut = gt == std::string::npos ? doc.size() : gt + 1;
    prefix = doc.substr(0, cut);
    doc.erase(0, cut);
  }
  if (findTag(doc, "html") == std::string::npos) doc = "<html>" + doc + "</html>";
  size_t htmlEnd = afterTag(doc, "html", 0);
  if (findTag(doc, "head") == std::string::npos) doc.insert(htmlEnd, "<head></head>");
  // Placed first in the head. The page's own meta elements were removed by the scrubber, so no
  // other charset declaration competes with it.
  doc.insert(afterTag(doc, "head", htmlEnd), "<meta charset=\"utf-8\">");
  if (findTag(doc, "body") == std::string::npos) {
    size_t end = doc.size();
    for (size_t at = 0; (at = findNoCase(doc, "</html", at)) != std::string::npos; ++at) end = at;
    doc.insert(end, "</body>");
    size_t headClose = findNoCase(doc, "</head>");
    // The 7 is the length of the head's end tag, so the body opens right after it.
    doc.insert(headClose == std::string::npos ? afterTag(doc, "html", 0) : headClose + 7, "<body>");
  }
  return prefix + doc;
}

}  // namespace

std::string scrubHTML(std::string_view html, const std::string& baseURL,
                      const resourceMap& resources) {
  scrubber s(baseURL, resources);
  return completed(s.html(html));
}

}  // namespace tavlen
