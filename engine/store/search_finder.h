// Byte-level search primitives of the content scan: a vectorised finder for a
// needle whose lower-case ASCII letters match in either case (a pair of its
// rarest bytes tested 16 positions at a time, then a verified compare) and a
// line-feed counter. Immutable after construction; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlen {

class asciiFoldFinder {
 public:
  // `query`: non-empty; its lower-case ASCII letters match either case, all
  // other bytes (capitals, bytes of 0x80 and above) only themselves.
  explicit asciiFoldFinder(std::string_view query);

  // The first position at or after `from` where `text` holds the query so, or
  // npos.
  size_t find(std::string_view text, size_t from) const;

 private:
  bool matchesAt(const char *p) const;

  std::string query_;
  size_t pos1_ = 0, pos2_ = 0;  // offsets of the two probe bytes in the query
  uint8_t byte1_ = 0, byte2_ = 0;
  uint8_t fold1_ = 0,
          fold2_ = 0;  // 0x20 for lower-case letters: OR-ing it folds the cases
};

// Line-feed bytes in `text`.
size_t countLineFeeds(std::string_view text);

}  // namespace tavlen
