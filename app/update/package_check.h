// The cryptographic checks on a downloaded package: its SHA-256 as hex, strict Base64 and the
// Ed25519 signature over the package bytes (OpenSSL). Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

// Standard Base64 with padding and nothing else (no line breaks, no URL-safe letters); none
// when the text is anything else.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

// Whether `signature` (64 bytes) is a valid Ed25519 signature by `publicKey` (32 raw bytes)
// over `message`.
bool ed25519Valid(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
                  std::span<const std::uint8_t> message);

inline constexpr std::size_t kEd25519KeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

}  // namespace kivo
