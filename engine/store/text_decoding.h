// Text decoding: file bytes to UTF-8 with the encoding found (UTF-8, UTF-8 with a
// byte-order mark, GB18030), line-aligned pieces of large files, and encoding edited text back.
// Stateless; safe from any thread (a fresh GB18030 decoder or encoder per call).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

enum class textEncoding { utf8, utf8WithMark, gb18030 };

struct decodedText {
  std::string text;
  textEncoding encoding = textEncoding::utf8;
};

decodedText decodeText(std::string_view bytes);
// The same, reusing the bytes' own buffer when they are UTF-8 already (no copy of a large text).
decodedText decodeOwnedText(std::string&& bytes);

// The encoding of an open file, judged from its first 64 KiB (positional read).
textEncoding probeEncoding(int fd);

struct chunk {
  std::string bytes;    // the piece, without a leading byte-order mark at offset 0
  int64_t covered = 0;  // file bytes the piece covers (a stripped mark included)
};

// Up to `n` bytes from `off`, cut back to a line boundary unless the piece reaches the end;
// with `paragraphs`, at a blank line when there is one.
chunk readChunk(int fd, int64_t size, int64_t off, int64_t n, bool paragraphs);

// Bytes in the given encoding to UTF-8; invalid sequences are removed.
std::string decodeAs(std::string_view bytes, textEncoding encoding);
// The same, reusing the bytes' own buffer when they are valid UTF-8.
std::string decodeOwnedAs(std::string&& bytes, textEncoding encoding);

// A whole file decoded with decodeText; the read error otherwise.
result<std::string> readText(const std::string& path);

// UTF-8 text to bytes of the given encoding (UTF-8 when GB18030 cannot encode it).
std::string encodeText(std::string_view text, textEncoding encoding);

}  // namespace tavlen
