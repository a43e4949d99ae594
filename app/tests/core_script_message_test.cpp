/*
 * Checks how JSON text from the page becomes a typed message. The first test covers which bodies
 * are accepted and as which kind; the second covers the values they carry.
 */
#include <gtest/gtest.h>

#include "core/script_message.h"

namespace kivo {
namespace {

// Which message a body reads as: its index in ScriptMessage, or -1 for none.
int kindOf(const char* json) {
  const auto message = parseScriptMessage(json);
  return message ? static_cast<int>(message->index()) : -1;
}

TEST(ScriptMessage, TypesAndMembersAreChecked) {
  struct Case {
    const char* body;
    int kind;
  };
  // The numbers are positions in the ScriptMessage variant, so reordering its alternatives breaks
  // this table. Unknown extra members are ignored, but a required member that is absent or of
  // another type rejects the whole message: 1 doesn't pass for true, nor 0 for false.
  const Case cases[] = {
      {R"({"type":"theme","theme":"dark"})", 0},
      {R"({"type":"theme"})", -1},
      {R"({"type":"theme","theme":1})", -1},
      {R"({"type":"Theme","theme":"dark"})", -1},  // names are compared exactly
      {R"({"type":"openExternal","path":"a.md"})", 1},
      {R"({"type":"openExternal","path":["a.md"]})", -1},
      {R"({"type":"dirty","dirty":true})", 2},
      {R"({"type":"dirty","dirty":"true"})", -1},
      {R"({"type":"dirty","dirty":1})", -1},
      {R"({"type":"dirty"})", -1},
      {R"({"type":"chooseFolder","extra":1})", 3},
      {R"({"type":"chooseFile"})", 4},
      {R"({"type":"reveal","path":"x/y.md"})", 5},
      {R"({"type":"reveal","path":null})", -1},
      {R"({"type":"version"})", 6},
      {R"({"type":"checkUpdate"})", 7},
      {R"({"type":"autoUpdate","on":false})", 8},
      {R"({"type":"autoUpdate","on":0})", -1},
      {R"({"type":"installUpdate"})", 9},
      {R"({"type":"unknown"})", -1},
      {R"({"type":5})", -1},
      {R"({"kind":"theme"})", -1},
      {R"("theme")", -1},
      {R"(["theme"])", -1},
      {"null", -1},
      {"", -1},
      {"{\"type\":\"theme\",\"theme\":\"\xFF\"}", -1},  // not UTF-8
      {R"({"type":"theme","theme":"dark")", -1},        // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(kindOf(c.body), c.kind) << c.body;
}

TEST(ScriptMessage, CarriesItsMembers) {
  const auto theme = parseScriptMessage(R"({"type":"theme","theme":"sepia"})");
  // Stops the test before an empty result is dereferenced. The std::get below throws if the
  // message is of another kind.
  ASSERT_TRUE(theme);
  EXPECT_EQ(std::get<message::Theme>(*theme).theme, "sepia");
  // The type comes last here, so parsing can't depend on the order of the members.
  const auto dirty = parseScriptMessage(R"({"dirty":true,"type":"dirty"})");
  ASSERT_TRUE(dirty);
  EXPECT_TRUE(std::get<message::Dirty>(*dirty).dirty);
  const auto reveal = parseScriptMessage(R"({"type":"reveal","path":"sub/读我.md"})");
  ASSERT_TRUE(reveal);
  EXPECT_EQ(std::get<message::Reveal>(*reveal).path, "sub/读我.md");
}

}  // namespace
}  // namespace kivo
