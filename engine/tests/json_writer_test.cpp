// JSON output conventions: escapes, invalid UTF-8, shortest number digits, empty lists.
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace tavlen {

namespace {

std::string jsonQuoted(std::string_view s) {
  std::string out;
  appendJSONString(out, s);
  return out;
}

TEST(JSONWriter, Strings) {
  struct {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"plain", "abc", R"("abc")"},
      {"html characters", "<a href=\"x\">&</a>",
       R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"backslash", "a\\b", R"("a\\b")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other controls", std::string("\x00\x01\x1f\x08\x0c", 5),
       R"("\u0000\u0001\u001f\u0008\u000c")"},
      {"DEL passes", "\x7f", "\"\x7f\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"other non-ASCII kept", "中文 \u2027 \U0001F600", "\"中文 \u2027 \U0001F600\""},
      {"lone continuation byte", "a\x80z", "\"a\uFFFDz\""},
      {"two bad bytes, two replacements", "\xC3\x28\xFF", "\"\uFFFD(\uFFFD\""},
      {"cut sequence", "\xE4\xB8", "\"\uFFFD\uFFFD\""},
      {"overlong slash", "\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"surrogate half", "\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"empty", "", R"("")"},
  };
  for (const auto& c : cases) {
    std::string got = jsonQuoted(c.in);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(nlohmann::json::accept(got)) << c.name;
  }
}

TEST(JSONWriter, NumbersInShortestDigits) {
  struct {
    double in;
    std::string want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-3, "-3"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.25e-10, "1.25e-10"},
      {123456789012, "123456789012"},
      // Modification times in seconds with their nanoseconds.
      {1712345678.123456789, "1712345678.1234567"},
      {1700000000.5, "1700000000.5"},
      {static_cast<double>(1712345678123456789LL) / 1e9, "1712345678.1234567"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatJSONNumber(c.in), c.want) << c.want;
    EXPECT_EQ(nlohmann::json::parse(formatJSONNumber(c.in)).get<double>(), c.in) << c.want;
  }
}

TEST(JSONWriter, ObjectsListsAndFailure) {
  jsonWriter w;
  w.beginObject()
      .member("a", 1)
      .key("empty")
      .strings({})
      .key("list")
      .strings({"x", "<y>"})
      .key("nested")
      .beginArray()
      .beginObject()
      .member("k", true)
      .endObject()
      .null()
      .endArray()
      .member("mtime", 1.25)
      .member("n", int64_t{-9007199254740993})
      .member("s", "t")
      .endObject();
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(w.text(),
            R"({"a":1,"empty":[],"list":["x","\u003cy\u003e"],"nested":[{"k":true},null],)"
            R"("mtime":1.25,"n":-9007199254740993,"s":"t"})");

  for (double bad : {NAN, INFINITY, -INFINITY}) {
    jsonWriter f;
    f.beginObject().member("x", bad).endObject();
    EXPECT_TRUE(f.failed());
  }
}

}  // namespace

}  // namespace tavlen
