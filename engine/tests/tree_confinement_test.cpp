// The served tree's confinement against a process that writes into it: while a folder of the
// tree and a link to an outside folder keep changing places, no route reads an outside byte
// and no save or create writes outside; search and cards read no document through a link
// that leads out of the tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "edit_helpers.h"
#include "harness.h"
#include "swap_attack.h"
#include "web_archive.h"

namespace tavlen {

namespace {

constexpr int kRounds = 300;  // requests per route while the attack runs

// An outside folder whose files hold "SECRET" and carry a modification time no inside file
// has, and a tree whose folder d can be swapped with the link "swap" to that folder.
struct attackedTree {
  harness::tempDir outside, root, scratch;
  attackedTree() {
    for (const char* name : {"f.md", "p.html"})
      outside.write(name, std::string("SECRET in ") + name + "\n");
    // An office document, which the converter reads: web archives convert without LibreOffice.
    for (const auto* dir : {&outside, &scratch}) {
      const char* text = dir == &outside ? "<p>SECRET archive</p>" : "<p>inside archive</p>";
      harness::writeWebArchive(
          *dir, "f.webarchive",
          harness::archivePlist(harness::resourceDict("https://e.example/", "text/html", text),
                                {}));
    }
    for (const char* name : {"f.md", "p.html", "f.webarchive"}) {
      const timespec when[2] = {{1234567890, 500000000}, {1234567890, 500000000}};
      ::utimensat(AT_FDCWD, outside.at(name).c_str(), when, 0);
    }
    root.write("d/f.md", "inside\n");
    root.write("d/p.html", "<p>inside</p>");
    std::filesystem::rename(scratch.at("f.webarchive"), root.at("d/f.webarchive"));
    root.symlink(outside.path(), "swap");
  }
  std::set<std::string> outsideEntries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(outside.path()))
      names.insert(e.path().lexically_relative(outside.path()).string());
    return names;
  }
};

bool leaks(const std::string& body) {
  return body.find("SECRET") != std::string::npos || body.find("1234567890.5") != std::string::npos;
}

TEST(TreeConfinement, NoRouteReadsOutsideWhileAFolderIsSwapped) {
  attackedTree t;
  harness::engine e(t.root.path());
  const char* routes[] = {
      "/raw?path=d/f.md", "/api/file?path=d/f.md", "/api/chunk?path=d/f.md", "/view/d/f.md",
      "/view/d/p.html",   "/api/stat?path=d/f.md", "/api/search?q=SEC",      "/api/cards",
  };
  harness::swapper attack(t.root.at("d"), t.root.at("swap"));
  for (const char* route : routes) {
    int leaked = 0, served = 0;
    for (int i = 0; i < kRounds; ++i) {
      const harness::httpReply r = e.get(route);
      served += r.status == 200;
      leaked += leaks(r.body);
    }
    EXPECT_EQ(leaked, 0) << route << ": outside bytes in " << leaked << " of " << kRounds;
    EXPECT_GT(served, 0) << route;
  }
  EXPECT_GT(attack.swaps(), 0u);
}

TEST(TreeConfinement, NoSaveOrCreateWritesOutsideWhileAFolderIsSwapped) {
  attackedTree t;
  const std::set<std::string> before = t.outsideEntries();
  harness::engine e(t.root.path());
  int saved = 0;
  {
    harness::swapper attack(t.root.at("d"), t.root.at("swap"));
    for (int i = 0; i < kRounds; ++i) {
      const std::string n = std::to_string(i);
      saved += e.post("/api/save", R"({"path":"d/f.md","force":true,"text":"written )" + n + "\"}")
                   .status == 200;
      e.post("/api/create", R"({"dir":"d","name":"new)" + n + ".md\"}");
      e.post("/api/create", R"({"dir":"d","name":"dir)" + n + R"(","folder":true})");
      e.post("/api/create", R"({"dir":"d/deep)" + n + R"(/er","name":"x.md","ensureDir":true})");
    }
  }
  EXPECT_GT(saved, 0);
  EXPECT_EQ(t.outsideEntries(), before) << "something was created outside";
  for (const char* name : {"f.md", "p.html"})
    EXPECT_EQ(t.outside.read(name), std::string("SECRET in ") + name + "\n") << name;
}

TEST(TreeConfinement, SearchAndCardsReadNothingThroughALinkLeadingOutside) {
  harness::tempDir outside, root;
  outside.write("secret.md", "SECRET words\n");
  outside.write("folder/inner.md", "SECRET inner\n");
  outside.write("page.html", "<p>SECRET page</p>");
  root.write("mine.md", "# Mine\n\nno secret here, only words\n");
  root.symlink(outside.at("secret.md"), "leak.md");
  root.symlink(outside.at("page.html"), "leak.html");
  root.symlink(outside.at("folder"), "outdir");
  harness::engine e(root.path());

  // The listing shows the links under their own names; reading stops at the tree's edge.
  const std::string list = e.get("/api/list").body;
  EXPECT_NE(list.find("outdir/inner.md"), std::string::npos) << list;
  const harness::httpReply search = e.get("/api/search?q=words");
  EXPECT_EQ(search.status, 200);
  EXPECT_NE(search.body.find("mine.md"), std::string::npos) << search.body;
  EXPECT_FALSE(leaks(search.body)) << search.body;
  EXPECT_FALSE(leaks(e.get("/api/search?q=SECRET").body));
  const harness::httpReply cards = e.get("/api/cards");
  EXPECT_NE(cards.body.find("mine.md"), std::string::npos) << cards.body;
  EXPECT_FALSE(leaks(cards.body)) << cards.body;
  EXPECT_EQ(cards.body.find("leak.md"), std::string::npos) << "an outside file has no card";
}

}  // namespace

}  // namespace tavlen
