// The directory listing over the real engine (/api/list, /api/stat) on temporary trees, and
// the cache slot's rules in-process.
#include "store/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/file_io.h"
#include "harness.h"

namespace tavlen {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Compares the whole body, so the order of the keys and the presence of empty fields are part of
// the contract. The version is the one that the Version test expects for an empty list.
TEST(Listing, EmptyRootAnswersEmptyLists) {
  harness::tempDir root;
  harness::engine e(root.path());
  auto r = e.get("/api/list");
  ASSERT_EQ(r.status, 200);
  const std::string name = std::filesystem::path(root.path()).filename().string();
  EXPECT_EQ(r.body, R"({"root":")" + name + R"(","rootAbs":")" + root.path() +
                        R"(","tree":[],"flat":[],"initial":"","explicit":false,)"
                        R"("ver":"da39a3ee5e6b","truncated":false})");
}

// Sorting, skipping, kinds, bundles and links in one tree, compared as exact JSON.
TEST(Listing, TreeOrderSkipsAndLinks) {
  // Lies beside the root and not in it, so that a link can lead out of the tree.
  harness::tempDir outside;
  outside.write("far.md", "x");
  harness::tempDir root;
  root.write("b.md", "");
  root.write("B.md", "");
  root.write("a.txt", "");
  root.write("Zed.pdf", "");
  root.write("config.yaml", "");  // code: not listable
  root.write("noext", "");
  root.write(".hidden.md", "");
  root.write("build/x.md", "");    // skipped name
  root.write("vendor", "");        // skipped as a file too
  root.write("Build/y.md", "");    // not skipped: names are compared with case
  root.write("code/main.go", "");  // directory with nothing listable: no node
  root.write("notes/README.md", "");
  root.write("notes/deep/c.csv", "");
  // A folder with this ending is one document: it appears as a single entry of kind "office", and
  // the file inside it is not listed.
  root.write("Paper.rtfd/TXT.rtf", "{\\rtf1}");
  root.symlink(root.at("notes"), "linkdir");  // a link sorts among the files
  // A link that leaves the root is listed all the same, whereas /api/stat reports such a path as
  // not existing (see the Stat test).
  root.symlink(outside.at("far.md"), "far-link.md");
  // A link without a target has nothing to open and must be missing from the list below.
  root.symlink(root.at("missing.md"), "dangling.md");
  root.write("\xC3\x89t\xC3\xA9.md", "");  // "Été.md" sorts by its lower-cased name
  root.write(
      "\xC3\xA9"
      "a.md",
      "");  // "éa.md"
  harness::engine e(root.path());

  json l = harness::getJSON(e, "/api/list");
  const std::vector<std::string> flat = l["flat"];
  // Folders come first, and the bundle sorts among them, after "notes". Then come files and links
  // by lower-cased name, so "far-link.md" and "linkdir" stand between "b.md" and "Zed.pdf". "B.md"
  // and "b.md" are equal in lower case and the capital goes first. By raw bytes "Été.md" would
  // precede "éa.md"; lower-cased, it follows.
  const std::vector<std::string> want = {"Build/y.md",
                                         "notes/deep/c.csv",
                                         "notes/README.md",
                                         "Paper.rtfd",
                                         "a.txt",
                                         "B.md",
                                         "b.md",
                                         "far-link.md",
                                         "linkdir/deep/c.csv",
                                         "linkdir/README.md",
                                         "Zed.pdf",
                                         "\xC3\xA9"
                                         "a.md",
                                         "\xC3\x89t\xC3\xA9.md"};
  EXPECT_EQ(flat, want);
  EXPECT_EQ(l["truncated"], false);
  // notes/README.md does not count as a start page from inside its folder, so the first entry of
  // the flat list is taken.
  EXPECT_EQ(l["initial"], "Build/y.md");

  auto body = e.get("/api/list").body;
  // Matched as raw text and not as parsed JSON, which also fixes the order of the keys and the
  // place of the subfolder before the file.
  EXPECT_NE(
      body.find(R"({"t":"d","name":"notes","path":"notes","children":[{"t":"d","name":"deep",)"
                R"("path":"notes/deep","children":[{"t":"f","name":"c.csv",)"
                R"("path":"notes/deep/c.csv","k":"csv"}]},{"t":"f","name":"README.md",)"
                R"("path":"notes/README.md","k":"md"}]})"),
      std::string::npos)
      << body;
  EXPECT_NE(body.find(R"({"t":"f","name":"Paper.rtfd","path":"Paper.rtfd","k":"office"})"),
            std::string::npos)
      << body;
  // A linked folder is a folder node with children, although it sorts among the files.
  EXPECT_NE(body.find(R"({"t":"d","name":"linkdir","path":"linkdir","children":[)"),
            std::string::npos);
}

