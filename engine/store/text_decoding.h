// Text decoding: file bytes to UTF-8 with the encoding found ("utf-8", "utf-8-sig",
// "gb18030"), line-aligned pieces of large files, and encoding edited text back. Stateless;
// safe from any thread (a fresh GB18030 decoder or encoder per call).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

struct decodedText {
  std::string text;
  std::string encoding;  // "utf-8", "utf-8-sig" or "gb18030"
};

decodedText decodeText(std::string_view bytes);

// The encoding of an open file, judged from its first 64 KiB (positional read).
std::string probeEncoding(int fd);

struct chunk {
  std::string bytes;    // the piece, without a leading byte-order mark at offset 0
  int64_t covered = 0;  // file bytes the piece covers (a stripped mark included)
};

// Up to `n` bytes from `off`, cut back to a line boundary unless the piece reaches the end;
// with `paragraphs`, at a blank line when there is one.
chunk readChunk(int fd, int64_t size, int64_t off, int64_t n, bool paragraphs);

// Bytes in the given encoding to UTF-8; invalid sequences are removed.
std::string decodeAs(std::string_view bytes, std::string_view encoding);

// A whole file decoded with decodeText; the read error otherwise.
result<std::string> readText(const std::string& path);

// UTF-8 text to bytes of the given encoding (UTF-8 when GB18030 cannot encode it).
std::string encodeText(std::string_view text, std::string_view encoding);

}  // namespace tavlen
