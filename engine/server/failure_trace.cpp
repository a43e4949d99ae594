#include "server/failure_trace.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

// The C++ runtime's own entry points carry reserved names.
extern "C" char* __cxa_demangle(  // NOLINT(bugprone-reserved-identifier)
    const char* mangled, char* buf, size_t* len, int* status);

namespace tavlen {

namespace {

constexpr int kMaxFrames = 48;

struct throwSite {
  void* frames[kMaxFrames];
  int count = 0;
};

thread_local throwSite* tCurrent = nullptr;

// Records the stack in this thread's live trace, if there is one.
void recordThrowSite() {
  if (tCurrent) tCurrent->count = backtrace(tCurrent->frames, kMaxFrames);
}

// "prog(_ZN3fooEv+0x12) [0x...]" becomes "prog(foo()+0x12) [0x...]".
std::string demangleFrame(const char* line) {
  std::string s(line);
  size_t open = s.find('('), plus = s.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return s;
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* name = __cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !name) return s;
  s.replace(open + 1, mangled.size(), name);
  std::free(name);
  return s;
}

}  // namespace

failureTrace::failureTrace() { tCurrent = new throwSite; }

failureTrace::~failureTrace() {
  delete tCurrent;
  tCurrent = nullptr;
}

std::string failureTrace::stack() const {
  if (!tCurrent || tCurrent->count == 0) return "(no stack recorded)";
  std::string out;
  char** lines = backtrace_symbols(tCurrent->frames, tCurrent->count);
  for (int i = 0; i < tCurrent->count; ++i) {
    out += lines ? demangleFrame(lines[i]) : std::string("?");
    out.push_back('\n');
  }
  std::free(lines);
  return out;
}

}  // namespace tavlen

// Interposes the C++ runtime's throw entry point to record the throw site, then hands over
// to the runtime's own implementation.
extern "C" void __cxa_throw(  // NOLINT(bugprone-reserved-identifier)
    void* obj, std::type_info* type, void (*destructor)(void*)) {
  using realThrow = void (*)(void*, std::type_info*, void (*)(void*));
  static realThrow real = reinterpret_cast<realThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  tavlen::recordThrowSite();
  real(obj, type, destructor);
  std::abort();
}