// Shows the order of choice: a readme in Markdown, then index.md, then README.txt, then the first
// of the flat list, and the empty text when nothing is listed.
TEST(Listing, InitialDocument) {
  struct {
    const char* name;
    std::vector<std::string> files;
    std::string initial;
  } cases[] = {
      {"README.md before index.md", {"index.md", "README.md", "a.md"}, "README.md"},
      {"readme.md before index.md", {"index.md", "readme.md"}, "readme.md"},
      {"README.txt after index.md", {"README.txt", "index.md"}, "index.md"},
      {"only whole paths match", {"notes/README.md", "zz.md"}, "notes/README.md"},
      {"first of the flat list", {"b.md", "a.txt"}, "a.txt"},
      {"nothing listable", {"x.go"}, ""},
  };
  for (const auto& c : cases) {
    harness::tempDir root;
    for (const auto& f : c.files) root.write(f, "x\n");
    // Each case gets its own tree and engine, so no cached listing carries over to the next.
    harness::engine e(root.path());
    EXPECT_EQ(harness::getJSON(e, "/api/list")["initial"], c.initial) << c.name;
  }
}

// Given a file, the engine serves the folder around it: both documents are listed. The named file
// becomes the initial one although a.md comes first in the list, and "explicit" tells this choice
// from a default.
TEST(Listing, EngineStartedOnOneFile) {
  harness::tempDir root;
  root.write("a.md", "");
  root.write("z.md", "");
  harness::engine e(root.at("z.md"));
  json l = harness::getJSON(e, "/api/list");
  EXPECT_EQ(l["initial"], "z.md");
  EXPECT_EQ(l["explicit"], true);
  EXPECT_EQ(l["flat"].size(), 2u);
}

TEST(Listing, Limits) {
  {
    harness::tempDir root;
    // One document more than the limit of 3000. Dividing by 500 spreads them over the folders 0 to
    // 6, the last of which holds just 3000.md.
    for (int i = 0; i < 3001; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%d/%d.md", i / 500, i);
      root.write(name, "");
    }
    harness::engine e(root.path());
    json l = harness::getJSON(e, "/api/list");
    EXPECT_EQ(l["flat"].size(), 3000u);
    EXPECT_EQ(l["truncated"], true);
  }
  {
    // Eight directory names above a document are reachable; a ninth level is not read.
    harness::tempDir root;
    std::string eight = "1/2/3/4/5/6/7/8/";
    root.write(eight + "deep.md", "");
    harness::engine e(root.path());
    json l = harness::getJSON(e, "/api/list");
    EXPECT_EQ(l["flat"], json::array({eight + "deep.md"}));
    EXPECT_EQ(l["truncated"], false);
  }
  {
    harness::tempDir root;
    root.write("a.md", "");
    // The folders are empty, so no document is lost, yet the flag must be set: the walk cannot
    // know what lies below a level it does not read.
    root.mkdir("1/2/3/4/5/6/7/8/9");
    harness::engine e(root.path());
    json l = harness::getJSON(e, "/api/list");
    EXPECT_EQ(l["flat"], json::array({"a.md"}));
    EXPECT_EQ(l["truncated"], true);
  }
}

// The link points back to its own folder, so the walk could go down forever; the depth limit is
// what ends it. x.md is found under "a" followed by zero to seven "again", which makes eight paths
// for one file, and the unread ninth level sets the flag.
TEST(Listing, LinkLoopEndsAtTheDepthLimit) {
  harness::tempDir root;
  root.write("a/x.md", "");
  root.symlink(root.at("a"), "a/again");
  harness::engine e(root.path());
  json l = harness::getJSON(e, "/api/list");
  EXPECT_EQ(l["truncated"], true);
  const std::vector<std::string> flat = l["flat"];
  // The link sorts before x.md, so the deepest copy comes first; eight directory names at most.
  ASSERT_EQ(flat.size(), 8u);
  EXPECT_EQ(flat.front(), "a/again/again/again/again/again/again/again/x.md");
  EXPECT_EQ(flat.back(), "a/x.md");
}

