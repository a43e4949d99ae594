// Creating files and folders through the real engine: name rules, the default Markdown
// heading, folders made on demand, exclusive creation, and what never leaves the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "edit_helpers.h"
#include "harness.h"

namespace tavlen {

namespace {

using edit_test::exists;

// Runs a real engine over a temporary folder, posts JSON to /api/create and compares the status,
// the answer and what is then on disk. Two tables hold the accepted and the refused requests; the
// tests after them cover the listing, racing creators and writes that fail. The starting tree is
// prepared before the engine starts, and so are the file-size limit and the dropped privileges,
// because the engine inherits those from this process. The cases of a table share one engine and
// one tree, so an earlier case can affect a later one.
TEST(Create, MakesFilesAndFolders) {
  struct {
    const char* name;
    std::string body;
    std::string path;     // the answered relative path
    std::string content;  // for files
    bool folder;
  } cases[] = {
      {"plain name becomes Markdown", R"({"name":"notes"})", "notes.md", "# notes\n\n", false},
      {"dotted Markdown name", R"({"name":"my.notes.md"})", "my.notes.md", "# my.notes\n\n", false},
      {"blanks trimmed", R"({"name":"  plan \t"})", "plan.md", "# plan\n\n", false},
      {"ideographic blank trimmed", R"({"name":"　计划　"})", "计划.md", "# 计划\n\n", false},
      {"code file without text is empty", R"({"name":"data.json"})", "data.json", "", false},
      {"empty text stays empty", R"({"name":"empty.md","text":""})", "empty.md", "", false},
      {"given text as it is", R"({"name":"t.txt","text":"a\r\nb"})", "t.txt", "a\r\nb", false},
      {"null text means the default", R"({"name":"n.md","text":null})", "n.md", "# n\n\n", false},
      {"in a folder, slashes around", R"({"name":"x.md","dir":"/sub/","text":"x"})", "sub/x.md",
       "x", false},
      {"only slashes mean the root", R"({"name":"r.md","dir":"///","text":"r"})", "r.md", "r",
       false},
      {"folders made first", R"({"name":"d.md","dir":"sub/deeper/deepest","ensureDir":true})",
       "sub/deeper/deepest/d.md", "# d\n\n", false},
      {"member names in any case", R"({"NAME":"Upper","DIR":"sub","FOLDER":true})", "sub/Upper", "",
       true},
      {"folder without kind check", R"({"name":"img.d","folder":true})", "img.d", "", true},
      {"folder without extension", R"({"name":"chapters","folder":true})", "chapters", "", true},
  };
  harness::tempDir root;
  // The cases with dir "sub" and no ensureDir need this folder to exist; without it they would be
  // answered 400.
  root.mkdir("sub");
  harness::engine e(root.path());
  // No two cases may lead to the same path, since a second create of one name is answered 409.
  // Blanks and a missing extension count here: "notes" and "notes.md" are both notes.md.
  for (const auto& c : cases) {
    auto r = e.post("/api/create", c.body);
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
    // The answer is compared as a whole string, so "ok" has to come before "path" and no further
    // member may appear.
    jsonWriter want;
    want.beginObject().member("ok", true).member("path", c.path).endObject();
    EXPECT_EQ(r.body, want.text()) << c.name;
    struct stat st {};
    // The checks below read st, so a path that does not exist ends the test here.
    ASSERT_EQ(::stat(root.at(c.path).c_str(), &st), 0) << c.name;
    if (c.folder) {
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
      // The engine inherits the creation mask of this process, so the expected mode depends on it:
      // with mask 022 a folder gets 0755, with 077 it gets 0700.
      EXPECT_EQ(st.st_mode & 0777, 0755u & ~edit_test::creationMask()) << c.name;
    } else {
      EXPECT_EQ(root.read(c.path), c.content) << c.name;
      EXPECT_EQ(st.st_mode & 0777, 0644u & ~edit_test::creationMask()) << c.name;
    }
  }
}

TEST(Create, RefusesBadNamesKindsAndFolders) {
  harness::tempDir root, outside;
  root.write("taken.md", "mine");
  root.write("file.txt", "not a folder");
  // The target is never made, so the link dangles. The name still counts as taken, and
  // line-by-line the create must not follow the link and make "nowhere".
  root.symlink(root.at("nowhere"), "dangling.md");
  root.symlink(outside.path(), "out");
  harness::engine e(root.path());
  const std::string badName = R"({"error":"名字不合法"})";
  const std::string noFolder = R"({"error":"目录不存在"})";
  const std::string badRequest = R"({"error":"请求格式错误"})";
  // There is no "sub" in this tree, yet the case without a name that asks for it expects the
  // bad-name answer: the name is judged before the folder. "name" next to "Name" is a bad request,
  // because member names match in any case and so the member is there twice.
  struct {
    const char* name;
    std::string body;
    int status;
    // The whole body expected. The message about text files contains a parenthesis followed by a
    // quote, which would end a plain raw string, hence the j delimiter in those cases.
    std::string answer;
  } cases[] = {
      {"hidden name", R"({"name":".env"})", 400, badName},
      {"slash", R"({"name":"a/b"})", 400, badName},
      {"backslash", R"({"name":"a\\b"})", 400, badName},
      {"dot dot", R"({"name":".."})", 400, badName},
      {"dot", R"({"name":".","folder":true})", 400, badName},
      {"only blanks", R"({"name":"   "})", 400, badName},
      {"missing name", R"({"dir":"sub"})", 400, badName},
      {"NUL inside", R"({"name":"a\u0000b.md"})", 400, badName},
      {"line feed inside", R"({"name":"a\nb.md"})", 400, badName},
      {"image", R"({"name":"photo.png"})", 400,
       R"j({"error":"只能新建文本类文件(.md / .txt / 代码等)"})j"},
      {"office file", R"({"name":"a.docx"})", 400,
       R"j({"error":"只能新建文本类文件(.md / .txt / 代码等)"})j"},
      {"name twice", R"({"name":"a.md","Name":"b.md"})", 400, badRequest},
      {"missing folder", R"({"name":"a.md","dir":"sub/deeper"})", 400, noFolder},
      {"a file as folder", R"({"name":"a.md","dir":"file.txt"})", 400, noFolder},
      {"folder outside", R"({"name":"a.md","dir":"../"})", 400, noFolder},
      {"link to a folder outside", R"({"name":"a.md","dir":"out"})", 400, noFolder},
      {"link outside, made on demand", R"({"name":"a.md","dir":"out/new","ensureDir":true})", 400,
       noFolder},
      {"taken name", R"({"name":"taken.md","text":"other"})", 409, R"({"error":"已经有同名文件"})"},
      {"taken without extension", R"({"name":"taken"})", 409, R"({"error":"已经有同名文件"})"},
      {"dangling link", R"({"name":"dangling.md"})", 409, R"({"error":"已经有同名文件"})"},
      {"folder over a file", R"({"name":"taken.md","folder":true})", 409,
       R"({"error":"已经有同名文件"})"},
      {"not JSON", "name=a", 400, badRequest},
      {"a list", R"(["a"])", 400, badRequest},
      {"number for name", R"({"name":1})", 400, badRequest},
      {"text for folder", R"({"name":"a","folder":"true"})", 400, badRequest},
      {"number for text", R"({"name":"a","text":1})", 400, badRequest},
      {"object for dir", R"({"name":"a","dir":{}})", 400, badRequest},
      {"text for ensureDir", R"({"name":"a","ensureDir":"yes"})", 400, badRequest},
  };
  for (const auto& c : cases) {
    auto r = e.post("/api/create", c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
  }
  // One refused case sent the text "other" for this name, so the old content shows that nothing
  // was overwritten.
  EXPECT_EQ(root.read("taken.md"), "mine");
  // Several refused cases ask for a.md in different folders; none of them may fall back to making
  // it in the root.
  EXPECT_FALSE(exists(root.at("a.md")));
  EXPECT_FALSE(exists(root.at("photo.png")));
  EXPECT_FALSE(exists(outside.at("a.md")));
  // With ensureDir the folders are made before the file, so a refusal that came too late would
  // leave "new" behind the link.
  EXPECT_FALSE(exists(outside.at("new")));
  EXPECT_FALSE(exists(root.at("nowhere")));
}

TEST(Create, NewFileIsListedAtOnce) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  harness::engine e(root.path());
  // Listing once before the create matters: an engine that went on answering with its first list
  // would fail the search for fresh.md below.
  ASSERT_EQ(e.get("/api/list").status, 200);
  ASSERT_EQ(e.post("/api/create", R"({"name":"fresh"})").status, 200);
  EXPECT_NE(e.get("/api/list").body.find("fresh.md"), std::string::npos);
}

// Many creates of one name at once: exactly one wins, the others are refused, and the file
// holds the winner's whole text.
TEST(Create, ConcurrentCreatesOfOneNameHaveOneWinner) {
  harness::tempDir root;
  harness::engine e(root.path());
  // Whatever this call does on first use happens on one thread, before the creators share the
  // engine object.
  e.token();
  constexpr int kCreators = 12;
  std::atomic<int> won{0}, refused{0};
  std::vector<std::thread> creators;
  for (int i = 0; i < kCreators; ++i)
    creators.emplace_back([&, i] {
      jsonWriter w;
      // Each creator sends a single letter 100000 times, 'a' for the first and 'l' for the
      // twelfth, so a mixture of two texts can be recognised.
      w.beginObject().member("name", "race.md").member("text", std::string(100000, 'a' + i));
      w.endObject();
      auto r = e.post("/api/create", w.text());
      if (r.status == 200) ++won;
      // Losers may get either status. An answer with any other status is counted nowhere, and the
      // sum below then falls short of eleven.
      if (r.status == 409 || r.status == 500) ++refused;
    });
  for (auto& c : creators) c.join();
  EXPECT_EQ(won, 1);
  EXPECT_EQ(refused, kCreators - 1);
  const std::string content = root.read("race.md");
  // Has to hold before content[0] is read, and rules out a text cut short.
  ASSERT_EQ(content.size(), 100000u);
  // No byte differs from the first, so the text comes from one creator.
  EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos);
}

TEST(Create, FailedWriteLeavesNoFile) {
  harness::tempDir root;
  // Declared outside the block so that the engine outlives the limit object, which is needed only
  // while the engine starts.
  std::unique_ptr<harness::engine> e;
  {
    edit_test::fileSizeLimit limit(1 << 20);
    e = std::make_unique<harness::engine>(root.path());
  }
  jsonWriter w;
  // 2 MiB of text against a limit of 1 MiB: the write fails partway, after the request itself was
  // accepted as valid.
  w.beginObject().member("name", "huge.txt").member("text", std::string(2 << 20, 'x')).endObject();
  auto r = e->post("/api/create", w.text());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"创建失败"})");
  EXPECT_FALSE(exists(root.at("huge.txt")));
}

TEST(Create, ReadOnlyFolderRefusesCreation) {
  harness::tempDir root;
  root.mkdir("ro");
  ::chmod(root.at("ro").c_str(), 0555);
  std::string why;
  // The super-user may write to a 0555 folder regardless of its bits, so the engine must run
  // without capabilities. Where that cannot be arranged the pointer is null and the test is
  // skipped.
  auto e = edit_test::unprivilegedEngine(why, root.path());
  if (!e) GTEST_SKIP() << why;
  // Both requests are sent while the folder is read-only; the answers are checked only after its
  // mode is restored.
  auto file = e->post("/api/create", R"({"name":"a.md","dir":"ro"})");
  auto folder = e->post("/api/create", R"({"name":"sub","dir":"ro","folder":true})");
  ::chmod(root.at("ro").c_str(), 0755);
  EXPECT_EQ(file.status, 500);
  EXPECT_EQ(file.body, R"({"error":"创建失败"})");
  EXPECT_EQ(folder.status, 500);
  EXPECT_EQ(folder.body, R"({"error":"创建失败"})");
  EXPECT_FALSE(exists(root.at("ro/a.md")));
}

}  // namespace

}  // namespace tavlen
