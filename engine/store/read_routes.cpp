// /api/file (a whole document, or the first line-aligned piece of a large text) and
// /api/chunk (any further piece of a text document by byte offset). No answer carries more
// than 8 MiB of text; larger files are never read whole.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/confined_open.h"
#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/paths.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "base/utf8.h"
#include "store/conversion.h"
#include "store/doc_kind.h"
#include "store/store_routes.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

constexpr int64_t kWholeReadLimit = 8388608;  // larger texts come back as a first piece
constexpr int64_t kLargestPiece = 8388608;    // the largest "n" honoured by /api/chunk
constexpr int64_t kDefaultPiece = 2097152;    // "n" missing or out of range
constexpr size_t kTextLimit = 8388608;        // no answer carries more text

constexpr std::string_view kNotFound = "not found";
constexpr std::string_view kReadError = "read error";
constexpr std::string_view kConvertFailed = "无法转换这个文件(textutil 失败)";

// A path of the tree confined to the root, with its kind, and what it leads to opened
// beneath the root.
struct target {
  std::string full;
  documentKind kind = documentKind::none;
  examinedFile file;
};

// False when the path leads outside, is not a document, or cannot be examined. Only regular
// files and directories count: reading a FIFO or a device would block or never end.
bool locate(const server& s, const request& r, target& t) {
  t.full = safeJoin(s.root, r.param("path"));
  if (t.full.empty()) return false;
  t.kind = docKind(baseName(t.full));
  if (t.kind == documentKind::none) return false;
  auto f = examineResolved(s.tree(), t.full);
  if (!f.ok()) return false;
  t.file = std::move(f.value());
  return S_ISREG(t.file.st.st_mode) || S_ISDIR(t.file.st.st_mode);
}

// Decimal 64-bit integer: text that is not a number gives 0, values beyond the range clamp.
int64_t parseInteger(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return 0;
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    if (overflow) continue;
    unsigned digit = static_cast<unsigned>(s[i] - '0');
    if (v > (limit - digit) / 10)
      overflow = true;
    else
      v = v * 10 + digit;
  }
  if (overflow) v = limit;
  return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Cuts `text` to at most kTextLimit bytes without leaving part of a character at the end.
bool cutText(std::string& text) {
  if (text.size() <= kTextLimit) return false;
  size_t cut = kTextLimit;
  size_t start = cut;
  while (start > 0 && cut - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  if (start != cut && utf8SequenceLength(text, start) != 0) cut = start;
  text.resize(cut);
  return true;
}

struct textPiece {
  std::string text;
  int64_t covered = 0;
};

// The first piece of a text that is too large to answer whole. Decoding can make a piece
// grow (two GB18030 bytes become three UTF-8 bytes), so a piece whose text would pass the
// limit is read again shorter: the answer's "next" then points right after the text it
// carries, and reading on with /api/chunk loses nothing.
textPiece firstPiece(int fd, int64_t size, textEncoding encoding, bool paragraphs) {
  int64_t n = kWholeReadLimit;
  for (;;) {
    chunk piece = readChunk(fd, size, 0, n, paragraphs);
    std::string text = decodeOwnedAs(std::move(piece.bytes), encoding);
    if (text.size() <= kTextLimit || n <= 1) return {std::move(text), piece.covered};
    const double fits = static_cast<double>(kTextLimit) / static_cast<double>(text.size());
    n = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(n) * fits * 0.99));
  }
}

}  // namespace

void getFile(const server& s, const request& r, answer& a) {
  target t;
  if (!locate(s, r, t) || (S_ISDIR(t.file.st.st_mode) && t.kind != documentKind::office))
    return sendError(a, 404, kNotFound);
  const int64_t size = t.file.st.st_size;
  std::string text;
  bool truncated = false;
  int64_t next = 0;
  if (isTextKind(t.kind)) {
    if (!t.file.readable) return sendError(a, 500, kReadError);
    const int fd = t.file.fd.get();
    std::optional<textEncoding> encoding;  // known once the file was read whole
    if (size <= kWholeReadLimit) {
      // As many bytes as the size taken: a file that grows meanwhile is read no further.
      auto bytes = readDescriptorHead(fd, static_cast<size_t>(size));
      if (!bytes.ok()) return sendError(a, 500, kReadError);
      decodedText d = decodeOwnedText(std::move(bytes.value()));
      text = std::move(d.text);
      encoding = d.encoding;
    }
    if (size > kWholeReadLimit || text.size() > kTextLimit) {
      if (!encoding) encoding = probeEncoding(fd);
      textPiece piece = firstPiece(fd, size, *encoding, t.kind == documentKind::text);
      text = std::move(piece.text);
      next = piece.covered;
      truncated = true;
    }
  } else if (t.kind == documentKind::office) {
    auto html = officeToHTML(t.file.fd.get(), t.full);
    if (!html.ok()) return sendError(a, 500, kConvertFailed);
    text = std::move(html.value());
  }
  truncated |= cutText(text);
  const std::string relPath = rel(s.root, t.full);
  jsonWriter w;
  w.beginObject();
  w.member("path", relPath);
  w.member("name", baseName(relPath));
  w.member("kind", kindName(t.kind));
  w.member("mtime", unixSeconds(t.file.st));
  w.member("size", size);
  w.member("text", text);
  w.member("truncated", truncated);
  w.member("next", next);
  w.endObject();
  sendJSON(a, 200, w);
}

void getChunk(const server& s, const request& r, answer& a) {
  const int64_t off = parseInteger(r.param("off"));
  const int64_t n = parseInteger(r.param("n"));
  target t;
  if (!locate(s, r, t) || S_ISDIR(t.file.st.st_mode) || !isTextKind(t.kind))
    return sendError(a, 404, kNotFound);
  const int64_t size = t.file.st.st_size;
  if (off < 0 || off > size) return sendError(a, 400, "offset out of range");
  if (!t.file.readable) return sendError(a, 500, kReadError);
  const int fd = t.file.fd.get();
  const int64_t count = n >= 1 && n <= kLargestPiece ? n : kDefaultPiece;
  chunk piece = readChunk(fd, size, off, count, t.kind == documentKind::text);
  const int64_t next = off + piece.covered;
  const int64_t lines = std::count(piece.bytes.begin(), piece.bytes.end(), '\n');
  jsonWriter w;
  w.beginObject();
  w.member("off", off);
  w.member("next", next);
  w.member("eof", next >= size);
  w.member("text", decodeOwnedAs(std::move(piece.bytes), probeEncoding(fd)));
  w.member("lines", lines);
  w.endObject();
  sendJSON(a, 200, w);
}

}  // namespace tavlen
