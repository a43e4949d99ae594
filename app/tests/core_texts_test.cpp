/*
 * Checks the exact text the core hands on: script source for the page, the engine's arguments and
 * paths, and the address read back from the engine's file. jsString makes the quoted literal that
 * pageCall puts between a call's brackets, and urlFilePath names the file whose content
 * engineURLFromFile judges. Whole strings are compared, so one changed blank or escape fails a
 * test.
 */
#include <gtest/gtest.h>

#include "core/engine_launch.h"
#include "core/json_text.h"
#include "core/page_scripts.h"

namespace kivo {
namespace {

TEST(JsString, EscapesLikeTheJsonWriter) {
  struct Case {
    const char* text;
    const char* literal;
  };
  // The slash is escaped so that "</script>" in a text cannot close the script element around it.
  const Case cases[] = {
      {"a\"b", R"("a\"b")"},
      {"line\nbreak\\slash/", R"("line\nbreak\\slash\/")"},
      {"读我.md", "\"读我.md\""},
      {"\t\r\b\f", R"("\t\r\b\f")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"</script>", R"("<\/script>")"},
      {"", R"("")"},
      {"bad\xC3", R"("")"},  // not UTF-8: the empty literal
  };
  for (const auto& c : cases) EXPECT_EQ(jsString(c.text), c.literal) << c.text;
}

TEST(PageScripts, GuardedCalls) {
  EXPECT_EQ(pageCall("find"), "window.tavlen && window.tavlen.find()");
  EXPECT_EQ(pageCall("reloadFonts", jsString("a/b.ttf")),
            R"(window.tavlen && window.tavlen.reloadFonts("a\/b.ttf"))");
  EXPECT_EQ(trafficLightsScript(14, 68), "window.tavlenTL && window.tavlenTL(14, 68)");
  EXPECT_EQ(fullScreenScript(true), "document.documentElement.classList.add('is-fullscreen')");
  EXPECT_EQ(fullScreenScript(false), "document.documentElement.classList.remove('is-fullscreen')");
  EXPECT_EQ(setVersionScript("{}"), "window.tavlenSetVersion && window.tavlenSetVersion({})");
}

TEST(EngineLaunch, FilesAndArguments) {
  EXPECT_EQ(urlFilePath("/tmp/x/", 4711), "/tmp/x/tavlen-4711.url");
  EXPECT_EQ(logPath("/home/u"), "/home/u/Library/Logs/tavlen-engine.log");
  const std::vector<std::string> expected = {
      "/r/a b.md", "--no-browser", "--urlfile", "/tmp/x/tavlen-4711.url",
      "-p",        "8642",         "--parent",  "4711"};
  // A path with a blank stays one element without quotes, because the arguments form a list and
  // not a shell line.
  EXPECT_EQ(engineArguments("/r/a b.md", "/tmp/x/tavlen-4711.url", kEnginePort, 4711), expected);
}

TEST(EngineLaunch, UrlFileContent) {
  struct Case {
    const char* text;
    std::optional<std::string> url;
  };
  // Blanks and line ends around the address are dropped. The closing slash is required, since
  // without it a port could still be incomplete: "8643" may be all of it or a part.
  const Case cases[] = {
      {"http://127.0.0.1:8643/\n", "http://127.0.0.1:8643/"},
      {"  http://127.0.0.1:8642/ \r\n", "http://127.0.0.1:8642/"},
      {"127.0.0.1:8643", std::nullopt},  // no scheme
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"http://127.0.0.1:", std::nullopt},  // written halfway
      {"http://127.0.0.1:8643", std::nullopt},
      {"\x89PNG\r\n\x1a\n", std::nullopt},
      {"https://example.com/", std::nullopt},  // not an engine's address
      {"file:///etc/passwd", std::nullopt},
      {"http://127.0.0.1:99999/", std::nullopt},
      {"http://127.0.0.1:08642/", std::nullopt},
      {"http://127.0.0.1:8642/x", std::nullopt},
      {"http://127.0.0.1:8642/\nhttp://evil/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(engineURLFromFile(c.text), c.url) << c.text;
}

}  // namespace
}  // namespace kivo
