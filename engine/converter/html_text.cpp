/*
 * Walks the tokens of a page once, appending to one output string whose last characters decide
 * what white space may follow. Text is decoded, its no-break spaces replaced and its runs
 * collapsed; block tags go through lineBreak(), and skipped elements are passed over whole in the
 * tokeniser.
 */
#include "converter/html_text.h"

#include <set>

#include "converter/html_tokens.h"

namespace tavlen {

namespace {

const std::set<std::string, std::less<>> kSkipped = {"script",   "style",    "head", "title",
                                                     "noscript", "template", "svg"};
const std::set<std::string, std::less<>> kBlocks = {
    "p",     "div", "br",   "li",         "tr",         "h1",      "h2",     "h3",
    "h4",    "h5",  "h6",   "table",      "ul",         "ol",      "dl",     "dt",
    "dd",    "pre", "hr",   "blockquote", "section",    "article", "header", "footer",
    "aside", "nav", "main", "figure",     "figcaption", "address", "form",   "body"};

// Appends text with white-space runs made single spaces (inside pre kept as they are).
void appendText(std::string& out, std::string_view text, bool pre) {
  for (char c : text) {
    bool ws = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (pre || !ws) {
      out += c;
    } else if (!out.empty() && out.back() != ' ' && out.back() != '\n') {
      out += ' ';
    }
  }
}

// No-break spaces (from &nbsp;) become plain spaces, so searches for words around them match.
std::string withPlainSpaces(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      out += ' ';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Trailing spaces go first, then a newline is added unless the text is empty or already ends in
// two. The end of one paragraph and the start of the next thus give two newlines, which is one
// blank line, and further block tags add nothing.
void lineBreak(std::string& out) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
  size_t breaks = 0;
  for (size_t i = out.size(); i > 0 && out[i - 1] == '\n'; --i) ++breaks;
  if (!out.empty() && breaks < 2) out += '\n';
}

}  // namespace

std::string htmlText(std::string_view html) {
  std::string out;
  htmlTokenizer tz(html);
  htmlToken tok;
  int preDepth = 0;
  while (tz.next(tok)) {
    if (tok.type == htmlToken::kind::text) {
      // Decoding comes first, as only it turns &nbsp; into the bytes that withPlainSpaces()
      // replaces.
      appendText(out, withPlainSpaces(decodeEntities(tok.raw)), preDepth > 0);
    } else if (tok.type == htmlToken::kind::startTag) {
      if (kSkipped.count(tok.name)) {
        if (!tok.selfClosing) tz.rawText(tok.name);
      } else if (tok.name == "td" || tok.name == "th") {
        // Cells of one row are parted by tabs; the first cell follows a line break and gets none.
        if (!out.empty() && out.back() != '\n') out += '\t';
      } else if (kBlocks.count(tok.name)) {
        lineBreak(out);
        if (tok.name == "pre") ++preDepth;
      }
    } else if (tok.type == htmlToken::kind::endTag && kBlocks.count(tok.name)) {
      lineBreak(out);
      // A stray end tag must not take the count below zero.
      if (tok.name == "pre" && preDepth > 0) --preDepth;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace tavlen
