// Random texts from the system's cryptographic source: the access token (24 bytes) and the
// page nonce (16 bytes), as unpadded base64url.
#pragma once

#include <cstddef>
#include <string>

namespace tavlen {

std::string randToken(size_t byteCount);

}  // namespace tavlen
