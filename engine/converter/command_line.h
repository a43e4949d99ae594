// The converter's command line: "-convert html|txt -stdout -noload -nostore PATH", the same
// arguments the system converter takes. Parsed once by main.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace tavlen {

enum class outputFormat { html, txt };

struct conversionRequest {
  outputFormat format = outputFormat::html;
  std::string path;
};

inline constexpr const char* kUsage =
    "usage: tavlen-textutil -convert html|txt -stdout [-noload] [-nostore] FILE";

// The request, or the reason the arguments were refused (answered with the usage, exit 2).
result<conversionRequest> parseConversionRequest(const std::vector<std::string>& args);

}  // namespace tavlen
