// Saved web pages (.webarchive, a binary property list holding the page and the resources it
// loaded) as a self-contained HTML document or as plain text, without LibreOffice. Pure over
// the file's bytes; main thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "converter/command_line.h"

namespace tavlen {

result<std::string> convertWebArchive(std::string_view bytes, outputFormat format);

}  // namespace tavlen