// A named pipe with a document's name, directly or through a link, is not a document: it is
// not listed, so cards and search, which open every listed document, answer at once instead of
// waiting for a writer.
TEST(Listing, NamedPipesAreNotDocuments) {
  harness::tempDir root;
  root.write("a.md", "alpha");
  // Opening a pipe for reading blocks until someone opens it for writing, and nobody does so here.
  ASSERT_EQ(::mkfifo(root.at("pipe.md").c_str(), 0600), 0);
  root.symlink(root.at("pipe.md"), "link-to-pipe.txt");
  harness::engine e(root.path());
  json l = harness::getJSON(e, "/api/list");
  EXPECT_EQ(l["flat"], json::array({"a.md"}));
  // The raw exchange gives up after 5 s, so an engine stuck on the pipe shows as a missing reply
  // and does not hang the test. "Connection: close" lets a healthy exchange end as soon as the
  // answer is complete.
  for (const std::string target : {"/api/cards", "/api/search?q=alpha"}) {
    auto replies = harness::parseReplies(harness::rawExchange(
        e.port(),
        "GET " + target + " HTTP/1.1\r\nHost: " + e.host() + "\r\nConnection: close\r\n\r\n", 5s));
    ASSERT_EQ(replies.size(), 1u) << target << " did not answer";
    EXPECT_EQ(replies[0].status, 200) << target;
    // Looks for the name anywhere in the answer, so neither the pipe nor the link to it may be
    // mentioned.
    EXPECT_EQ(replies[0].body.find("pipe"), std::string::npos) << replies[0].body;
  }
}

TEST(Listing, UnreadableFolderContributesNothing) {
  // Root reads a folder whatever its mode, so the document would be listed and the test would fail
  // without cause.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop reads for root";
  harness::tempDir root;
  root.write("a.md", "");
  root.write("closed/b.md", "");
  ASSERT_EQ(::chmod(root.at("closed").c_str(), 0), 0);
  harness::engine e(root.path());
  json l = harness::getJSON(e, "/api/list");
  EXPECT_EQ(l["flat"], json::array({"a.md"}));
  // A folder that cannot be read is passed over quietly; the flag is kept for the size and depth
  // limits.
  EXPECT_EQ(l["truncated"], false);
}

TEST(Listing, CacheShowsRootChangesAtOnceAndDeeperOnesLater) {
  harness::tempDir root;
  root.write("a.md", "");
  root.write("sub/deeper/b.md", "");
  harness::engine e(root.path());
  json first = harness::getJSON(e, "/api/list");
  root.write("sub/deeper/c.md", "");
  // Still within the age limit: after a second the answer must be the old one, without c.md.
  std::this_thread::sleep_for(1s);
  json second = harness::getJSON(e, "/api/list");
  EXPECT_EQ(second["flat"], first["flat"]);
  EXPECT_EQ(second["ver"], first["ver"]);
  // A new name directly in the root forces a fresh walk, and that walk also brings in c.md, which
  // had been waiting deeper down.
  root.write("new.md", "");
  json third = harness::getJSON(e, "/api/list");
  EXPECT_EQ(third["flat"], json::array({"sub/deeper/b.md", "sub/deeper/c.md", "a.md", "new.md"}));
  EXPECT_NE(third["ver"], first["ver"]);

  // Creating a file two levels down through the engine drops the cached listing.
  auto made = e.post("/api/create", R"({"dir":"sub/deeper","name":"d.md"})");
  ASSERT_EQ(made.status, 200) << made.body;
  json fourth = harness::getJSON(e, "/api/list");
  EXPECT_EQ(fourth["flat"][2], "sub/deeper/d.md");
  // /api/stat reports the version of the current listing, so a client can notice a change without
  // fetching the whole list.
  EXPECT_EQ(harness::getJSON(e, "/api/stat?path=a.md")["listVer"], fourth["ver"]);
}

