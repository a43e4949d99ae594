#include "platform/converter_path.h"

#include "core/paths.h"
#include "core/startup.h"

const std::string& converterProgram() {
#ifdef __APPLE__
  static const std::string program = "/usr/bin/textutil";
#else
  static const std::string program = joinPath(exeDir(), "tavlen-textutil");
#endif
  return program;
}
