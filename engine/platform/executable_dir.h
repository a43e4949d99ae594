// The folder of the running executable, where the engine looks for its page assets and its
// converter. Reads /proc/self/exe on Linux; safe from any thread.
#pragma once

#include <string>

namespace tavlen {

// The directory of the running executable, symlinks resolved ("." when unknown).
std::string exeDir();

}  // namespace tavlen