TEST(Listing, CacheSlotInProcess) {
  harness::tempDir root;
  root.write("a.md", "");
  root.write("sub/b.md", "");
  // The comparisons in this test are between the returned pointers: equal means the very same
  // listing, not another with the same contents.
  auto first = listingCached(root.path());
  EXPECT_EQ(listingCached(root.path()), first) << "a fresh slot is reused";
  root.write("sub/c.md", "");
  EXPECT_EQ(listingCached(root.path()), first) << "deeper changes wait for the age limit";
  // A save puts a new file in the old one's place.
  struct stat before {
  }, after{}, unlisted{};
  ASSERT_EQ(::stat(root.at("sub/b.md").c_str(), &before), 0);
  // The rename gives sub/b.md a new inode. The cached facts know the file by its old one, which is
  // why the note needs the state from before the save as well as the one after it.
  root.write("sub/b.new", "longer than before");
  ASSERT_EQ(::rename(root.at("sub/b.new").c_str(), root.at("sub/b.md").c_str()), 0);
  ASSERT_EQ(::stat(root.at("sub/b.md").c_str(), &after), 0);
  noteFileSaved(before, after, true);
  const listedDocuments saved = documentsCached(root.path());
  EXPECT_EQ(saved.list, first) << "a save of a listed document keeps the listing";
  // Facts stand in the order of the flat list. Folders come first, so index 0 is sub/b.md, now 18
  // bytes long where it was empty.
  EXPECT_EQ((*saved.facts)[0].size, 18);
  EXPECT_EQ((*saved.facts)[0].ino, after.st_ino);
  // The next walk already meets the renamed file, so the repeated note finds nothing under the old
  // inode. It must recognise the new one and leave the listing alone.
  invalidateListing();
  const auto walked = listingCached(root.path());
  noteFileSaved(before, after, true);
  EXPECT_EQ(listingCached(root.path()), walked) << "a walk between rename and note met the file";
  ASSERT_EQ(::stat(root.write("sub/tool.go", "x").c_str(), &unlisted), 0);
  // The last argument says whether the name can be listed. With false, a file that the listing
  // does not know is no reason to rebuild.
  noteFileSaved(unlisted, unlisted, false);
  EXPECT_EQ(listingCached(root.path()), walked) << "an unlisted file leaves the listing";
  noteCreated("sub/empty", true);
  EXPECT_EQ(listingCached(root.path()), walked) << "so does an empty folder";
  // The same file, now declared listable: the listing lacks it, so the slot is dropped. The new
  // walk judges by name and still leaves tool.go out.
  noteFileSaved(unlisted, unlisted, true);
  auto rebuilt = listingCached(root.path());
  EXPECT_NE(rebuilt, walked) << "a listable file the listing lacks rebuilds";
  EXPECT_EQ(rebuilt->flat, (std::vector<std::string>{"sub/b.md", "sub/c.md", "a.md"}));
  // Holders of an old listing keep what they were given: sub/b.md and a.md, without the later
  // sub/c.md.
  EXPECT_EQ(first->flat.size(), 2u) << "a published listing never changes";

  harness::tempDir other;
  EXPECT_TRUE(listingCached(other.path())->flat.empty()) << "another root rebuilds";
  // A root that does not exist gives an empty tree and no failure.
  EXPECT_TRUE(buildListing(root.path() + "/missing").list.tree.empty());
}

