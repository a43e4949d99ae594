// The engine's command line: argument re-ordering (the path may come before the options),
// option parsing with one or two dashes and "=" values, and the usage text. Pure; called
// once by start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavlen {

struct options {
  bool noBrowser = false;
  int64_t port = 8642;
  int64_t parent = 0;
  std::string urlFile;
  std::string path;  // the first path argument, or empty
};

struct parsedCommandLine {
  enum outcome { run, help, error } what = run;
  options opts;
  std::string message;  // the one-line error for `error`
};

// `args` are the arguments after the program name.
parsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage text, printed on standard error for -h/-help and after a command-line error.
std::string usageText();

}  // namespace tavlen
