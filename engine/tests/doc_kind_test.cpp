// Document kinds from the file name alone, the two kind sets and the names the walk skips.
#include "store/doc_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlen {

namespace {

// Calls the functions of doc_kind.h directly on names and kinds, with no engine and no files on
// disk. docKind gives a kind for a name and kindName turns it into the text compared here, where
// the empty string means no kind. Whole names such as Makefile match only in their exact case,
// while extensions match in any case and only the last one counts, so archive.tar.gz has no kind.
// The remaining tests cover the extensions, the text and listable sets and the skipped names.
TEST(DocKind, ClassifiesNames) {
  struct {
    std::string name, kind;
  } cases[] = {
      {"README", ""},
      {"makefile", ""},
      {"Makefile", "code"},
      {"Dockerfile", "code"},
      {"LICENSE", "text"},
      {"CHANGELOG", "text"},
      {"Makefile.am", ""},
      {"LICENSE.md", "md"},
      {"license", ""},
      {"Notes.TXT", "text"},
      {"Report.DOCX", "docx"},
      {"archive.tar.gz", ""},
      {"ends.", ""},
      {".md", "md"},
      {"Paper.rtfd", "office"},
      {"config.yaml", "code"},
      {"a.MarkDown", "md"},
      {"x.mdx", "md"},
      {"page.htm", "html"},
      {"t.tsv", "csv"},
      {"d.pdf", "pdf"},
      {"w.webarchive", "office"},
      {"w.wordml", "office"},
      {"o.odt", "office"},
      {"s.R", "code"},
      {"p.patch", "code"},
      {"x.tex", "text"},
      {"photo.jpg", ""},
      {"", ""},
      {"a.md/", ""},
      {"dir.md/file", ""},
      {"dir/file.txt", "text"},
      {"a.verylongextension", ""},
      {"中文笔记.md", "md"},
      {"x.m\xC4\x8F", ""},
  };
  // Only the part after the last slash counts: dir/file.txt is text, while dir.md/file and a.md/
  // have no kind. LICENSE.md is md because its extension decides once the whole name does not
  // match.
  for (const auto& c : cases) EXPECT_EQ(kindName(docKind(c.name)), c.kind) << c.name;
}

TEST(DocKind, EveryExtensionOfTheTableHasOneKind) {
  struct {
    std::string kind;
    std::vector<std::string> exts;
  } rows[] = {
      {"md", {".md", ".markdown", ".mdx"}},
      {"text", {".txt", ".text", ".log", ".rst", ".adoc", ".org", ".tex"}},
      {"csv", {".csv", ".tsv"}},
      {"html", {".html", ".htm"}},
      {"pdf", {".pdf"}},
      {"docx", {".docx"}},
      {"office", {".doc", ".rtf", ".rtfd", ".odt", ".wordml", ".webarchive"}},
      {"code", {".json", ".jsonl", ".yaml", ".yml",   ".toml", ".ini",    ".cfg",  ".conf",
                ".xml",  ".py",    ".js",   ".mjs",   ".ts",   ".tsx",    ".jsx",  ".go",
                ".rs",   ".java",  ".kt",   ".swift", ".c",    ".h",      ".cpp",  ".hpp",
                ".cs",   ".rb",    ".php",  ".sh",    ".zsh",  ".bash",   ".sql",  ".css",
                ".scss", ".lua",   ".r",    ".dart",  ".vue",  ".svelte", ".diff", ".patch"}},
  };
  // Each extension is tried as name.ext and as NAME.EXT. One added to the table is covered only
  // when it is listed here too.
  for (const auto& row : rows) {
    for (const auto& ext : row.exts) {
      EXPECT_EQ(kindName(docKind("name" + ext)), row.kind) << ext;
      std::string upper = ext;
      // toupper is defined only for values of unsigned char and EOF, so a char that may be
      // negative is cast first.
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(kindName(docKind("NAME" + upper)), row.kind) << upper;
    }
  }
}

TEST(DocKind, KindSets) {
  using enum documentKind;
  struct {
    documentKind kind;
    std::string name;
    // Neither set contains the other: code is text but not listable, while pdf, docx and office
    // are listable but not text.
    bool text, listable;
  } cases[] = {
      {md, "md", true, true},      {text, "text", true, true},      {code, "code", true, false},
      {csv, "csv", true, true},    {html, "html", true, true},      {pdf, "pdf", false, true},
      {docx, "docx", false, true}, {office, "office", false, true}, {none, "", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindName(c.kind), c.name);
    EXPECT_EQ(isTextKind(c.kind), c.text) << c.name;
    EXPECT_EQ(isListableKind(c.kind), c.listable) << c.name;
  }
}

TEST(DocKind, SkippedNames) {
  // A leading dot is enough to be skipped, even for ".md", which docKind classifies as md.
  for (const char* name : {"node_modules", ".git", ".svn", "__pycache__", "vendor", "dist", "build",
                           ".venv", "venv", "Library", "Applications", "target", "Pods",
                           "DerivedData", "site-packages", ".md", ".hidden", "."}) {
    EXPECT_TRUE(isSkippedName(name)) << name;
  }
  // The fixed names match whole and in exact case: "build" is skipped, "Build" and "build.md" are
  // not. A dot further in, as in "a.git", does not count, and neither does an empty name.
  for (const char* name : {"Build", "Vendor", "library", "notes", "build.md", "a.git", ""}) {
    EXPECT_FALSE(isSkippedName(name)) << name;
  }
}

}  // namespace

}  // namespace tavlen
