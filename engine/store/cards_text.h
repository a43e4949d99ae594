// The text rules of file cards: Markdown front matter and titles, the pieces of
// text taken from each kind's head, and the excerpt made of them. Pure
// functions over RE2 patterns compiled once; safe from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

inline constexpr size_t kExcerptRunes = 120;
inline constexpr size_t kProseLines = 4;

struct frontMatterSplit {
  std::map<std::string, std::string> keys;  // lower-cased key to trimmed value
  std::string body;                         // the text after the block (all of it without one)
};

// Splits off a block that opens with a "---" line and closes with the next
// "---" or "..." line; only "key: value" lines of the block are kept, later
// keys replacing earlier ones.
frontMatterSplit frontMatter(std::string_view text);

// The title of a Markdown document: the front matter's "title" without
// surrounding quotes, else its first level-1 or level-2 heading without inline
// markup (possibly empty); none when neither exists. `body` is the text after
// the front matter.
std::optional<std::string> markdownTitle(const frontMatterSplit &split, std::string_view body);

// `body` with every fenced code block replaced by one space.
std::string withoutCodeBlocks(std::string_view body);

// The first four prose lines of Markdown or plain text: headings, tables,
// rules, images and blank lines passed over, quote markers and list bullets
// stripped.
std::vector<std::string> proseLines(std::string_view text);

// `text` split at line feeds into at most `parts` parts (the last holds the
// rest), each trimmed; empty parts are left out.
std::vector<std::string> splitPieces(std::string_view text, size_t parts);

// The pieces joined, inline markup removed (a link keeps its text), white space
// collapsed, trimmed, at most 120 code points.
std::string excerptOf(const std::vector<std::string> &pieces);

}  // namespace tavlen
