/*
 * Draws random bytes from OpenSSL and writes them as unpadded URL-safe text, six bits a character;
 * 16 bytes give 22 characters.
 */
#include "core/random_token.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

#include "core/log.h"

std::string randToken(size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  if (RAND_bytes(bytes.data(), static_cast<int>(byteCount)) != 1)
    logFatal("无法取得随机数");
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0, acc = 0;
  for (unsigned char b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    // Bits already written stay in acc, but the mask and later shifts discard them.
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
  return out;
}
