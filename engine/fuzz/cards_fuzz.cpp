// File cards from arbitrary file heads: the input becomes a Markdown, text, HTML, CSV and
// code file, each carded as the cards route does, and goes through the card text rules
// directly as well. Titles and excerpts are valid UTF-8 and an excerpt holds at most 120 code
// points; the front matter's keys are lower case and its body a suffix of the text.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/confined_open.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "store/cards.h"
#include "store/cards_text.h"
#include "store/html_text.h"

namespace {

constexpr const char* kNames[] = {"card.md", "card.txt", "card.html", "card.csv", "card.py"};

void checkExcerpt(const std::string& excerpt) {
  fuzz::check(tavlen::isValidUTF8(excerpt), "an excerpt is not valid UTF-8");
  fuzz::check(tavlen::runeCount(excerpt) <= tavlen::kExcerptRunes, "an excerpt is too long");
}

void checkCards(std::string_view bytes) {
  // The same names every run, each with a new modification time, so that the card cache
  // never answers from an earlier input and holds one card per name.
  static const std::string root = tavlen::resolvePath(fuzz::scratchDir());
  static const tavlen::uniqueFd rootFd = [] {
    tavlen::result<tavlen::uniqueFd> opened = tavlen::openRootDir(root);
    fuzz::check(opened.ok(), "cannot open the scratch folder");
    return std::move(opened.value());
  }();
  static time_t run = 0;
  const timespec stamp{++run, 0};
  const timespec times[2] = {stamp, stamp};
  for (const char* name : kNames) {
    const std::string file = root + "/" + name;
    fuzz::writeFile(file, bytes);
    fuzz::check(::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0, "cannot set a file's time");
    const tavlen::cardPtr card = tavlen::getCard({root, rootFd.get()}, name);
    fuzz::check(card != nullptr, "a readable file has no card");
    fuzz::check(tavlen::isValidUTF8(card->title), "a card title is not valid UTF-8");
    checkExcerpt(card->excerpt);
  }
}

void checkTextRules(std::string_view bytes) {
  const std::string text = tavlen::removeInvalidUTF8(bytes);
  const tavlen::frontMatterSplit split = tavlen::frontMatter(text);
  fuzz::check(std::string_view(text).ends_with(split.body), "the body is not the text's end");
  for (const auto& [key, value] : split.keys) {
    fuzz::check(tavlen::asciiLower(key) == key, "a front matter key is not lower case");
    fuzz::check(tavlen::isValidUTF8(value), "a front matter value is not valid UTF-8");
  }
  const std::string body = tavlen::withoutCodeBlocks(split.body);
  if (auto title = tavlen::markdownTitle(split, body))
    fuzz::check(tavlen::isValidUTF8(*title), "a title is not valid UTF-8");
  const auto lines = tavlen::proseLines(body);
  fuzz::check(lines.size() <= tavlen::kProseLines, "too many prose lines");
  checkExcerpt(tavlen::excerptOf(lines));
  const size_t parts = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 9 + 1;
  const auto pieces = tavlen::splitPieces(text, parts);
  fuzz::check(pieces.size() <= parts, "too many pieces");
  for (const auto& piece : pieces) fuzz::check(!piece.empty(), "an empty piece");
  checkExcerpt(tavlen::excerptOf(pieces));
  checkExcerpt(tavlen::excerptOf({tavlen::htmlHeadText(text)}));
  const std::string blanked = tavlen::blankTags(text);
  fuzz::check(blanked.size() <= text.size(), "blanking tags made the text longer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkTextRules(bytes);
  checkCards(bytes);
  return 0;
}