// Saves and creates through the engine keep what the cached listing answers (the tree, the
// version, the document sizes the search orders by) exactly what a fresh engine's walk gives,
// on a tree with aliases of one file (a link, a hard link) and on one whose folder is listed
// twice through a linked folder.
TEST(Listing, SavesAndCreatesAnswerAsAFreshWalk) {
  // The second pass lists everything under "notes" again below "again", so one saved file has to
  // be updated under several paths.
  for (const bool linkedFolder : {false, true}) {
    harness::tempDir root;
    root.write("a.md", "common\n");
    root.write("notes/n1.md", "common " + std::string(100, 'x') + "\n");
    root.write("notes/n2.md", "common " + std::string(200, 'x') + "\n");
    root.write("notes/deep/n3.txt", "common " + std::string(50, 'x') + "\n");
    root.write("hard/h1.md", "common " + std::string(150, 'x') + "\n");
    // Two names for one inode, so the inode alone does not tell which of the two was saved.
    ASSERT_EQ(::link(root.at("hard/h1.md").c_str(), root.at("hard/h2.md").c_str()), 0);
    root.mkdir("docs");
    // The target is relative to the folder of the link, so it leads to notes/n1.md inside the
    // root.
    root.symlink("../notes/n1.md", "docs/link.md");
    if (linkedFolder) root.symlink(root.at("notes"), "again");
    // This engine lives through all the steps, so an error in its cached state carries into the
    // later comparisons.
    harness::engine e(root.path());

    auto save = [](const std::string& path, size_t size) {
      // The text has size + 7 bytes. With 900 that is 907, well above the largest document at the
      // start, n2.md with 208, so the order by size must change.
      return json{{"path", path}, {"text", "common " + std::string(size, 'y')}}.dump();
    };
    // The order matters: made.md is created before it is saved. The last step puts a ninth folder
    // below eight others, so the engine must also arrive at the "truncated" flag that a walk would
    // set.
    struct {
      const char* name;
      const char* route;
      std::string body;
    } steps[] = {
        {"a save that makes a document the largest", "/api/save", save("notes/n1.md", 900)},
        {"a save through a link", "/api/save", save("docs/link.md", 10)},
        {"a save of one of two hard links", "/api/save", save("hard/h1.md", 400)},
        {"a save of a document directly in the root", "/api/save", save("a.md", 300)},
        {"an empty folder", "/api/create", R"({"dir":"notes","name":"empty","folder":true})"},
        {"an unlisted file", "/api/create", R"({"dir":"notes","name":"tool.go"})"},
        {"a document in new folders", "/api/create",
         R"({"dir":"notes/new/er","name":"made.md","text":"common","ensureDir":true})"},
        {"a save of the new document", "/api/save", save("notes/new/er/made.md", 5)},
        {"a bundle", "/api/create", R"({"dir":"docs","name":"Paper.rtfd","folder":true})"},
        {"a folder past the depth limit", "/api/create",
         R"({"dir":"1/2/3/4/5/6/7/8","name":"9","folder":true,"ensureDir":true})"},
    };
    const std::string search = "/api/search?q=common";
    for (const auto& step : steps) {
      ASSERT_EQ(e.get("/api/list").status, 200);  // the listing is cached before the change
      // Also loads what the search keeps, so the search after the change has old sizes to correct.
      ASSERT_EQ(e.get(search).status, 200);
      auto done = e.post(step.route, step.body);
      ASSERT_EQ(done.status, 200) << step.name << ": " << done.body;
      // Started after the change and with nothing cached, so its answers come from the disk alone
      // and serve as the expected ones.
      harness::engine fresh(root.path());
      const std::string what = std::string(step.name) + (linkedFolder ? ", linked folder" : "");
      EXPECT_EQ(e.get("/api/list").body, fresh.get("/api/list").body) << what;
      EXPECT_EQ(e.get(search).body, fresh.get(search).body) << what;
      // Covers the modification time and the listing version in one comparison.
      EXPECT_EQ(e.get("/api/stat?path=a.md").body, fresh.get("/api/stat?path=a.md").body) << what;
    }
  }
}

// The version depends on the list of paths alone. The values are fixed, so a change in how it is
// computed shows here even if it still tells lists apart.
TEST(Listing, Version) {
  EXPECT_EQ(listingVersion({}), "da39a3ee5e6b");
  EXPECT_EQ(listingVersion({"a.md"}), "5d48a79a3e66");
  EXPECT_EQ(listingVersion({"a.md", "b.md"}), "a5071f698196");
}

// Existing is wider than being listed in one way and narrower in another: config.yaml is never
// listed but exists, while a folder, a path that climbs out and a link that leads out of the root
// count as missing.
TEST(Stat, ExistsAndMtime) {
  harness::tempDir outside;
  outside.write("o.md", "x");
  harness::tempDir root;
  root.write("a.md", "x");
  root.write("config.yaml", "k: v");
  root.mkdir("dir");
  root.symlink(outside.at("o.md"), "out.md");
  harness::engine e(root.path());
  const std::string ver = harness::getJSON(e, "/api/list")["ver"];

  struct {
    std::string path;
    bool exists;
  } cases[] = {
      {"a.md", true},        {"/a.md", true},    {"config.yaml", true}, {"dir", false},
      {"missing.md", false}, {"../x.md", false}, {"out.md", false},     {"", false},
  };
  for (const auto& c : cases) {
    json s = harness::getJSON(e, "/api/stat?path=" + c.path);
    EXPECT_EQ(s["exists"], c.exists) << c.path;
    // Refused and missing paths also get an ordinary answer with the version; just the time is
    // left out.
    EXPECT_EQ(s["listVer"], ver) << c.path;
    EXPECT_EQ(s.contains("mtime"), c.exists) << c.path;
  }
  struct stat st {};
  ASSERT_EQ(::stat(root.at("a.md").c_str(), &st), 0);
  auto r = e.get("/api/stat?path=a.md");
  // Compared without a tolerance: the time is written in digits that parse back to the same
  // double, so it must match the value computed from the file's own state.
  EXPECT_EQ(json::parse(r.body)["mtime"].get<double>(), unixSeconds(st));
  EXPECT_TRUE(r.body.starts_with(R"({"exists":true,"listVer":")")) << r.body;
}

}  // namespace

}  // namespace tavlen
