/*
 * Builds one card per listed document and remembers it by full path and modification time. A
 * request walks the cached listing, opens each file inside the tree, and reads its content only
 * when the cache has no card for that time. The kind, taken from the name, decides how much is
 * read and how it is cut into pieces, which are then joined into the excerpt. Finished cards are
 * shared as const.
 */
#include "store/cards.h"

#include <algorithm>
#include <optional>

#include "base/file_io.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "store/cards_text.h"
#include "store/conversion.h"
#include "store/doc_kind.h"
#include "store/html_text.h"
#include "store/listing.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

// The pieces of text a card's excerpt is made of, read from the opened document; none when
// its conversion was interrupted, so that the card is made again next time.
std::optional<std::vector<std::string>> piecesOf(const examinedFile &doc, documentKind kind,
                                                 fileCard &card) {
  // No value and an empty list differ: an empty list gives a card with an empty excerpt that is
  // cached, no value a card that is not.
  if (!doc.readable) return std::vector<std::string>{};
  const int fd = doc.fd.get();
  if (kind == documentKind::md || kind == documentKind::text) {
    std::string head = readHead(fd, kProseHead);
    if (kind == documentKind::text) return proseLines(head);
    frontMatterSplit split = frontMatter(head);
    std::string body = withoutCodeBlocks(split.body);
    // Without a title of its own the document keeps the one getCard took from the file name.
    if (auto title = markdownTitle(split, body)) card.title = std::move(*title);
    return proseLines(body);
  }
  if (kind == documentKind::html) return std::vector{htmlHeadText(readHead(fd, kProseHead))};
  if (kind == documentKind::code || kind == documentKind::csv)
    return splitPieces(readHead(fd, kCodeHead), kCodePieces);
  if (kind == documentKind::docx) return std::vector{docxText(fd)};
  if (kind == documentKind::office) {
    auto text = textutil(fd, card.path, "txt");
    if (text.ok()) return splitPieces(text.value(), kOfficePieces);
    // Only a settled failure falls through to the empty list and may be cached; any other is tried
    // again on the next request.
    if (!conversionSettled(text.error())) return std::nullopt;
  }
  return std::vector<std::string>{};
}

}  // namespace

mtimeCache<cardPtr> &cardCache() {
  static mtimeCache<cardPtr> cache(kCardCacheLimit);
  return cache;
}

std::string readHead(int fd, size_t n) {
  auto head = readDescriptorHead(fd, n);
  if (!head.ok()) return {};
  std::string &bytes = head.value();
  // Fewer than n bytes means the file ended, so its last line is whole and stays. With n bytes
  // read and the last line feed at 4000, 4001 bytes remain; a head without a line feed is kept
  // uncut.
  if (bytes.size() == n) {
    size_t lf = bytes.rfind('\n');
    if (lf != std::string::npos && lf >= 1) bytes.resize(lf + 1);
  }
  return removeInvalidUTF8(decodeText(bytes).text);
}

cardPtr getCard(treeRoot tree, const std::string &relPath) {
  // Opened without waiting, should the file have been replaced by a named pipe.
  auto doc = examineInTree(tree, relPath);
  if (!doc.ok()) return nullptr;
  const struct stat &st = doc->st;
  const std::string full = joinPath(std::string(tree.path), relPath);
  if (auto hit = cardCache().get(full, st)) return *hit;

  auto card = std::make_shared<fileCard>();
  const std::string name = baseName(relPath);
  card->path = relPath;
  card->kind = docKind(name);
  // The extension includes its dot: "notes.md" gives "notes".
  card->title = name.substr(0, name.size() - fileExtension(name).size());
  card->mtime = unixSeconds(st);
  card->size = static_cast<int64_t>(st.st_size);
  card->stamp = st.st_mtim;
  const auto pieces = piecesOf(doc.value(), card->kind, *card);
  if (pieces) card->excerpt = excerptOf(*pieces);
  cardPtr done = std::move(card);
  // Stored under the st taken before the content was read, so a file written to meanwhile has a
  // newer time and misses the cache next time.
  if (pieces) cardCache().put(full, st, done);
  return done;
}

std::vector<cardPtr> fileCards(treeRoot tree) {
  const auto list = listingCached(std::string(tree.path));
  std::vector<cardPtr> cards;
  cards.reserve(list->flat.size());
  // A listed file that can no longer be examined is left out, so there may be fewer cards than
  // listed paths.
  for (const auto &rel : list->flat)
    if (auto card = getCard(tree, rel)) cards.push_back(std::move(card));
  // Compares the timespec, not mtime: a double near 1.7e9 seconds resolves only about 240 ns,
  // which would make close times equal.
  std::stable_sort(cards.begin(), cards.end(), [](const cardPtr &a, const cardPtr &b) {
    if (a->stamp.tv_sec != b->stamp.tv_sec) return a->stamp.tv_sec > b->stamp.tv_sec;
    return a->stamp.tv_nsec > b->stamp.tv_nsec;
  });
  return cards;
}

}  // namespace tavlen
