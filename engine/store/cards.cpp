#include "store/cards.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

std::vector<std::string> piecesOf(const std::string &full, documentKind kind, fileCard &card) {
  if (kind == documentKind::md || kind == documentKind::text) {
    std::string head = readHead(full, kProseHead);
    if (kind == documentKind::text) return proseLines(head);
    frontMatterSplit split = frontMatter(head);
    std::string body = withoutCodeBlocks(split.body);
    if (auto title = markdownTitle(split, body)) card.title = std::move(*title);
    return proseLines(body);
  }
  if (kind == documentKind::html) return {htmlHeadText(readHead(full, kProseHead))};
  if (kind == documentKind::code || kind == documentKind::csv)
    return splitPieces(readHead(full, kCodeHead), kCodePieces);
  if (kind == documentKind::docx) return {docxText(full)};
  if (kind == documentKind::office) {
    auto text = textutil(full, "txt");
    if (!text.ok()) return {};
    return splitPieces(text.value(), kOfficePieces);
  }
  return {};
}

}  // namespace

mtimeCache<cardPtr> &cardCache() {
  static mtimeCache<cardPtr> cache(kCardCacheLimit);
  return cache;
}

std::string readHead(const std::string &path, size_t n) {
  auto head = readFileHead(path, n);
  if (!head.ok()) return {};
  std::string &bytes = head.value();
  const size_t got = bytes.size();
  if (got == n) {
    size_t lf = bytes.rfind('\n');
    if (lf != std::string::npos && lf >= 1) bytes.resize(lf + 1);
  }
  return removeInvalidUTF8(decodeText(bytes).text);
}

cardPtr getCard(const std::string &root, const std::string &relPath) {
  const std::string full = joinPath(root, relPath);
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return nullptr;
  if (auto hit = cardCache().get(full, st.st_mtim)) return *hit;

  auto card = std::make_shared<fileCard>();
  const std::string name = baseName(relPath);
  card->path = relPath;
  card->kind = docKind(name);
  card->title = name.substr(0, name.size() - fileExtension(name).size());
  card->mtime = unixSeconds(st);
  card->size = static_cast<int64_t>(st.st_size);
  card->stamp = st.st_mtim;
  card->excerpt = excerptOf(piecesOf(full, card->kind, *card));
  cardPtr done = std::move(card);
  cardCache().put(full, st.st_mtim, done);
  return done;
}

std::vector<cardPtr> fileCards(const std::string &root) {
  const auto list = listingCached(root);
  std::vector<cardPtr> cards;
  cards.reserve(list->flat.size());
  for (const auto &rel : list->flat)
    if (auto card = getCard(root, rel)) cards.push_back(std::move(card));
  std::stable_sort(cards.begin(), cards.end(), [](const cardPtr &a, const cardPtr &b) {
    if (a->stamp.tv_sec != b->stamp.tv_sec) return a->stamp.tv_sec > b->stamp.tv_sec;
    return a->stamp.tv_nsec > b->stamp.tv_nsec;
  });
  return cards;
}

}  // namespace tavlen
