/*
 * Wraps OpenSSL's digest, Base64 and Ed25519 calls behind functions that hold no state. Bad input
 * and library failures in the decoding and signature check come back as none or false, and the
 * unique_ptr deleters free the OpenSSL objects on each return path.
 */
#include "update/package_check.h"

#include <openssl/evp.h>

#include <memory>

namespace kivo {
namespace {

bool base64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xab gives "ab", and the 32 digest bytes give 64 digits.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xf]);
  }
  return hex;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two "=" count as padding; a third is left for the letter check, which rejects it.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (std::size_t i = 0; i + padding < text.size(); ++i) {
    // EVP_DecodeBlock tolerates white space around the text, so strictness has to come from this
    // check.
    if (!base64Letter(text[i])) return std::nullopt;
  }
  if (text.empty()) return std::vector<std::uint8_t>();
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) return std::nullopt;
  // The decoder counts padding as zero bytes: "TQ==" decodes to 3 bytes, and dropping 2 leaves the
  // single byte "M".
  bytes.resize(bytes.size() - padding);
  return bytes;
}

bool ed25519Valid(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
                  std::span<const std::uint8_t> message) {
  if (publicKey.size() != kEd25519KeyBytes || signature.size() != kEd25519SignatureBytes) {
    return false;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
      &EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing and takes the message in one
  // call.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

}  // namespace kivo
