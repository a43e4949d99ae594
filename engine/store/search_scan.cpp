#include "store/search_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/file_io.h"
#include "base/gb18030.h"
#include "base/utf8.h"
#include "store/case_fold.h"
#include "store/search_finder.h"
#include "store/search_needle.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads up to `want` bytes at `at`, fewer only at the end of the file; a failing read ends the
// file. Positional, so that the encoding probe's reads of the same descriptor do not matter.
size_t readFully(int fd, char *into, size_t want, int64_t at) {
  auto got = readUpTo(fd, into, want, at);
  return got.ok() ? got.value() : 0;
}

// A buffer no larger than the file needs, so that small files cost small reads.
size_t bufferSizeFor(int64_t size) {
  if (size < 0) return kScanBuffer;
  return std::clamp<size_t>(static_cast<size_t>(size) + 1, 4096, kScanBuffer);
}

// Decides one line by the search rule: mark dropped on line 1 of a "utf-8-sig"
// document, GB18030 decoded per line unless that fails, then bytesContainsFold.
// A line of a text in memory is judged without its line feed and handed on as
// it stands.
struct lineJudge {
  std::string_view query;
  bool withMark = false;
  bool gb = false;
  bool inMemory = false;

  bool judge(std::string_view line, int64_t number, bool decodeGB, std::string &text) const {
    if (inMemory) {
      if (line.ends_with('\n')) line.remove_suffix(1);
      if (!bytesContainsFold(line, query)) return false;
      text = line;
      return true;
    }
    if (withMark && number == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(3);
    std::string decoded;
    if (decodeGB) {
      gbDecoded d = gb18030Decode(line);
      if (!d.hadError) {
        decoded = std::move(d.text);
        line = decoded;
      }
    }
    if (!bytesContainsFold(line, query)) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    text = removeInvalidUTF8(line);
    return true;
  }
};

}  // namespace

bool scanFileByLines(int fd, int64_t size, const scanQuery &query, scanClock::time_point deadline,
                     const hitSink &onHit) {
  const textEncoding encoding = probeEncoding(fd);
  const lineJudge rule{query.text(), encoding == textEncoding::utf8WithMark,
                       encoding == textEncoding::gb18030};

  std::vector<char> buf(bufferSizeFor(size));
  int64_t left = kScanLimit;
  std::string line, text;
  int64_t number = 0;
  int hits = 0;
  auto take = [&]() -> std::optional<bool> {  // a finished line: nullopt to go on
    ++number;
    if (number % kDeadlineEvery == 0 && scanClock::now() > deadline) return false;
    if (rule.judge(line, number, rule.gb, text)) {
      ++hits;
      if (!onHit(number, text) || hits == kHitsPerDocument) return true;
    }
    line.clear();
    return std::nullopt;
  };
  while (left > 0) {
    size_t got = readFully(fd, buf.data(), std::min<size_t>(buf.size(), left), kScanLimit - left);
    if (got == 0) break;
    left -= static_cast<int64_t>(got);
    std::string_view piece(buf.data(), got);
    while (!piece.empty()) {
      size_t lf = piece.find('\n');
      line.append(piece.substr(0, lf == std::string_view::npos ? piece.size() : lf + 1));
      if (lf == std::string_view::npos) break;
      piece.remove_prefix(lf + 1);
      if (auto done = take()) return *done;
    }
  }
  if (!line.empty())
    if (auto done = take()) return *done;
  return true;
}

namespace {

// Hands out the file in regions of whole lines (the last region may end without
// a line feed). A line longer than the buffer grows it; the read limit bounds
// the growth.
class regionReader {
 public:
  regionReader(int fd, size_t size) : fd_(fd), cap_(size), buf_(new char[size]) {}

  // Whether the region handed out last ends the file.
  bool done() const { return eof_ && used_ == len_; }

  bool next(std::string_view &region) {
    std::memmove(buf_.get(), buf_.get() + used_, len_ - used_);
    len_ -= used_;
    used_ = 0;
    for (;;) {
      size_t from = len_;
      if (!eof_) fill();
      const void *lf = len_ > from ? memrchr(buf_.get() + from, '\n', len_ - from) : nullptr;
      if (lf != nullptr) {
        used_ = static_cast<size_t>(static_cast<const char *>(lf) - buf_.get()) + 1;
      } else if (eof_) {
        if (len_ == 0) return false;
        used_ = len_;
      } else {
        grow();
        continue;
      }
      region = std::string_view(buf_.get(), used_);
      return true;
    }
  }

