// Which office converter the engine runs: the system's /usr/bin/textutil on macOS, elsewhere
// our tavlen-textutil in the engine's own directory (nowhere else is searched). Pure after the
// first call; safe from any thread.
#pragma once

#include <string>

namespace tavlen {

const std::string& converterProgram();

}  // namespace tavlen
