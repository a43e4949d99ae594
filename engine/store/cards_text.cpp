/*
 * Reduces the head of a document to a title and a short excerpt. Markdown passes through in order:
 * the front matter is split off, code blocks are blanked out, then title and prose lines are taken
 * from what remains. Other kinds enter at the piece stage, and all pieces end in one excerpt step,
 * where markup and white space are cleaned up.
 */
#include "store/cards_text.h"

#include <re2/re2.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "store/case_fold.h"

namespace tavlen {

namespace {

// Leftmost-first alternation (RE2's default), "\s" and "\w" ASCII as RE2 has
// them.
const RE2 &pattern(const char *text) {
  // Each caller holds the result in a function-local static, so a pattern is compiled once, on
  // first use. It is never deleted and thus stays usable while other statics are destroyed at
  // exit.
  RE2::Options opts;
  opts.set_log_errors(false);
  return *new RE2(text, opts);
}

const RE2 &frontMatterBlock() {
  // The lazy group stops at the first closing line. Without (?m) the final $ means the end of the
  // text, so "----" does not close a block.
  static const RE2 &re =
      pattern(R"(^---[ \t]*\r?\n([\s\S]*?)\r?\n(?:---|\.\.\.)[ \t]*(?:\r?\n|$))");
  return re;
}
const RE2 &frontMatterLine() {
  static const RE2 &re = pattern(R"(^([A-Za-z_][\w-]*):\s*(.*)$)");
  return re;
}
const RE2 &fencedCodeBlock() {
  // (?s) lets the match span lines. A fence left open, as when the head was cut inside it, does
  // not match and stays in the text.
  static const RE2 &re = pattern(R"((?s)```.*?```)");
  return re;
}
const RE2 &firstHeading() {
  static const RE2 &re = pattern(R"((?m)^#{1,2}\s+(.+)$)");
  return re;
}
const RE2 &inlineMarkup() {
  // The image alternative takes "![a](b)" whole; without it the link alternative would leave "!a".
  // Only a link fills group 1.
  static const RE2 &re = pattern(R"(!\[[^\]]*\]\([^)]*\)|\[([^\]]*)\]\([^)]*\)|[*_`~])");
  return re;
}
const RE2 &whiteSpaceRun() {
  static const RE2 &re = pattern(R"(\s+)");
  return re;
}
std::string_view trimQuotes(std::string_view s) {
  size_t b = s.find_first_not_of("\"'");
  // A value of nothing but quotes becomes empty, which sends markdownTitle on to the headings.
  // Past this test the search from the end always finds a character.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of("\"'") - b + 1);
}

}  // namespace

frontMatterSplit frontMatter(std::string_view text) {
  frontMatterSplit out;
  re2::StringPiece groups[2];
  if (!frontMatterBlock().Match(text, 0, text.size(), RE2::ANCHOR_START, groups, 2)) {
    out.body = std::string(text);
    return out;
  }
  // A view into text, not a copy. For "---\ntitle: X\n---\nHi" it holds "title: X", the whole
  // match is 17 bytes, and the body is "Hi".
  std::string_view inner(groups[1].data(), groups[1].size());
  while (true) {
    size_t lf = inner.find('\n');
    std::string_view line = inner.substr(0, lf);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string key, value;
    if (RE2::FullMatch(line, frontMatterLine(), &key, &value))
      out.keys[asciiLower(key)] = std::string(trimSpace(value));
    if (lf == std::string_view::npos) break;
    inner.remove_prefix(lf + 1);
  }
  out.body = std::string(text.substr(groups[0].size()));
  return out;
}

std::optional<std::string> markdownTitle(const frontMatterSplit &split, std::string_view body) {
  if (auto it = split.keys.find("title"); it != split.keys.end()) {
    std::string_view v = trimQuotes(it->second);
    if (!v.empty()) return std::string(v);
  }
  std::string heading;
  if (!RE2::PartialMatch(body, firstHeading(), &heading)) return std::nullopt;
  RE2::GlobalReplace(&heading, inlineMarkup(), "");
  return std::string(trimSpace(heading));
}

std::string withoutCodeBlocks(std::string_view body) {
  std::string out(body);
  RE2::GlobalReplace(&out, fencedCodeBlock(), " ");
  return out;
}

std::vector<std::string> proseLines(std::string_view text) {
  std::vector<std::string> pieces;
  while (pieces.size() < kProseLines) {
    size_t lf = text.find('\n');
    std::string_view line = trimSpace(text.substr(0, lf));
    // The tests see the trimmed line, so an indented heading or table row is skipped too.
    bool skip = line.empty() || line.starts_with("#") || line.starts_with("|") ||
                line.starts_with("---") || line.starts_with("![");
    if (!skip) {
      // Strips any mix of these characters: "> - item" gives "item".
      size_t start = line.find_first_not_of("> -*+");
      pieces.emplace_back(start == std::string_view::npos ? std::string_view()
                                                          : line.substr(start));
    }
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return pieces;
}

std::vector<std::string> splitPieces(std::string_view text, size_t parts) {
  std::vector<std::string> pieces;
  for (size_t n = 1;; ++n) {
    // The last part gets no line feed and so takes the rest. Empty parts still count:
    // "a\n\nb\nc\nd" in 4 parts gives "a", "b" and "c\nd".
    size_t lf = n < parts ? text.find('\n') : std::string_view::npos;
    std::string_view piece = trimSpace(text.substr(0, lf));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return pieces;
}

std::string excerptOf(const std::vector<std::string> &pieces) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += pieces[i];
  }
  // Group 1 is empty for images and single marks, so "[a](b) *c*" becomes "a c". This runs before
  // the white-space step because removals can leave double spaces, and cutting comes last so that
  // the limit counts only kept text.
  RE2::GlobalReplace(&joined, inlineMarkup(), "\\1");
  RE2::GlobalReplace(&joined, whiteSpaceRun(), " ");
  return std::string(truncRunes(trimSpace(joined), kExcerptRunes));
}

}  // namespace tavlen
