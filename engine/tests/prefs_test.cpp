// Preferences through the real engine and from the file: the stored file's exact form, the
// text rendering of values that are not texts, the size limits, bodies and files that are
// not preference sets, and what the page receives.
#include "edit/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "base/server_state.h"
#include "edit_helpers.h"
#include "harness.h"

namespace tavlen {

namespace {

// A file that cannot be opened reads as an empty string, which differs from the `{}` stored for an
// empty set.
std::string prefsFile(const harness::engine& e) {
  std::ifstream in(edit_test::supportDir(e) + "/prefs.json", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Prefs, StoresSortedTextsOnePerLine) {
  harness::tempDir root;
  harness::engine e(root.path());
  struct {
    const char* name;
    std::string body;
    std::string file;
  } cases[] = {
      {"mixed kinds", R"({"s":"x","n":16,"b":true})",
       "{\n \"b\": \"true\",\n \"n\": \"16\",\n \"s\": \"x\"\n}"},
      {"empty object", "{}", "{}"},
      {"null body", "null", "{}"},
      {"later name counts", R"({"a":"1","a":"2"})", "{\n \"a\": \"2\"\n}"},
      {"names keep their case", R"({"A":"1","a":"2"})", "{\n \"A\": \"1\",\n \"a\": \"2\"\n}"},
      {"escaping", R"({"k":"<b>&\"\n\u2028"})",
       "{\n \"k\": \"\\u003cb\\u003e\\u0026\\\"\\n\\u2028\"\n}"},
  };
  for (const auto& c : cases) {
    auto r = e.post("/api/prefs", c.body);
    EXPECT_EQ(r.status, 200) << c.name << ": " << r.body;
    EXPECT_EQ(r.body, R"({"ok":true})") << c.name;
    EXPECT_EQ(prefsFile(e), c.file) << c.name;
  }
  // The mode is 0644 less the bits of the creation mask: a mask of 0077 would leave 0600.
  EXPECT_EQ(edit_test::permissionBits(edit_test::supportDir(e) + "/prefs.json"),
            0644u & ~edit_test::creationMask());
}

// Numbers go through a double and print with the digits needed to read it back, so
// 12345678901234567890 becomes 1.2345678901234567e+19. The form with an exponent starts at seven
// integer digits (123456 stays, 1234567 does not) and below 0.0001. Lists are joined by spaces and
// objects sorted by name; for a repeated name the last value replaces the earlier one whole, so
// `z` keeps just `w:2`.
TEST(Prefs, RendersValuesThatAreNotTexts) {
  harness::tempDir root;
  harness::engine e(root.path());
  struct {
    std::string json;
    std::string stored;
  } cases[] = {
      {"16", "16"},
      {"1e6", "1e+06"},
      {"123456", "123456"},
      {"1234567", "1.234567e+06"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"1.5", "1.5"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"0", "0"},
      {"-12", "-12"},
      {"100000", "100000"},
      {"1e21", "1e+21"},
      {"1.5e300", "1.5e+300"},
      {"2.5e-7", "2.5e-07"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"12345678901234567890", "1.2345678901234567e+19"},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {R"(["a",1,null,[true,[]]])", "[a 1 <nil> [true []]]"},
      {R"({"b":"x","a":1})", "map[a:1 b:x]"},
      {R"({"z":{"y":[-0]},"a":{},"z":{"w":2}})", "map[a:map[] z:map[w:2]]"},
      {"[]", "[]"},
      {R"("")", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(e.post("/api/prefs", R"({"v":)" + c.json + "}").status, 200) << c.json;
    std::string line;
    appendJSONString(line, c.stored);
    EXPECT_EQ(prefsFile(e), "{\n \"v\": " + line + "\n}") << c.json;
  }
}

// A name may have 80 bytes and a value 200,000. One byte more drops that member alone, and the
// request still succeeds with the others; a body over its own limit is refused as a whole.
TEST(Prefs, DropsOversizedMembersAndRefusesOversizedBodies) {
  harness::tempDir root;
  harness::engine e(root.path());
  // The two names use different letters so that the search for the dropped one cannot match inside
  // the kept one.
  const std::string name80(80, 'n'), name81(81, 'm');
  const std::string value200k(200000, 'v'), value200k1(200001, 'w');
  auto r =
      e.post("/api/prefs", "{\"" + name80 + "\":\"a\",\"" + name81 + "\":\"b\",\"big\":\"" +
                               value200k + "\",\"bigger\":\"" + value200k1 + "\",\"k\":\"kept\"}");
  ASSERT_EQ(r.status, 200);
  const std::string file = prefsFile(e);
  EXPECT_NE(file.find("\"" + name80 + "\": \"a\""), std::string::npos);
  EXPECT_EQ(file.find(name81), std::string::npos);
  EXPECT_NE(file.find("\"big\": \"" + value200k + "\""), std::string::npos);
  EXPECT_EQ(file.find("bigger"), std::string::npos);
  EXPECT_NE(file.find("\"k\": \"kept\""), std::string::npos);
  // The limit applies to the rendering: "[", 199,999 bytes and "]" are one byte too many.
  ASSERT_EQ(
      e.post("/api/prefs", "{\"list\":[\"" + std::string(199999, 'l') + "\"],\"k\":1}").status,
      200);
  EXPECT_EQ(prefsFile(e), "{\n \"k\": \"1\"\n}");

  // Bodies of exactly 409,600 bytes are read; one byte more is refused.
  auto bodyOf = [](size_t size) {
    // The head takes 190,013 bytes and the closing quote and brace 2, so for 409,600 bytes `b`
    // gets 219,585. That is over the limit for a value, so `b` itself is dropped, but the status
    // shows that the body was read.
    const std::string head = "{\"a\":\"" + std::string(190000, 'a') + "\",\"b\":\"";
    return head + std::string(size - head.size() - 2, 'b') + "\"}";
  };
  ASSERT_EQ(bodyOf(409600).size(), 409600u);
  EXPECT_EQ(e.post("/api/prefs", bodyOf(409600)).status, 200);
  auto over = e.post("/api/prefs", bodyOf(409601));
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body, R"({"error":"bad prefs"})");

  // The densest body of the largest size, small values only, is read whole.
  std::string dense = "{";
  for (char name : {'x', 'y', 'z'}) {
    dense += std::string(dense.size() > 1 ? "," : "") + "\"" + name + "\":[0";
    // Each list holds 68,200 zeros and takes 136,401 bytes, in JSON and in its rendering alike, so
    // it stays under the 200,000 limit for a value and must be stored.
    for (int i = 1; i < 68200; ++i) dense += ",0";
    dense += "]";
  }
  // The members come to 409,218 bytes; 381 spaces and the closing brace bring the body to exactly
  // 409,600.
  dense += std::string(409600 - dense.size() - 1, ' ') + "}";
  ASSERT_EQ(dense.size(), 409600u);
  ASSERT_EQ(e.post("/api/prefs", dense).status, 200);
  const std::string stored = prefsFile(e);
  // `z` is the last member, so finding it shows that reading did not stop part way.
  EXPECT_NE(stored.find("\"z\": \"[0 0 0"), std::string::npos) << stored.substr(0, 200);
}

TEST(Prefs, RefusesWhatIsNotASet) {
  harness::tempDir root;
  harness::engine e(root.path());
  // Something must be stored first, so that the comparison after the refusals can show that a bad
  // body leaves the file untouched.
  ASSERT_EQ(e.post("/api/prefs", R"({"keep":"me"})").status, 200);
  const std::string before = prefsFile(e);
  const std::string bodies[] = {R"(["a"])",
                                "not json",
                                R"("text")",
                                "12",
                                R"({"a":)",
                                "",
                                std::string(600, '[') + std::string(600, ']')};
  // The last body, 600 nested lists, is well-formed JSON but still not an object, and must get the
  // same plain answer as the others.
  for (const auto& body : bodies) {
    auto r = e.post("/api/prefs", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, R"({"error":"bad prefs"})") << body;
  }
  EXPECT_EQ(prefsFile(e), before);
  // A new set replaces the old one whole.
  ASSERT_EQ(e.post("/api/prefs", R"({"other":"x"})").status, 200);
  EXPECT_EQ(prefsFile(e), "{\n \"other\": \"x\"\n}");
}

TEST(Prefs, UnwritableFolderAnswersSaveFailed) {
  harness::tempDir root;
  harness::engine e(root.path());
  // A file where the data folder belongs: nothing can be made below it.
  ASSERT_EQ(::mkdir((e.home() + "/Library").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((e.home() + "/Library/Application Support").c_str(), 0755), 0);
  // The stream is a temporary, so the file is written and closed before the request is sent. A
  // file in the way stops the super-user too, which permission bits would not.
  std::ofstream(edit_test::supportDir(e)).put('x');
  auto r = e.post("/api/prefs", R"({"a":"1"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"保存失败"})");
}

// With HOME empty there is no per-user folder: preferences and fonts cannot be kept, and say
// so, and nothing is written anywhere else (an empty home once put them below /Library).
TEST(Prefs, WithoutAHomeNothingIsStoredAnywhere) {
  harness::tempDir root;
  harness::startOptions opts;
  opts.args = {root.path()};
  opts.emptyHome = true;
  harness::engine e(opts);
  const std::string saveFailed = R"({"error":"保存失败"})";
  EXPECT_EQ(e.post("/api/prefs", R"({"a":"1"})").body, saveFailed);
  EXPECT_EQ(e.post("/api/font?name=x.ttf", "font").body, saveFailed);
  EXPECT_EQ(e.get("/api/fonts").body, R"({"fonts":[]})");
  EXPECT_EQ(e.get("/userfont/x.ttf").status, 404);
  // Deleting a font succeeds even with no folder to delete from, unlike the two requests that have
  // to store something.
  EXPECT_EQ(e.post("/api/font-delete", R"({"file":"x.ttf"})").status, 200);
  EXPECT_EQ(e.get("/").status, 200);
  // The places an empty home could lead to: paths built on an empty prefix start at `/`, and a
  // bare file name lands in the current folder.
  for (const std::string& stray :
       {std::string("/Library/Application Support/tavlen"), std::string("/fonts"),
        std::string("/x.ttf"), std::filesystem::current_path().string() + "/prefs.json"})
    EXPECT_FALSE(edit_test::exists(stray)) << stray;
  EXPECT_NE(e.stderrText().find("HOME 为空"), std::string::npos) << e.stderrText();
}

// Calls `loadPrefs` directly on a `server` with just its folder set. Values of other kinds are
// rendered as on saving, so `[1,"a"]` loads as `[1 a]`, and content that is not an object gives an
// empty set instead of an error.
TEST(Prefs, LoadsFilesOfAnyShape) {
  harness::tempDir home;
  server s;
  s.supportDir = home.path();
  struct {
    const char* name;
    std::string file;
    std::map<std::string, std::string> prefs;
  } cases[] = {
      {"texts", R"({"theme":"dark","width":"wide"})", {{"theme", "dark"}, {"width", "wide"}}},
      {"older values",
       R"({"n":16,"b":false,"z":null,"l":[1,"a"],"m":{"y":1,"x":2}})",
       {{"b", "false"}, {"l", "[1 a]"}, {"m", "map[x:2 y:1]"}, {"n", "16"}, {"z", "<nil>"}}},
      {"a list", R"(["theme","dark"])", {}},
      {"null", "null", {}},
      {"garbage", "{\"theme\":", {}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    home.write("prefs.json", c.file);
    EXPECT_EQ(loadPrefs(s), c.prefs) << c.name;
  }
  ::unlink(home.at("prefs.json").c_str());
  // With the file gone, and then with a folder under its name, the result is the same empty set.
  EXPECT_TRUE(loadPrefs(s).empty());
  home.mkdir("prefs.json");
  EXPECT_TRUE(loadPrefs(s).empty());

  // A named pipe in its place is not waited on: the page route would hold prefsMu for good.
  ::rmdir(home.at("prefs.json").c_str());
  ASSERT_EQ(::mkfifo(home.at("prefs.json").c_str(), 0644), 0);
  // Runs on its own thread because a plain open of a pipe for reading waits until a writer
  // appears, which would hang the test itself.
  auto loaded = std::async(std::launch::async, [&] { return loadPrefs(s); });
  const bool prompt = loaded.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // If the load is stuck, opening the write end releases its open and closing it gives end of
  // file. Without this, `get()` below, and the destructor of the future, would wait forever.
  if (!prompt) ::close(::open(home.at("prefs.json").c_str(), O_WRONLY | O_NONBLOCK));
  EXPECT_TRUE(prompt);
  EXPECT_TRUE(loaded.get().empty());
}

TEST(Prefs, PageReceivesTheStoredTexts) {
  harness::tempDir root;
  harness::engine e(root.path());
  EXPECT_NE(e.get("/").body.find("window.__TAVLEN_PREFS__ = {};"), std::string::npos);
  ASSERT_EQ(e.post("/api/prefs", R"({"s":"</script>","n":16,"b":true})").status, 200);
  EXPECT_NE(e.get("/").body.find(
                R"(window.__TAVLEN_PREFS__ = {"b":"true","n":"16","s":"\u003c/script\u003e"};)"),
            std::string::npos);
}

}  // namespace

}  // namespace tavlen
