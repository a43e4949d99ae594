// The content scan of one text document for search: the lines that contain a
// folded query, streamed through a 1 MiB buffer over at most the first 8 MiB of
// the file, or found in a text already in memory. Runs on the caller's thread;
// a prepared query is immutable and serves every document of one search.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/search_finder.h"

namespace tavlen {

using scanClock = std::chrono::steady_clock;

// Receives a hit's line number (from 1) and its line without line end or
// invalid UTF-8; answers whether the search wants more hits.
using hitSink = std::function<bool(int64_t line, std::string_view text)>;

inline constexpr int64_t kScanLimit = 8388608;    // bytes of a file ever read
inline constexpr size_t kScanBuffer = 1048576;    // read buffer
inline constexpr int64_t kDeadlineEvery = 16384;  // lines between two looks at the clock
inline constexpr int kHitsPerDocument = 15;

// A query (lower-cased with foldLower) with the needles that find its candidate
// lines, worked out once per search rather than once per document.
class scanQuery {
 public:
  explicit scanQuery(std::string_view folded);

  std::string_view text() const { return text_; }
  // Empty when no needle can be formed (the query is all U+FFFD): every line is
  // judged then.
  const std::vector<asciiFoldFinder> &needles() const { return needles_; }
  // Whether the needles find every matching line in the file's own bytes,
  // whatever its encoding; otherwise a GB18030 file must be decoded first.
  bool rawBytes() const { return rawBytes_; }

 private:
  std::string text_;
  std::vector<asciiFoldFinder> needles_;
  bool rawBytes_ = false;
};

// Scans the open regular file `fd`, of `size` bytes when it was examined (which sizes the read
// buffer, so that small files cost small reads), from its start for `query`. False when it
// stopped because `deadline` passed, true otherwise (a file that cannot be read has no hits).
// Searches the whole buffer for the query and judges only the lines around a candidate.
bool scanFile(int fd, int64_t size, const scanQuery &query, scanClock::time_point deadline,
              const hitSink &onHit);

// The same answers, judging every line in turn; the reference the fast scan is
// held to.
bool scanFileByLines(int fd, int64_t size, const scanQuery &query, scanClock::time_point deadline,
                     const hitSink &onHit);

// False only when no line of the text that decodeText makes of `bytes`, with any stretches of
// it each replaced by one space (HTML with its tags blanked), can match `query`: the query
// holds no space and its needles find every match in a document's own bytes, and no needle
// occurs in `bytes`. Spares converting a document that cannot match.
bool mayMatchDecoded(std::string_view bytes, const scanQuery &query);

// The lines of `text` (split at "\n", numbered from 1) that contain `query`
// (non-empty) once lower-cased, each handed on
// without its line feed, until `onHit` declines or the document's 15th hit.
void scanText(std::string_view text, const scanQuery &query, const hitSink &onHit);

}  // namespace tavlen