 private:
  void fill() {
    size_t want = std::min<size_t>(cap_ - len_, static_cast<size_t>(left_));
    size_t got = readFully(fd_, buf_.get() + len_, want, kScanLimit - left_);
    len_ += got;
    left_ -= static_cast<int64_t>(got);
    if (got < want || left_ == 0) eof_ = true;
  }

  void grow() {
    size_t bigger = cap_ * 2;
    std::unique_ptr<char[]> nb(new char[bigger]);
    std::memcpy(nb.get(), buf_.get(), len_);
    buf_ = std::move(nb);
    cap_ = bigger;
  }

  int fd_;
  size_t cap_;
  std::unique_ptr<char[]> buf_;
  size_t len_ = 0, used_ = 0;
  int64_t left_ = kScanLimit;
  bool eof_ = false;
};

// A plain stretch shorter than this, unless it is the whole query, finds too
// many lines; the query's own forms then serve better.
constexpr size_t kShortestStretch = 3;

}  // namespace

// Where a line can possibly match: every place that holds the query's plain
// stretch in UTF-8 or GB18030; failing a good stretch, every place that holds
// the query in ASCII folding, or a form of one chosen query character.
scanQuery::scanQuery(std::string_view folded) : text_(folded) {
  if (auto stretch = plainStretchOf(folded);
      stretch && (stretch->utf8.size() >= kShortestStretch || stretch->utf8 == folded)) {
    needles_.emplace_back(stretch->utf8);
    if (stretch->gb18030 != stretch->utf8) needles_.emplace_back(stretch->gb18030);
    rawBytes_ = true;
    return;
  }
  std::vector<std::string> literals;
  if (isASCII(folded)) {
    rawBytes_ = true;
    needles_.emplace_back(folded);
    // Code points that lower-case to a letter of the query (U+212A to "k").
    for (unsigned char c : folded)
      for (const auto &form : lowerPreimages(c))
        if (!isASCII(form) && std::find(literals.begin(), literals.end(), form) == literals.end())
          literals.push_back(form);
  } else {
    const std::vector<std::string> *best = nullptr;
    size_t bestLen = 0;
    for (size_t i = 0, len = 0; i < folded.size(); i += len) {
      char32_t cp = decodeRune(folded, i, &len);
      if (cp == 0xFFFD) continue;  // invalid bytes fold to it as well
      const auto &forms = lowerPreimages(cp);
      if (!best || forms.size() < best->size() || (forms.size() == best->size() && len > bestLen)) {
        best = &forms;
        bestLen = len;
      }
    }
    if (!best) return;
    literals = *best;
  }
  for (const auto &form : literals) needles_.emplace_back(form);
  rawBytes_ = rawBytes_ && literals.empty();
}

namespace {

// The next place of each needle of a query within one region, cached so that
// a needle is searched again only once the scan has passed its last place.
class candidates {
 public:
  explicit candidates(const scanQuery &query)
      : needles_(query.needles()), next_(needles_.size(), 0) {}

  void reset() {
    std::fill(next_.begin(), next_.end(), 0);
    fresh_ = true;
  }

  size_t find(std::string_view text, size_t from) {
    size_t best = std::string_view::npos;
    for (size_t k = 0; k < needles_.size(); ++k) {
      if (fresh_ || (next_[k] != std::string_view::npos && next_[k] < from))
        next_[k] = needles_[k].find(text, from);
      best = std::min(best, next_[k]);
    }
    fresh_ = false;
    return best;
  }

 private:
  // Needles without ASCII letters are found exactly by the same finder.
  const std::vector<asciiFoldFinder> &needles_;
  std::vector<size_t> next_;
  bool fresh_ = true;
};

// Offset where the line `ahead` lines after the first of `text` starts, or
// npos.
size_t lineOffset(std::string_view text, int64_t ahead) {
  size_t at = 0;
  for (; ahead > 0; --ahead) {
    size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return std::string_view::npos;
    at = lf + 1;
  }
  return at < text.size() ? at : std::string_view::npos;
}

enum class verdict { goOn, finished, late };

struct fastScan {
  int fd;
  std::string_view query;
  const hitSink &onHit;
  candidates cands;
  int64_t line = 1;  // number of the line the next region starts with
  int hits = 0;
  std::string text;
  std::optional<lineJudge> judge;  // known once the encoding has been probed

