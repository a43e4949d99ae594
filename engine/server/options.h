// The engine's command line: argument re-ordering (the path may come before the options),
// option parsing with one or two dashes and "=" values, and the usage text. Pure; called
// once by start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavlen {

struct options {
  bool noBrowser = false;
  int64_t port = 8642;
  int64_t parent = 0;
  std::string urlFile;
  std::string path;  // the first path argument, or empty
};

struct commandLine {
  bool help = false;  // -h or -help: print the usage and stop
  options opts;
};

// `args` are the arguments after the program name. A bad command line fails with badInput
// and the one-line message.
result<commandLine> parseCommandLine(const std::vector<std::string>& args);

// The usage text, printed on standard error for -h/-help and after a command-line error.
std::string usageText();

}  // namespace tavlen
