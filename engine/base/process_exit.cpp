#include "base/process_exit.h"

#include <cstdlib>

#ifdef KIVO_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

namespace tavlen {

void endProcess(int status) {
#ifdef KIVO_LEAK_CHECK_AT_EXIT
  // Ends the process with the sanitizer's failure status when it finds a leak.
  __lsan_do_leak_check();
#endif
  std::_Exit(status);
}

}  // namespace tavlen
