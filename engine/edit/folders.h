// Creating a folder together with any missing folders above it, as `mkdir -p` does: by path,
// or beneath an open folder so that nothing is made outside it. Used by `writeAtomic` and by
// file creation; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

// Permission bits of every folder the engine creates (less the file-creation mask).
inline constexpr unsigned kFolderPerm = 0755;

// Success when `path` is a folder afterwards (also when it existed already).
status makeFolders(const std::string& path);

// The same for the relative path `rel` beneath the open folder `dirFd`: each folder is made in
// its parent's descriptor, and a name that has become a link leading out is not followed.
status makeFoldersBeneath(int dirFd, std::string_view rel);

}  // namespace tavlen
