// Decides what a document is from its extension and its first bytes, before anything is run
// on it: only the office formats the converter handles pass, and only when the bytes agree
// with the name. Pure checks over an already opened file; main thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavlen {

enum class documentType { wordBinary, rtf, odt, wordml, rtfd, webarchive };

// The type the extension of `path` names (case-insensitive), or why it is not handled.
result<documentType> typeFromName(std::string_view path);

// Checks that the first bytes of a regular file (`head`, at most the first 64 KiB, and the
// open descriptor for ZIP inspection) are what its extension claims. Gives the type the
// content is to be converted as: a ".doc" holding RTF is converted as RTF.
result<documentType> checkContent(documentType named, std::string_view head, int fd);

inline constexpr size_t kHeadBytes = 64 * 1024;

}  // namespace tavlen
