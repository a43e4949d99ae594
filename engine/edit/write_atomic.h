// `writeAtomic`: replaces a file through a temporary file beside it and a rename, so readers
// see the old or the complete new content, also after a crash or a power loss. Writes to one
// path are serialised inside the process; safe from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

// Suffix of the temporary file beside the target; listings of the fonts folder rely on it.
inline constexpr std::string_view kTempSuffix = ".tavlen-tmp";

// Creates the parent folders as needed (0755), writes `bytes` to `path` + kTempSuffix created
// with `perm` (less the file-creation mask), flushes it to stable storage, renames it over
// `path` and flushes the folder. A name too long to take the suffix gets a shortened
// temporary name that still ends in kTempSuffix.
status writeAtomic(const std::string& path, std::string_view bytes, mode_t perm);

}  // namespace tavlen