  // The rule for this file, probing the encoding the first time it is needed.
  const lineJudge &rule() {
    if (!judge) {
      const textEncoding encoding = probeEncoding(fd);
      judge = lineJudge{query, encoding == textEncoding::utf8WithMark,
                        encoding == textEncoding::gb18030};
    }
    return *judge;
  }

  bool report(int64_t number) {
    ++hits;
    return onHit(number, text) && hits < kHitsPerDocument;
  }

  // `lines` holds whole lines. With `eachLine`, every line is judged (decoded
  // as GB18030 per line in a GB18030 file); otherwise candidate lines are,
  // decoded per line when `decodeGB`. The lines after the last candidate are
  // counted only when a region follows (`last` false).
  verdict region(std::string_view lines, bool eachLine, bool decodeGB, bool late, bool last) {
    verdict after = verdict::goOn;
    if (late) {
      // The scan stops at the next line whose number is a multiple of the test
      // interval.
      int64_t stopLine = (line + kDeadlineEvery - 1) / kDeadlineEvery * kDeadlineEvery;
      size_t stop = lineOffset(lines, stopLine - line);
      if (stop != std::string_view::npos) {
        lines = lines.substr(0, stop);
        after = verdict::late;
      }
    }
    if (eachLine) {
      for (size_t at = 0; at < lines.size(); ++line) {
        size_t lf = lines.find('\n', at);
        size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        if (rule().judge(lines.substr(at, end - at), line, rule().gb, text) && !report(line))
          return verdict::finished;
        at = end;
      }
      return after;
    }
    cands.reset();
    size_t from = 0, counted = 0;
    for (;;) {
      size_t at = cands.find(lines, from);
      if (at == std::string_view::npos) break;
      size_t start = from;
      if (at > from) {
        const void *lf = memrchr(lines.data() + from, '\n', at - from);
        if (lf) start = static_cast<size_t>(static_cast<const char *>(lf) - lines.data()) + 1;
      }
      size_t lf = lines.find('\n', at);
      size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
      line += static_cast<int64_t>(countLineFeeds(lines.substr(counted, start - counted)));
      counted = start;
      const bool gb = decodeGB && rule().gb;
      if (rule().judge(lines.substr(start, end - start), line, gb, text) && !report(line))
        return verdict::finished;
      from = end;
      if (from >= lines.size()) break;
    }
    if (!last) line += static_cast<int64_t>(countLineFeeds(lines.substr(counted)));
    return after;
  }
};

}  // namespace

bool scanFile(int fd, int64_t size, const scanQuery &query, scanClock::time_point deadline,
              const hitSink &onHit) {
  if (query.needles().empty()) return scanFileByLines(fd, size, query, deadline, onHit);
  fastScan scan{fd, query.text(), onHit, candidates(query), 1, 0, {}, std::nullopt};
  // Needles that find their lines in the raw bytes of any encoding leave the
  // encoding unprobed until a candidate turns up; others must see GB18030 files
  // decoded.
  const bool decodeFirst = !query.rawBytes();
  if (decodeFirst) scan.rule();

  regionReader reader(fd, bufferSizeFor(size));
  std::string_view lines;
  while (reader.next(lines)) {
    bool late = scanClock::now() > deadline;
    verdict v;
    if (decodeFirst && scan.rule().gb) {
      // Line feeds end every GB18030 sequence, so a region decodes as its lines
      // do; a region with a decoding error is judged line by line, as each line
      // may fall back to bytes.
      gbDecoded d = gb18030Decode(lines);
      v = d.hadError ? scan.region(lines, true, true, late, reader.done())
                     : scan.region(d.text, false, false, late, reader.done());
    } else {
      v = scan.region(lines, false, true, late, reader.done());
    }
    if (v == verdict::finished) return true;
    if (v == verdict::late) return false;
  }
  return true;
}

bool mayMatchDecoded(std::string_view bytes, const scanQuery &query) {
  if (!query.rawBytes() || query.needles().empty() ||
      query.text().find(' ') != std::string_view::npos)
    return true;
  for (const asciiFoldFinder &needle : query.needles())
    if (needle.find(bytes, 0) != std::string_view::npos) return true;
  return false;
}

void scanText(std::string_view text, const scanQuery &query, const hitSink &onHit) {
  fastScan scan{-1,    query.text(),
                onHit, candidates(query),
                1,     0,
                {},    lineJudge{query.text(), false, false, true}};
  scan.region(text, query.needles().empty(), false, false, true);
}

}  // namespace tavlen
