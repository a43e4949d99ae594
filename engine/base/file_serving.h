// Serving one resolved file as it is (libraries, raw files, user fonts) from its open
// descriptor, and the whole-file read that serves the standalone views. Called by route
// handlers on their connection's thread; they only read files.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/http_types.h"
#include "base/unique_fd.h"

namespace tavlen {

struct server;

enum class readOutcome { ok, notFound, readError };

// A file opened for serving, with the facts of that same descriptor.
struct servedFile {
  readOutcome outcome = readOutcome::notFound;
  uniqueFd fd;
  struct stat st {};
};

// Opens a regular file for serving ("" is not found). Opening never blocks (a FIFO is refused,
// not waited on); a missing file or a directory is not found, anything else that cannot be
// opened or is no regular file a read error.
servedFile openServed(const std::string& path);

struct servedBytes {
  readOutcome outcome = readOutcome::notFound;
  std::string bytes;
};

// Reads a file opened by openServed whole; a file larger than `limit` is a read error.
servedBytes readServed(const std::string& path, uint64_t limit);

// Answers 404 "not found" or 500 "read error" and returns false unless the outcome is ok.
bool readable(answer& a, readOutcome outcome);

// Answers an opened file as it is: 404 or 500 unless `f` is ok, else 200 with the content type
// of `path` (sniffed from the first bytes when the name tells none) and the file's bytes sent
// from the descriptor, as many as its size when it was opened, with the `extra` headers.
void serveOpened(answer& a, servedFile f, const std::string& path, bool cacheable,
                 const std::vector<header>& extra);

// Answers the file at `resolvedPath` (a safeJoin result; "" means refused): 404 "not found"
// for "", a missing file or a directory, 500 "read error" when it cannot be read, else 200
// as serveOpened sends it. Cacheable answers may be kept a day; the others carry
// Content-Security-Policy "sandbox".
void serveFile(const server& s, answer& a, const std::string& resolvedPath, bool cacheable);

}  // namespace tavlen
