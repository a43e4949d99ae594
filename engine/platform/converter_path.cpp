/*
 * Picks the path per platform at compile time and builds it once, so the returned reference stays
 * valid.
 */
#include "platform/converter_path.h"

#include "base/paths.h"
#include "platform/executable_dir.h"

namespace tavlen {

const std::string& converterProgram() {
#ifdef __APPLE__
  static const std::string program = "/usr/bin/textutil";
#else
  static const std::string program = joinPath(exeDir(), "tavlen-textutil");
#endif
  return program;
}

}  // namespace tavlen
