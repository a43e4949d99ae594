/*
 * Picks two probe bytes of the query at construction, then tests just those offsets over blocks of
 * text and compares the whole query where both agree. A scalar loop finishes the tail, or does all
 * the work without SSE2. The line-feed counter follows the same block-then-tail shape but shares
 * no state with the finder.
 */
#include "store/search_finder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlen {

namespace {

bool isLetter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// How rare a byte is in ordinary text, either case of a letter together; higher
// is rarer.
int rarity(uint8_t c) {
  static constexpr std::string_view kCommonFirst =
      " etaoinsrhldcum\nfpgwybv.,-k\t\r0123456789xjqz/:'\"()=_*#;";
  uint8_t key = isLetter(c) ? (c | 0x20) : c;
  size_t at = kCommonFirst.find(static_cast<char>(key));
  // Bytes missing from the table outrank all in it: 1000 for ASCII, 1001 for the rest.
  return at == std::string_view::npos ? 1000 + (key >= 0x80) : static_cast<int>(at);
}

}  // namespace

// For "the" the ranks are t 2, h 9, e 1, so the probes are h at offset 1 and t at offset 0. A tie
// keeps the earlier offset, and a one-byte query probes offset 0 twice.
asciiFoldFinder::asciiFoldFinder(std::string_view query) : query_(query) {
  for (size_t i = 1; i < query_.size(); ++i)
    if (rarity(query_[i]) > rarity(query_[pos1_])) pos1_ = i;
  pos2_ = pos1_ == 0 && query_.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < query_.size(); ++i)
    if (i != pos1_ && query_[i] != query_[pos1_] && rarity(query_[i]) > rarity(query_[pos2_]))
      pos2_ = i;
  byte1_ = static_cast<uint8_t>(query_[pos1_]);
  byte2_ = static_cast<uint8_t>(query_[pos2_]);
  fold1_ = isLower(byte1_) ? 0x20 : 0;
  fold2_ = isLower(byte2_) ? 0x20 : 0;
}

bool asciiFoldFinder::matchesAt(const char *p) const {
  for (size_t i = 0; i < query_.size(); ++i) {
    uint8_t q = static_cast<uint8_t>(query_[i]), c = static_cast<uint8_t>(p[i]);
    if (c != q && !(isLower(q) && (c | 0x20) == q)) return false;
  }
  return true;
}

size_t asciiFoldFinder::find(std::string_view text, size_t from) const {
  const size_t m = query_.size();
  // Keeps the unsigned subtraction below from wrapping.
  if (text.size() < m) return std::string_view::npos;
  const size_t last = text.size() - m;  // the last possible start
  const char *base = text.data();
  size_t j = from;
#if defined(__SSE2__)
  // A probe at j loads 16 bytes from each probe offset, so j + reach <= text.size() keeps both
  // loads inside the text. The loops' bound on last leaves m bytes after every marked start, which
  // matchesAt reads unchecked.
  const size_t reach = std::max(pos1_, pos2_) + 16;
  const __m128i want1 = _mm_set1_epi8(static_cast<char>(byte1_));
  const __m128i want2 = _mm_set1_epi8(static_cast<char>(byte2_));
  const __m128i or1 = _mm_set1_epi8(static_cast<char>(fold1_));
  const __m128i or2 = _mm_set1_epi8(static_cast<char>(fold2_));
  auto probe = [&](size_t at) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + at + pos1_));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + at + pos2_));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(_mm_or_si128(a, or1), want1), _mm_cmpeq_epi8(_mm_or_si128(b, or2), want2))));
  };
  // The first place among those a probe mask marks (bit k for `at` + k) that holds the query.
  auto verified = [&](unsigned mask, size_t at) {
    // Clearing the lowest set bit each round tries places in ascending order, so the leftmost
    // match wins.
    for (; mask != 0; mask &= mask - 1)
      if (size_t k = at + static_cast<size_t>(__builtin_ctz(mask)); matchesAt(base + k)) return k;
    return std::string_view::npos;
  };
  // Two blocks per step while both fit: a text without the probe bytes costs one test per
  // 32 bytes.
  for (; j + 16 + reach <= text.size() && j + 31 <= last; j += 32)
    if (size_t at = verified(probe(j) | probe(j + 16) << 16, j); at != std::string_view::npos)
      return at;
  for (; j + reach <= text.size() && j + 15 <= last; j += 16)
    if (size_t at = verified(probe(j), j); at != std::string_view::npos) return at;
#endif
  for (; j <= last; ++j) {
    if ((static_cast<uint8_t>(base[j + pos1_]) | fold1_) != byte1_) continue;
    if (matchesAt(base + j)) return j;
  }
  return std::string_view::npos;
}

size_t countLineFeeds(std::string_view text) {
  const char *p = text.data();
  const size_t n = text.size();
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  constexpr size_t kBlock = 16 * 255;  // byte counters overflow after 255 steps
  while (i + 16 <= n) {
    // With n = 5000 the rounds stop at 4080 and 4992, leaving 8 bytes to the scalar loop.
    const size_t stop = std::min(n - (n - i) % 16, i + kBlock);
    __m128i acc = zero;
    for (; i < stop; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      // An equal byte compares as 0xFF, that is -1, so subtracting adds one.
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, lf));
    }
    // Each 64-bit half sums eight counters, at most 8 * 255 = 2040, so its low 32 bits hold the
    // sum.
    __m128i sums = _mm_sad_epu8(acc, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

}  // namespace tavlen
