// The engine's one way to read files, and file facts shared by its modules. Reads never
// block on a named pipe and read regular files only. Failures come back as values with the
// system's message ("open index.html: No such file or directory") and a code: notFound for
// a missing file or folder or a folder where a file was asked for, refused for anything else
// that is no regular file, tooLarge above the caller's limit, io when reading fails.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tavlen {

// A regular file opened for reading, with the facts of that same descriptor.
struct openedFile {
  uniqueFd fd;
  struct stat st {};
};

struct readOptions {
  uint64_t limit = UINT64_MAX;  // a larger file fails with tooLarge
  bool followLinks = true;      // false: a symbolic link as the last element is refused
};

// Opens a regular file for reading, without blocking (a named pipe would hold the reading
// thread until a writer came).
result<openedFile> openRegularFile(const std::string& path, bool followLinks = true);

// Takes the facts of an open descriptor: a regular file is kept; a folder fails as notFound,
// anything else as refused. `what` names it in messages.
result<openedFile> regularFile(uniqueFd fd, const std::string& what);

// Reads a whole regular file.
result<std::string> readWholeFile(const std::string& path, readOptions options = {});

// Reads an open regular file whole from its start (positional reads; the descriptor's offset
// stays); `what` names it in messages.
result<std::string> readWholeDescriptor(int fd, const std::string& what, uint64_t limit);

// The first `n` bytes of a regular file (all of it when it is shorter).
result<std::string> readFileHead(const std::string& path, size_t n);

// The first `n` bytes of an open file (positional reads; all of it when it is shorter).
result<std::string> readDescriptorHead(int fd, size_t n);

// Reads up to `want` bytes into `into`, at the descriptor's offset or, when `at` is not
// negative, at that position; retries after signals. Fewer bytes only at the end of the file;
// a failing read is an io failure with the system's message alone.
result<size_t> readUpTo(int fd, char* into, size_t want, int64_t at = -1);

// Modification time as seconds since the epoch with fraction, from whole nanoseconds.
double unixSeconds(const struct stat& st);

// The same instant compared exactly (seconds and nanoseconds).
bool sameMtime(const struct timespec& a, const struct timespec& b);

}  // namespace tavlen
