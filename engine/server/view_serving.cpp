#include "server/view_serving.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "base/respond.h"
#include "base/utf8.h"
#include "server/view_shim.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

// HTML in another encoding than UTF-8 is decoded whole in memory; it gets this bound.
constexpr uint64_t kMaxDecodedViewBytes = uint64_t{64} << 20;
// The part of an HTML view before the shim is held in memory; a head tag further in than this
// makes the view decoded whole (within the bound above).
constexpr uint64_t kMaxShimOffset = uint64_t{8} << 20;
constexpr size_t kScanPiece = 65536;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kViewPolicy =
    "sandbox allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox "
    "allow-modals allow-downloads; frame-ancestors 'self'";
constexpr std::string_view kHTMLType = "text/html; charset=utf-8";

// Where injectShim puts the shim, found while a text streams past in pieces, without holding
// more of it than a few bytes: after the ">" that first follows the first "<head" start tag,
// else at the very front.
class shimPlace {
 public:
  void feed(std::string_view piece) {
    if (found_) return;
    std::string window = pending_;
    window.append(piece);
    const uint64_t start = offset_ - pending_.size();
    offset_ += piece.size();
    pending_.clear();
    size_t from = 0;
    for (;;) {
      if (inTag_) {
        const size_t close = window.find('>', from);
        if (close != std::string::npos) found_ = start + close + 1;
        return;
      }
      const size_t lt = window.find('<', from);
      if (lt == std::string::npos) return;
      if (window.size() - lt <= kHead.size()) {
        pending_ = window.substr(lt);  // judged once more bytes have come
        return;
      }
      from = lt + 1;
      if (isHeadTag(std::string_view(window).substr(lt))) {
        inTag_ = true;
        from = lt + kHead.size();
      }
    }
  }
  bool found() const { return found_.has_value(); }
  uint64_t offset() const { return found_.value_or(0); }

 private:
  static constexpr std::string_view kHead = "<head";

  static bool isHeadTag(std::string_view at) {
    for (size_t k = 1; k < kHead.size(); ++k)
      if (asciiLower(at[k]) != kHead[k]) return false;
    const char end = at[kHead.size()];
    return end == '>' || end == '/' || end == ' ' || end == '\t' || end == '\n' || end == '\r' ||
           end == '\f';
  }

  std::string pending_;
  uint64_t offset_ = 0;
  bool inTag_ = false;
  std::optional<uint64_t> found_;
};

// Whether a text that streams past in pieces is valid UTF-8 throughout.
class utf8Check {
 public:
  void feed(std::string_view piece) {
    if (!valid_) return;
    std::string window = tail_;
    window.append(piece);
    // A sequence cut by the piece's end waits for the next piece.
    size_t end = window.size();
    for (size_t back = 1; back <= 3 && back <= window.size(); ++back) {
      const auto c = static_cast<unsigned char>(window[window.size() - back]);
      if ((c & 0xC0) == 0x80) continue;
      const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (need > back) end = window.size() - back;
      break;
    }
    valid_ = isValidUTF8(std::string_view(window).substr(0, end));
    tail_ = window.substr(end);
  }
  bool validAtEnd() const { return valid_ && tail_.empty(); }

 private:
  std::string tail_;
  bool valid_ = true;
};

// Up to `n` bytes at `at` into `into`; false on a read error.
bool readAt(int fd, std::string& into, size_t n, uint64_t at) {
  into.resize(n);
  auto got = readUpTo(fd, into.data(), n, static_cast<int64_t>(at));
  into.resize(got.ok() ? got.value() : 0);
  return got.ok();
}

// The shim's place in an HTML file whose text is its bytes (after a byte-order mark, or valid
// UTF-8 throughout), so that the rest can be sent from the descriptor as it is; none for any
// other file, whose text only decoding can tell.
std::optional<uint64_t> placeInVerbatimText(int fd, uint64_t size, uint64_t textStart,
                                            bool checkUTF8) {
  shimPlace place;
  utf8Check check;
  std::string piece;
  for (uint64_t at = textStart; at < size; at += piece.size()) {
    if (!readAt(fd, piece, static_cast<size_t>(std::min<uint64_t>(kScanPiece, size - at)), at) ||
        piece.empty())
      return std::nullopt;
    place.feed(piece);
    if (!checkUTF8 && place.found()) break;
    if (checkUTF8) check.feed(piece);
  }
  if (checkUTF8 && !check.validAtEnd()) return std::nullopt;
  return place.offset();
}

void serveHTML(answer& a, openedFile f, const std::vector<header>& extra) {
  const auto size = static_cast<uint64_t>(f.st.st_size);
  std::string mark;
  if (!readAt(f.fd.get(), mark, std::min<size_t>(3, size), 0))
    return sendText(a, 500, "read error");
  const uint64_t textStart = mark == kByteOrderMark ? 3 : 0;
  const auto place = placeInVerbatimText(f.fd.get(), size, textStart, textStart == 0);
  if (place && *place <= kMaxShimOffset) {
    std::string prefix;
    if (!readAt(f.fd.get(), prefix, static_cast<size_t>(*place), textStart))
      return sendText(a, 500, "read error");
    prefix.append(viewShim());
    const uint64_t rest = textStart + *place;
    return sendFile(a, 200, std::move(prefix), fileBody{std::move(f.fd), rest, size - rest},
                    kHTMLType, false, extra);
  }
  auto bytes = readWholeDescriptor(f.fd.get(), "view", kMaxDecodedViewBytes);
  if (!bytes.ok()) {
    if (bytes.code() == errorCode::tooLarge) return sendText(a, 500, "内容太大");
    return sendReadFailure(a, bytes.error());
  }
  send(a, 200, injectShim(decodeText(bytes.value()).text), kHTMLType, false, extra);
}

}  // namespace

void serveView(answer& a, result<openedFile> f, const std::string& resolvedPath) {
  if (!f.ok()) return sendReadFailure(a, f.error());
  const std::vector<header> extra = {{"Content-Security-Policy", std::string(kViewPolicy)},
                                     {"Referrer-Policy", "no-referrer"}};
  const std::string ext = asciiLower(fileExtension(resolvedPath));
  if (ext != ".html" && ext != ".htm")
    return serveOpened(a, std::move(f.value()), resolvedPath, false, extra);
  serveHTML(a, std::move(f.value()), extra);
}

}  // namespace tavlen
