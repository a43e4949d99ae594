#include "base/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "base/log.h"

namespace tavlen {

// The kernel's random source directly: it is the system's cryptographic source, and taking
// it through a crypto library would load and initialise that library (megabytes of resident
// memory) for 40 bytes.
std::string randToken(size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  size_t got = 0;
  while (got < byteCount) {
    ssize_t n = ::getrandom(bytes.data() + got, byteCount - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) logFatal("无法取得随机数");
    got += static_cast<size_t>(n);
  }
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((byteCount * 8 + 5) / 6);
  unsigned bits = 0, acc = 0;
  for (unsigned char b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
  return out;
}

}  // namespace tavlen
