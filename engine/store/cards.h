// File cards: a title, a short excerpt, the kind, size and modification time of
// every listed document, newest first. Cards are built on the requesting thread
// and kept in the card cache (shared, read-only once stored) until the file's
// modification time changes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/confined_open.h"
#include "store/doc_kind.h"
#include "store/mtime_cache.h"

namespace tavlen {

inline constexpr size_t kProseHead = 32768;  // Markdown, text and HTML
inline constexpr size_t kCodeHead = 4096;    // code and CSV
inline constexpr size_t kOfficePieces = 8;
inline constexpr size_t kCodePieces = 4;
inline constexpr size_t kCardCacheLimit = 5000;

struct fileCard {
  std::string path;  // relative, as in the listing
  documentKind kind = documentKind::none;
  std::string title;    // may be empty
  std::string excerpt;  // at most 120 code points; may be empty
  double mtime = 0;     // seconds since the epoch with fraction
  int64_t size = 0;
  struct timespec stamp {};  // the exact modification time, for ordering
};

using cardPtr = std::shared_ptr<const fileCard>;

// The card cache, keyed by full path and valid for one modification time.
mtimeCache<cardPtr> &cardCache();

// The card of `relPath` in the tree; null when the file cannot be examined
// there (also when a link leads out of the tree).
cardPtr getCard(treeRoot tree, const std::string &relPath);

// The cards of every document of the listing, newest first (equal times in
// listing order).
std::vector<cardPtr> fileCards(treeRoot tree);

// The first `n` bytes of an open file, cut after their last line feed when all
// `n` were read, decoded and without invalid UTF-8; empty when it cannot be
// read.
std::string readHead(int fd, size_t n);

}  // namespace tavlen
