/*
 * Checks the three primitives the updater relies on to accept a package, namely the SHA-256 digest
 * text, strict Base64 decoding and Ed25519 verification, against fixed digests, a table of texts
 * and a key pair made for the run.
 */
#include <gtest/gtest.h>

#include "update/package_check.h"
#include "update_test_support.h"

namespace kivo {
namespace {

TEST(UpdatePackageCheck, Sha256IsLowerCaseHex) {
  EXPECT_EQ(sha256Hex(test::bytesOf("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(UpdatePackageCheck, Base64IsStrict) {
  struct Case {
    const char* text;
    // No value means the text must be refused, unlike "", which is a successful decode to zero
    // bytes.
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},      {"YQ==", "a"},  {"YWI=", "ab"}, {"YWJj", "abc"},   {"YQ", {}},
      {"YQ=", {}},   {"YQ===", {}},  {"Y===", {}},   {"====", {}},      {"YW=j", {}},
      {"YW Jj", {}}, {"YWJj\n", {}}, {"-_-_", {}},   {"YWJj YWJj", {}}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    auto decoded = decodeBase64(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded) << c.text;
    } else {
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

TEST(UpdatePackageCheck, Ed25519OverTheExactBytes) {
  test::TestKey key;
  auto message = test::bytesOf("package bytes");
  auto publicKey = *decodeBase64(key.publicKeyB64());
  auto signature = *decodeBase64(key.signB64(message));
  EXPECT_TRUE(ed25519Valid(publicKey, signature, message));
  auto changed = message;
  // Flips the lowest bit of the last byte, so "bytes" becomes "byter".
  changed.back() ^= 1;
  EXPECT_FALSE(ed25519Valid(publicKey, signature, changed));
  auto badSignature = signature;
  badSignature[10] ^= 1;
  EXPECT_FALSE(ed25519Valid(publicKey, badSignature, message));
  // An Ed25519 signature has 64 bytes and a public key 32; one byte less must give false.
  EXPECT_FALSE(ed25519Valid(publicKey, std::span(signature).first(63), message));
  EXPECT_FALSE(ed25519Valid(std::span(publicKey).first(31), signature, message));
}

}  // namespace
}  // namespace kivo
