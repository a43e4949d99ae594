// User fonts through the real engine: uploads with cleaned names, the listing, serving by the
// last path element, deletion, and the statuses for refused uploads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "edit_helpers.h"
#include "harness.h"

namespace tavlen {

namespace {

using edit_test::exists;

// The tests look into this folder directly, to check what an upload left on disk and to plant
// entries that did not come through an upload.
std::string fontsDir(const harness::engine& e) { return edit_test::supportDir(e) + "/fonts"; }

// Gives the array alone; the caller puts the object around it. The pairs keep their order, because
// the result is compared with the engine's answer as text.
std::string listOf(const std::vector<std::pair<std::string, std::string>>& fonts) {
  jsonWriter w;
  w.beginArray();
  for (const auto& [file, name] : fonts)
    w.beginObject().member("file", file).member("name", name).endObject();
  w.endArray();
  return w.take();
}

// Repeats whole pieces, so a character of several bytes is never split; zero times gives an empty
// string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// All cases share one engine, so the fonts pile up from case to case. Each stored name must
// therefore differ from the others, and a case looks for its own entry instead of comparing the
// whole list.
TEST(Fonts, UploadCleansNamesAndListsTheFont) {
  // The long names are cut before the extension, to 120 characters in all: 114 + 6 for ".woff2",
  // 116 + 4 for ".ttf". The Chinese name has only 114 characters but 334 bytes, so the byte limit
  // decides: 83 * 3 + 4 = 253 fits into 255, while 84 * 3 + 4 = 256 does not.
  struct {
    const char* name;
    std::string given, stored;
  } cases[] = {
      {"blanks and brackets", "My Font (Bold).TTF", "My Font _Bold_.TTF"},
      {"folder part dropped", "some/dir/Serif.woff2", "Serif.woff2"},
      {"letters of any script", "宋体 粗-Regular_2.otf", "宋体 粗-Regular_2.otf"},
      {"digits of any script", "خط٣.woff", "خط٣.woff"},
      {"a run becomes one mark", "a\x01\x02\x7f!!b.ttf", "a_b.ttf"},
      {"combining mark is not a letter", "e\xCC\x81.ttf", "e_.ttf"},
      {"invalid bytes", "a\xFF\xFE.ttf", "a_.ttf"},
      {"direction override", "x\xE2\x80\xAEy.otf", "x_y.otf"},
      {"long name keeps its extension", std::string(200, 'x') + ".woff2",
       std::string(114, 'x') + ".woff2"},
      {"long name of wide letters", std::string(130, 'y') + "字体.ttf",
       std::string(116, 'y') + ".ttf"},
      {"long name keeps its extension as written", std::string(130, 'z') + ".OTF",
       std::string(116, 'z') + ".OTF"},
      // 120 characters of three bytes each would not fit a file name of 255 bytes.
      {"long Chinese name is cut to a file name's bytes", repeat("宋", 110) + ".ttf",
       repeat("宋", 83) + ".ttf"},
  };
  harness::tempDir root;
  harness::engine e(root.path());
  for (const auto& c : cases) {
    // The names hold blanks, brackets and bytes that are not valid UTF-8, so they have to be
    // escaped to reach the engine unchanged. The stored name goes into the body to tell this
    // font's file from the others.
    auto r = e.post("/api/font?name=" + harness::queryEscape(c.given), "font bytes of " + c.stored);
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
    jsonValue answer = edit_test::parsed(r.body);
    const jsonValue* fonts = edit_test::member(answer, "fonts");
    ASSERT_NE(fonts, nullptr) << c.name;
    // The displayed name is the stored one up to its last dot: "My Font _Bold_.TTF" is listed as
    // "My Font _Bold_".
    bool listed = false;
    for (const auto& f : fonts->items)
      listed |= edit_test::member(f, "file")->text == c.stored &&
                edit_test::member(f, "name")->text == c.stored.substr(0, c.stored.rfind('.'));
    EXPECT_TRUE(listed) << c.name << ": " << r.body;
    // A file that is missing under the stored name reads as an empty string here and fails the
    // comparison.
    std::ifstream in(fontsDir(e) + "/" + c.stored, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "font bytes of " + c.stored)
        << c.name;
    // The expected bits follow the creation mask, so the test holds under any mask: 0022 gives
    // 0644, 0077 gives 0600.
    EXPECT_EQ(edit_test::permissionBits(fontsDir(e) + "/" + c.stored),
              0644u & ~edit_test::creationMask())
        << c.name;
  }
  EXPECT_NE(
      e.get("/api/fonts").body.find(R"({"file":"My Font _Bold_.TTF","name":"My Font _Bold_"})"),
      std::string::npos);
}

// The trailing slash is the one row that succeeds. Its answer lists fonts.ttf alone, which also
// shows that the rows before it stored nothing.
TEST(Fonts, RefusesWhatIsNotAFont) {
  harness::tempDir root;
  harness::engine e(root.path());
  const std::string onlyFonts = R"({"error":"只支持 .ttf / .otf / .woff / .woff2"})";
  struct {
    const char* name;
    std::string target;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"archive", "/api/font?name=fonts.zip", "x", 400, onlyFonts},
      {"font before another extension", "/api/font?name=a.ttf.zip", "x", 400, onlyFonts},
      {"no name", "/api/font", "x", 400, onlyFonts},
      {"trailing slash", "/api/font?name=fonts.ttf/", "x", 200,
       R"({"ok":true,"fonts":[{"file":"fonts.ttf","name":"fonts"}]})"},
      {"empty body", "/api/font?name=a.ttf", "", 400, onlyFonts},
      {"too large", "/api/font?name=big.ttf", std::string((60 << 20) + 1, 'f'), 413,
       R"j({"error":"字体文件太大(上限 60 MB)"})j"},
      {"beyond the gate's limit", "/api/font?name=big.ttf", std::string((64 << 20) + 1, 'f'), 413,
       R"({"error":"内容太大"})"},
  };
  for (const auto& c : cases) {
    auto r = e.post(c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
  }
  EXPECT_FALSE(exists(fontsDir(e) + "/big.ttf"));
  EXPECT_FALSE(exists(fontsDir(e) + "/a.ttf"));
  // The limit is inclusive: 60 << 20 = 62914560 bytes are accepted, while the "too large" row with
  // one byte more gets 413.
  auto exact = e.post("/api/font?name=exact.woff", std::string(60 << 20, 'f'));
  EXPECT_EQ(exact.status, 200);
  struct stat st {};
  ASSERT_EQ(::stat((fontsDir(e) + "/exact.woff").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 60 << 20);
}

TEST(Fonts, ListingKeepsOnlyFontFiles) {
  harness::tempDir root;
  harness::engine e(root.path());
  EXPECT_EQ(e.get("/api/fonts").body, R"({"fonts":[]})");
  const std::string dir = fontsDir(e);
  // A folder with a font's extension must not be listed. This call also makes the fonts folder if
  // needed, which the file streams below could not do.
  std::filesystem::create_directories(dir + "/folder.ttf");
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before the listing is asked for.
  for (const char* f : {"b.ttf", "B.OTF", "a.Woff2", "readme.txt", "c.ttf.tavlen-tmp", "noext"})
    std::ofstream(dir + "/" + f) << "x";
  auto r = e.get("/api/fonts");
  EXPECT_EQ(r.status, 200);
  // Extensions count in any letter case, and the order is by byte value: "B.OTF" comes before
  // "a.Woff2" because capitals sort before small letters.
  EXPECT_EQ(r.body,
            "{\"fonts\":" + listOf({{"B.OTF", "B"}, {"a.Woff2", "a"}, {"b.ttf", "b"}}) + "}");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
}

TEST(Fonts, ServesByTheLastPathElement) {
  harness::tempDir root;
  harness::engine e(root.path());
  ASSERT_EQ(e.post("/api/font?name=Serif.ttf", "TTF bytes").status, 200);
  // A folder inside the fonts folder, for the row that expects 404 although the name exists.
  ASSERT_EQ(::mkdir((fontsDir(e) + "/sub").c_str(), 0755), 0);
  // An escaped slash separates path elements too: "..%2F..%2FSerif.ttf" comes down to Serif.ttf,
  // and "..%2Fprefs.json" to a prefs.json looked for among the fonts. A name with a NUL must not
  // be cut there, or the last row would serve Serif.ttf.
  struct {
    const char* target;
    int status;
  } cases[] = {
      {"/userfont/Serif.ttf", 200},
      {"/userfont/any/folder/Serif.ttf", 200},
      {"/userfont/..%2F..%2FSerif.ttf", 200},
      {"/userfont/", 404},
      {"/userfont/.", 404},
      {"/userfont/..", 404},
      {"/userfont/missing.ttf", 404},
      {"/userfont/sub", 404},
      {"/userfont/..%2Fprefs.json", 404},
      {"/userfont/Serif.ttf%00.txt", 404},
  };
  for (const auto& c : cases) {
    auto r = e.get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    if (c.status == 200) {
      EXPECT_EQ(r.body, "TTF bytes") << c.target;
      EXPECT_EQ(r.header("Cache-Control"), "public, max-age=86400") << c.target;
      // Compares only the start of the header, so parameters may follow the type.
      EXPECT_EQ(r.header("Content-Type").rfind("font/ttf", 0), 0u) << c.target;
    } else {
      EXPECT_EQ(r.body, "not found") << c.target;
    }
  }
}

TEST(Fonts, DeleteRemovesOnlyFontFolderFiles) {
  harness::tempDir root, outside;
  root.write("keep.ttf", "in the tree");
  harness::engine e(root.path());
  for (const char* name : {"a.ttf", "b.otf", "c.woff"})
    ASSERT_EQ(e.post(std::string("/api/font?name=") + name, "x").status, 200);
  // A folder named like a font: deletion must leave it alone, and it never appears in the answers
  // below.
  ASSERT_EQ(::mkdir((fontsDir(e) + "/d.ttf").c_str(), 0755), 0);
  const std::string badRequest = R"({"error":"请求格式错误"})";
  // The rows build on each other, so their order matters. The first two remove a.ttf and b.otf;
  // from then on c.woff has to survive every row. A name that matches no file still answers 200
  // with the current list.
  struct {
    const char* name;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"a file", R"({"file":"a.ttf"})", 200,
       R"({"ok":true,"fonts":[{"file":"b.otf","name":"b"},{"file":"c.woff","name":"c"}]})"},
      {"member name in capitals, folder part", R"({"FILE":"x/y/b.otf"})", 200,
       R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"missing file", R"({"file":"none.ttf"})", 200,
       R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"a folder stays", R"({"file":"d.ttf"})", 200,
       R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"climbing out", R"({"file":"../../../../keep.ttf"})", 200,
       R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"dot dot", R"({"file":".."})", 200, R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"a NUL after the name", R"({"file":"c.woff\u0000.txt"})", 200,
       R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"empty", R"({})", 200, R"({"ok":true,"fonts":[{"file":"c.woff","name":"c"}]})"},
      {"not JSON", "c.woff", 400, badRequest},
      {"number for file", R"({"file":1})", 400, badRequest},
      {"file twice", R"({"file":1,"file":"c.woff"})", 400, badRequest},
  };
  for (const auto& c : cases) {
    auto r = e.post("/api/font-delete", c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
  }
  // The same name exists in the tree, so a delete that followed the "../" parts could have reached
  // it.
  EXPECT_EQ(root.read("keep.ttf"), "in the tree");
  EXPECT_TRUE(exists(fontsDir(e) + "/d.ttf"));
  EXPECT_TRUE(exists(edit_test::supportDir(e)));
}

// Each upload consists of a single letter, 'a' to 'l' for the twelve threads, so a file mixed from
// two uploads shows a second letter. Which upload wins is left open.
TEST(Fonts, ConcurrentUploadsOfOneNameEndWithOneWholeFile) {
  harness::tempDir root;
  harness::engine e(root.path());
  e.token();
  constexpr int kUploads = 12;
  std::vector<std::thread> uploads;
  std::atomic<int> stored{0};
  // The index is captured by value because the loop changes it while threads run; the engine and
  // the counter are shared by reference and outlive the joins below.
  for (int i = 0; i < kUploads; ++i)
    uploads.emplace_back([&, i] {
      if (e.post("/api/font?name=Same.ttf", std::string(500000, 'a' + i)).status == 200) ++stored;
    });
  for (auto& u : uploads) u.join();
  EXPECT_EQ(stored, kUploads);
  std::ifstream in(fontsDir(e) + "/Same.ttf", std::ios::binary);
  const std::string content(std::istreambuf_iterator<char>(in), {});
  // Has to stop the test on a wrong size, since the next check reads the first character.
  ASSERT_EQ(content.size(), 500000u);
  EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos);
  EXPECT_EQ(e.get("/api/fonts").body, R"({"fonts":[{"file":"Same.ttf","name":"Same"}]})");
}

TEST(Fonts, FailedUploadStoresNothing) {
  harness::tempDir root;
  // Held by pointer, so that the engine can be started inside the block and used after it.
  std::unique_ptr<harness::engine> e;
  {
    // The engine is started while this limit of 1 MiB is in force and keeps it after the block, as
    // a child process inherits its parent's resource limits.
    edit_test::fileSizeLimit limit(1 << 20);
    e = std::make_unique<harness::engine>(root.path());
  }
  // 2 MiB is far below the 60 MB allowed for a font, so the upload passes the size check and fails
  // only in writing: 500, not 413.
  auto r = e->post("/api/font?name=Big.ttf", std::string(2 << 20, 'f'));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"保存失败"})");
  EXPECT_EQ(e->get("/api/fonts").body, R"({"fonts":[]})");
  // Checked on disk because the listing leaves out names with this ending and would not show a
  // leftover.
  EXPECT_FALSE(exists(fontsDir(*e) + "/Big.ttf.tavlen-tmp"));
}

}  // namespace

}  // namespace tavlen
