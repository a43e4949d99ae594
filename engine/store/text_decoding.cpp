#include "store/text_decoding.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_io.h"
#include "base/gb18030.h"
#include "base/utf8.h"

namespace tavlen {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A file's encoding is judged from this many bytes at its start, whatever its size.
constexpr size_t kProbeBytes = 65536;

bool startsWithMark(std::string_view bytes) { return bytes.substr(0, 3) == kByteOrderMark; }

// Positional read of up to `n` bytes at `off` into `buf`; a failing read reads nothing.
size_t readAt(int fd, char* buf, size_t n, int64_t off) {
  auto got = readUpTo(fd, buf, n, off);
  return got.ok() ? got.value() : 0;
}

}  // namespace

decodedText decodeText(std::string_view bytes) {
  if (startsWithMark(bytes)) return {std::string(bytes.substr(3)), textEncoding::utf8WithMark};
  if (isValidUTF8(bytes)) return {std::string(bytes), textEncoding::utf8};
  gbDecoded gb = gb18030Decode(bytes);
  if (gb.hadError || gb.hadFffd) return {replaceInvalidUTF8(bytes), textEncoding::utf8};
  return {std::move(gb.text), textEncoding::gb18030};
}

decodedText decodeOwnedText(std::string&& bytes) {
  if (startsWithMark(bytes)) {
    bytes.erase(0, kByteOrderMark.size());
    return {std::move(bytes), textEncoding::utf8WithMark};
  }
  if (isValidUTF8(bytes)) return {std::move(bytes), textEncoding::utf8};
  return decodeText(bytes);
}

textEncoding probeEncoding(int fd) {
  std::string buf(kProbeBytes, '\0');
  buf.resize(readAt(fd, buf.data(), kProbeBytes, 0));
  if (buf.size() == kProbeBytes) {
    // Judged up to the last whole line, so that a character cut at the end does not count.
    size_t lf = buf.rfind('\n');
    if (lf != std::string::npos && lf >= 1) buf.resize(lf + 1);
  }
  return decodeText(buf).encoding;
}

chunk readChunk(int fd, int64_t size, int64_t off, int64_t n, bool paragraphs) {
  chunk c;
  if (n <= 0 || off < 0) return c;
  c.bytes.resize(static_cast<size_t>(n));
  size_t d = readAt(fd, c.bytes.data(), static_cast<size_t>(n), off);
  c.bytes.resize(d);
  if (off + static_cast<int64_t>(d) < size) {
    size_t cut = std::string::npos;
    if (paragraphs) {
      cut = c.bytes.rfind("\n\n");
      if (cut == std::string::npos) cut = c.bytes.rfind("\n\r\n");
    }
    if (cut == std::string::npos) cut = c.bytes.rfind('\n');
    if (cut != std::string::npos) c.bytes.resize(cut + 1);
  }
  c.covered = static_cast<int64_t>(c.bytes.size());
  if (off == 0 && startsWithMark(c.bytes)) c.bytes.erase(0, kByteOrderMark.size());
  return c;
}

std::string decodeAs(std::string_view bytes, textEncoding encoding) {
  // Undecodable GB18030 sequences (a character split at a piece's edge, a stray byte) are
  // dropped, as invalid UTF-8 is, so that one bad byte costs only itself.
  if (encoding == textEncoding::gb18030) return gb18030Decode(bytes, gbOnError::drop).text;
  return removeInvalidUTF8(bytes);
}

std::string decodeOwnedAs(std::string&& bytes, textEncoding encoding) {
  if (encoding != textEncoding::gb18030 && isValidUTF8(bytes)) return std::move(bytes);
  return decodeAs(bytes, encoding);
}

result<std::string> readText(const std::string& path) {
  result<std::string> bytes = readWholeFile(path);
  if (!bytes.ok()) return bytes.error();
  return std::move(decodeOwnedText(std::move(bytes.value())).text);
}

std::string encodeText(std::string_view text, textEncoding encoding) {
  if (encoding == textEncoding::gb18030) {
    gbEncoded gb = gb18030Encode(text);
    if (!gb.hadError) return std::move(gb.bytes);
    return std::string(text);
  }
  if (encoding == textEncoding::utf8WithMark)
    return std::string(kByteOrderMark) + std::string(text);
  return std::string(text);
}

}  // namespace tavlen
