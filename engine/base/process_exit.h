// The engine's one way out of the process: ends it at once, without static destructors, which
// detached connection and background threads may still be using. In an AddressSanitizer build
// it checks for leaks first, since LeakSanitizer's own check runs only on a normal exit.
// Safe from any thread.
#pragma once

namespace tavlen {

[[noreturn]] void endProcess(int status);

}  // namespace tavlen
