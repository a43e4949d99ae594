/*
 * Reads the arguments left to right into a request and stops at the first one it can't accept;
 * what is required is checked after the loop.
 */
#include "converter/command_line.h"

namespace tavlen {

result<conversionRequest> parseConversionRequest(const std::vector<std::string>& args) {
  conversionRequest req;
  bool haveFormat = false, haveStdout = false, haveNoload = false, haveNostore = false;
  auto once = [](bool& seen) {
    // A repeated option makes its branch condition false and so ends in the "unexpected argument"
    // branch.
    if (seen) return false;
    seen = true;
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the last argument can be the path, and not one starting with "-".
    if (i + 1 == args.size() && !a.empty() && a[0] != '-') {
      req.path = a;
    } else if (a == "-convert" && i + 1 < args.size() && once(haveFormat)) {
      // Takes the format along with its option, so in "-stdout -convert html" the last word is not
      // taken for a path and the result is "no input file".
      const std::string& f = args[++i];
      if (f == "html") {
        req.format = outputFormat::html;
      } else if (f == "txt") {
        req.format = outputFormat::txt;
      } else {
        return status::failure(errorCode::badInput, "unsupported output format: " + f);
      }
    } else if (a == "-stdout" && once(haveStdout)) {
    } else if (a == "-noload" && once(haveNoload)) {
    } else if (a == "-nostore" && once(haveNostore)) {
    } else {
      return status::failure(errorCode::badInput, "unexpected argument: " + a);
    }
  }
  if (!haveFormat) return status::failure(errorCode::badInput, "-convert is required");
  if (!haveStdout)
    return status::failure(errorCode::badInput,
                           "-stdout is required: output goes to standard output only");
  if (req.path.empty()) return status::failure(errorCode::badInput, "no input file");
  return req;
}

}  // namespace tavlen
