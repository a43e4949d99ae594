// Documents removed or replaced while the engine searches them and makes their cards: answers
// name only documents that existed, give each document only its own text, and never the old
// text of a document replaced under the same name, even when the new one carries the old
// modification time (as copies keeping times and extracted archives do).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "harness.h"

namespace tavlen {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Puts a document made in `scratch` in place of `target` with one rename, as editors and
// copying tools do.
void renameInto(const std::string& made, const std::string& target) {
  ASSERT_EQ(std::rename(made.c_str(), target.c_str()), 0) << target;
}

std::string docxWith(const harness::tempDir& scratch, const std::string& name,
                     const std::string& text) {
  const std::string path = scratch.at(name);
  harness::writeZip(
      path, {{"word/document.xml", harness::wordDocument("<w:p><w:t>" + text + "</w:t></w:p>")}});
  return path;
}

TEST(ReplacedDocument, NeverAnswersWithItsOldText) {
  struct {
    const char* how;
    bool removeFirst;
  } cases[] = {{"renamed over the old one", false}, {"the old one removed first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    harness::tempDir root, scratch;
    const std::string doc = root.at("note.docx");
    renameInto(docxWith(scratch, "old.docx", "old wording"), doc);
    harness::setMtime(doc, 1700000000, 5);
    harness::engine e(root.path());
    const json before = harness::getJSON(e, "/api/search?q=wording")["results"];
    ASSERT_EQ(before.size(), 1u) << before;
    EXPECT_EQ(before[0]["text"], "old wording");
    EXPECT_EQ(harness::getJSON(e, "/api/cards")["cards"][0]["excerpt"], "old wording");

    const std::string replacement = docxWith(scratch, "new.docx", "new wording");
    harness::setMtime(replacement, 1700000000, 5);
    if (c.removeFirst) {
      ASSERT_EQ(::unlink(doc.c_str()), 0);
    }
    renameInto(replacement, doc);
    const json after = harness::getJSON(e, "/api/search?q=wording")["results"];
    ASSERT_EQ(after.size(), 1u) << after;
    EXPECT_EQ(after[0]["text"], "new wording");
    EXPECT_EQ(harness::getJSON(e, "/api/cards")["cards"][0]["excerpt"], "new wording");
  }
}

// While one thread removes, replaces and adds documents of both kinds the search reads (line
// by line and through the text cache), searches and card lists go on: each answer is whole,
// names only documents that were made, and gives each the text that names it.
TEST(ReplacedDocument, SearchesAndCardsWhileDocumentsComeAndGo) {
  harness::tempDir root, scratch;
  constexpr int kDocuments = 24;
  std::mutex madeMu;
  std::set<std::string> made;
  // Every line of a document's text names the document.
  auto make = [&](const std::string& name, int generation) {
    const std::string text = "needle " + name + " generation " + std::to_string(generation);
    const std::string path = name.ends_with(".docx")
                                 ? docxWith(scratch, "next.docx", text)
                                 : scratch.write("next.md", "# " + text + "\n\n" + text + "\n");
    {
      std::lock_guard lock(madeMu);
      made.insert(name);
    }
    renameInto(path, root.at(name));
  };
  auto nameOf = [](int i) { return "doc-" + std::to_string(i) + (i % 3 == 0 ? ".docx" : ".md"); };
  for (int i = 0; i < kDocuments; ++i) make(nameOf(i), 0);
  harness::engine e(root.path());

  std::atomic<bool> done = false;
  std::thread churn([&] {
    for (int step = 1; !done; ++step) {
      const std::string name = nameOf(step % kDocuments);
      if (step % 4 == 0) {
        ::unlink(root.at(name).c_str());
      } else {
        make(step % 5 == 0 ? "added-" + std::to_string(step) + ".md" : name, step);
      }
    }
  });
  int answered = 0;
  for (int round = 0; round < 40; ++round) {
    const json found = harness::getJSON(e, "/api/search?q=needle");
    const json cards = harness::getJSON(e, "/api/cards");
    std::lock_guard lock(madeMu);
    for (const json& hit : found["results"]) {
      const std::string path = hit["path"];
      EXPECT_TRUE(made.count(path)) << hit;
      if (hit["line"] != 0) {
        EXPECT_NE(hit["text"].get<std::string>().find("needle " + path + " "), std::string::npos)
            << hit;
      }
    }
    for (const json& card : cards["cards"]) {
      const std::string path = card["path"];
      EXPECT_TRUE(made.count(path)) << card;
      const std::string excerpt = card["excerpt"];
      if (!excerpt.empty()) {
        EXPECT_NE(excerpt.find("needle " + path + " "), std::string::npos) << card;
      }
    }
    answered += !found["results"].empty();
  }
  done = true;
  churn.join();
  EXPECT_GT(answered, 0) << "the searches found documents at all";
  EXPECT_EQ(e.get("/api/list").status, 200) << "the engine serves on";
  EXPECT_EQ(e.stop(), 0) << e.stderrText();
}

}  // namespace

}  // namespace tavlen
