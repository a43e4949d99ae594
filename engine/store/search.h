// Full-text search over the documents of the listing: file names first, then
// contents, smallest document first, within a time budget and a hit limit. Runs
// on the requesting thread; reads the shared listing and text cache under their
// own locks, keeps hits private.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/confined_open.h"

namespace tavlen {

inline constexpr size_t kQueryRunes = 200;  // longer queries are cut
inline constexpr size_t kHitTextRunes = 200;
inline constexpr size_t kMaxHits = 300;
inline constexpr std::chrono::milliseconds kSearchBudget{2500};

struct searchHit {
  std::string path;  // relative, as in the listing
  int64_t line = 0;  // from 1; 0 for a match of the file name
  std::string text;  // the matching line, trimmed and cut; empty for a name match
};

struct searchResult {
  std::vector<searchHit> hits;
  bool partial = false;  // stopped before visiting every document
  int64_t scanned = 0;   // documents visited by the content pass
  int64_t total = 0;     // documents in the listing
  int64_t big = 0;       // line-scanned documents of which only the first 8 MiB were read
};

// Searches the documents of the tree's listing for `query` (trimmed, at most 200
// code points), case-insensitively by Unicode simple lower-casing. Documents are
// read beneath the root: one that a link leads out of the tree has no content.
searchResult searchFilesCtx(treeRoot tree, std::string_view query);

}  // namespace tavlen
