// Creating a folder together with any missing folders above it, as `mkdir -p` does. Used by
// `writeAtomic` and by file creation; safe from any thread.
#pragma once

#include <string>

#include "base/result.h"

namespace tavlen {

// Permission bits of every folder the engine creates (less the file-creation mask).
inline constexpr unsigned kFolderPerm = 0755;

// Success when `path` is a folder afterwards (also when it existed already).
status makeFolders(const std::string& path);

}  // namespace tavlen
