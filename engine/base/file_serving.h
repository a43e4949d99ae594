// Serving one resolved file as it is (libraries, raw files, user fonts), and the whole-file
// read behind it that also serves the standalone views. Called by route handlers on their
// connection's thread; they only read files.
#pragma once

#include <cstdint>
#include <string>

#include "base/http_types.h"

namespace tavlen {

struct server;

// Files are read whole into memory: bound what one answer may hold.
inline constexpr uint64_t kMaxServedFileBytes = uint64_t{512} << 20;

enum class readOutcome { ok, notFound, readError };

struct servedBytes {
  readOutcome outcome = readOutcome::notFound;
  std::string bytes;
};

// Reads a regular file whole ("" is not found). Opening never blocks (a FIFO is refused, not
// waited on); a file larger than `limit` is a read error.
servedBytes readServed(const std::string& path, uint64_t limit);

// Answers 404 "not found" or 500 "read error" and returns false unless the read worked.
bool readable(answer& a, const servedBytes& r);

// Answers the file at `resolvedPath` (a safeJoin result; "" means refused): 404 "not found"
// for "", a missing file or a directory, 500 "read error" when it cannot be read, else 200
// with its content type. Cacheable answers may be kept a day; the others carry
// Content-Security-Policy "sandbox".
void serveFile(const server& s, answer& a, const std::string& resolvedPath, bool cacheable);

}  // namespace tavlen
