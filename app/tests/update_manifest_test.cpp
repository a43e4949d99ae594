/*
 * Feeds JSON text to decodeManifest and checks which bodies give a manifest and which give
 * nothing. Most well-formed cases start from body(), which holds the required members, while the
 * refused ones largely break one rule each. Together they fix the types of the members, the
 * optional ones and the range of the build number.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/manifest.h"

namespace kivo {
namespace {

const std::string kSig = "\"signature\":\"c2ln\"";

// `members` goes right after the signature, so it must be empty or start with a comma, as in
// `,"notes":3`.
std::string body(const std::string& members) {
  return "{\"version\":\"1.5.0\",\"build\":151,\"url\":\"https://h/p.zip\",\"sha256\":\"ab\"," +
         kSig + members + "}";
}

TEST(UpdateManifest, DecodesTheMembersAndIgnoresOthers) {
  auto m = decodeManifest(body(",\"notes\":\"新\",\"minSystem\":\"13.0\",\"extra\":[1]"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, "1.5.0");
  EXPECT_EQ(m->build, 151);
  EXPECT_EQ(m->url, "https://h/p.zip");
  EXPECT_EQ(m->sha256, "ab");
  EXPECT_EQ(m->signature, "c2ln");
  EXPECT_EQ(m->notes, "新");
  EXPECT_EQ(m->minSystem, "13.0");

  // A null counts as absent for an optional member, whereas a null `url` is refused in the next
  // test.
  auto plain = decodeManifest(body(",\"notes\":null"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->notes);
  EXPECT_FALSE(plain->minSystem);
}

TEST(UpdateManifest, RefusesBodiesThatAreNotAUsableManifest) {
  // This body is complete, so the array and trailing-garbage cases fail for what surrounds it.
  // Among the builds, 1e2 is refused although its value is whole, because it is written as a
  // float.
  const std::string full = body("");
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"not JSON", "<html>"},
      {"empty", ""},
      {"an array", "[" + full + "]"},
      {"a string", "\"x\""},
      {"build as a string",
       "{\"version\":\"1\",\"build\":\"151\",\"url\":\"u\",\"sha256\":\"a\"," + kSig + "}"},
      {"build as a fraction",
       "{\"version\":\"1\",\"build\":151.5,\"url\":\"u\",\"sha256\":\"a\"," + kSig + "}"},
      {"build as a float",
       "{\"version\":\"1\",\"build\":1e2,\"url\":\"u\",\"sha256\":\"a\"," + kSig + "}"},
      {"build beyond 64 bits",
       "{\"version\":\"1\",\"build\":9223372036854775808,\"url\":\"u\",\"sha256\":\"a\"," + kSig +
           "}"},
      {"no signature", "{\"version\":\"1\",\"build\":1,\"url\":\"u\",\"sha256\":\"a\"}"},
      {"no build", "{\"version\":\"1\",\"url\":\"u\",\"sha256\":\"a\"," + kSig + "}"},
      {"version as a number",
       "{\"version\":1,\"build\":1,\"url\":\"u\",\"sha256\":\"a\"," + kSig + "}"},
      {"url null", "{\"version\":\"1\",\"build\":1,\"url\":null,\"sha256\":\"a\"," + kSig + "}"},
      {"notes as a number", body(",\"notes\":3")},
      {"minSystem as a number", body(",\"minSystem\":14")},
      {"key in another case",
       "{\"Version\":\"1\",\"build\":1,\"url\":\"u\",\"sha256\":\"a\"," + kSig + "}"},
      {"trailing garbage", full + "x"},
      {"invalid UTF-8", body(",\"notes\":\"\xff\"")},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodeManifest(c.text)) << c.why;
}

TEST(UpdateManifest, AcceptsSignedAndLargeBuilds) {
  auto negative = decodeManifest("{\"version\":\"1\",\"build\":-4,\"url\":\"u\",\"sha256\":\"a\"," +
                                 kSig + "}");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->build, -4);
  // This is the largest signed 64-bit value; one more, 9223372036854775808, is among the refused
  // bodies above.
  auto largest = decodeManifest(
      "{\"version\":\"1\",\"build\":9223372036854775807,\"url\":\"u\","
      "\"sha256\":\"a\"," +
      kSig + "}");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->build, INT64_MAX);
}

}  // namespace
}  // namespace kivo
