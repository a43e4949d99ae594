// Whole-file reads and file facts shared by the engine's modules. Errors come back as
// values with the system's message ("open index.html: No such file or directory").
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tavlen {

// Reads a whole regular file (anything else fails at once); `limit` bounds the bytes read (the
// read fails when the file is larger).
result<std::string> readWholeFile(const std::string& path, uint64_t limit = UINT64_MAX);

// Modification time as seconds since the epoch with fraction, from whole nanoseconds.
double unixSeconds(const struct stat& st);

// The same instant compared exactly (seconds and nanoseconds).
bool sameMtime(const struct timespec& a, const struct timespec& b);

}  // namespace tavlen
