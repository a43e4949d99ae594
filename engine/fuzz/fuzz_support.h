// What every fuzz target shares: a scratch folder of its own for the files it writes, removed
// when the process ends, and the check that stops the process when a property fails (so that
// libFuzzer keeps the input, and a replay fails). Called from the fuzz entry points only.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// A fresh folder under $TMPDIR (else /tmp) made on first use; the same folder afterwards.
const std::string& scratchDir();

// Writes `bytes` to `path`, replacing it; aborts when that fails.
void writeFile(const std::string& path, std::string_view bytes);

// Makes `path` an empty folder: everything in it is removed, the folder itself stays (so that
// a descriptor of it stays valid), and it is made, parents included, when missing.
void freshDir(const std::string& path);

// Prints `what` and aborts when `holds` is false.
void check(bool holds, const char* what);

}  // namespace fuzz
