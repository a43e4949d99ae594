// `writeAtomic`: replaces a file through a temporary file beside it and a rename, so readers
// see the old or the complete new content, also after a crash or a power loss. Every step
// names the folder by an open descriptor of it, so the write lands in that folder whatever
// happens meanwhile to the names above it. Writes to one file are serialised inside the
// process; safe from any thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

// Suffix of the temporary file beside the target; listings of the fonts folder rely on it.
inline constexpr std::string_view kTempSuffix = ".tavlen-tmp";

// Writes `bytes` to the entry `name` of the open folder `dirFd`: to `name` + kTempSuffix in that
// folder, created afresh with `perm` (less the file-creation mask) without following a link,
// flushed to stable storage, renamed over `name` within the folder, and the folder flushed. A
// name too long to take the suffix gets a shortened temporary name that still ends in
// kTempSuffix. A `precondition` runs first, under the lock that serialises writes of the entry,
// so that what it checks cannot be changed by another write of this process before this one;
// its failure is returned and nothing is written.
status writeAtomicAt(int dirFd, std::string_view name, std::string_view bytes, mode_t perm,
                     const std::function<status()>& precondition = {});

// Creates the parent folders of `path` as needed (0755), then writes as writeAtomicAt in the
// parent folder. An empty path fails as notFound.
status writeAtomic(const std::string& path, std::string_view bytes, mode_t perm);

}  // namespace tavlen
