#include <gtest/gtest.h>

#include "update/version_rule.h"

namespace kivo {
namespace {

TEST(UpdateVersionRule, LeadingBuildTakesTheLeadingRunOfNumbers) {
  struct Case {
    const char* text;
    std::int64_t build;
  } cases[] = {
      {"142", 142},
      {"142.1", 142},
      {"142b", 142},
      {"b142", 0},
      {"", 0},
      {"007", 7},
      {"-5", 0},  // a sign is not a number
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", 0},  // does not fit 64 bits
      {"12\xd9\xa3", 0},           // an Arabic-Indic digit joins the run, which then is no decimal
      {"12\xe2\x85\xa0", 0},       // so does the Roman numeral one
      {"12 3", 12},
      {"\xff"
       "12",
       0},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(leadingBuild(c.text), c.build) << c.text;
}

TEST(UpdateVersionRule, WholeBuildParsesTheWholeText) {
  struct Case {
    const char* text;
    std::int64_t build;
  } cases[] = {
      {"151", 151}, {"151.1", 0},  {"0", 0},   {"", 0},     {" 151", 0},
      {"151 ", 0},  {"+151", 151}, {"-3", -3}, {"x151", 0}, {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wholeBuild(c.text), c.build) << c.text;
}

TEST(UpdateVersionRule, MinSystemTakesTheFirstThreeNumericPieces) {
  struct Case {
    const char* text;
    SystemVersion version;
  } cases[] = {
      {"14", {14, 0, 0}},       {"13.6", {13, 6, 0}},  {"13.x.2", {13, 2, 0}}, {"", {0, 0, 0}},
      {"...", {0, 0, 0}},       {"12..4", {12, 4, 0}}, {"1.2.3.4", {1, 2, 3}}, {"a.b", {0, 0, 0}},
      {"10.15.7", {10, 15, 7}}, {".13.", {13, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(minSystemVersion(c.text), c.version) << c.text;
}

}  // namespace
}  // namespace kivo
