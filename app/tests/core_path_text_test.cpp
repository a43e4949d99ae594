/*
 * Checks the path helpers with tables of input texts and expected results. Paths are plain text
 * here, and the file kind is passed in by the test. The functions build on one another's rules: a
 * document's fragment is "#/p/" followed by its path below the root in the encoding that the
 * fragment tests pin down.
 */
#include <gtest/gtest.h>

#include "core/extensions.h"
#include "core/fragment_encoding.h"
#include "core/open_decision.h"
#include "core/path_text.h"

namespace kivo {
namespace {

// A trailing slash doesn't count as a level, so the parent of /a/b/ is /a, and the root is its own
// parent. The extension is what follows the last dot of the last name only: /a.b/c has none, while
// .bashrc gives "bashrc". Lowercasing goes beyond ASCII.
TEST(PathText, ParentAndExtension) {
  struct Case {
    const char* path;
    const char* parent;
    const char* extension;
  };
  const Case cases[] = {
      {"/a/b/readme.md", "/a/b", "md"},
      {"/a/b/", "/a", ""},
      {"/x.md", "/", "md"},
      {"/", "/", ""},
      {"readme.MD", "", "md"},
      {"sub/notes.rtfd/", "sub", "rtfd"},
      {"/a/archive.tar.GZ", "/a", "gz"},
      {"/a/.bashrc", "/a", "bashrc"},
      {"/a.b/c", "/a.b", ""},
      {"/a//b.Ä", "/a", "ä"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
    EXPECT_EQ(lowerExtension(c.path), c.extension) << c.path;
  }
}

// Dot segments are resolved before the check, so sub/../x.md passes and ../other/x.pdf doesn't.
// The match must end at a slash: ../bc/x.pdf gives /a/bc/x.pdf, which begins with /a/b but lies
// outside it. A leading slash in the relative path doesn't replace the root, and an empty or
// relative root works the same way.
TEST(PathText, ConfinedPathStaysInsideTheRoot) {
  struct Case {
    const char* root;
    const char* relative;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/a/b", "sub/report.pdf", "/a/b/sub/report.pdf"},
      {"/a/b/", "./x.md", "/a/b/x.md"},
      {"/a/b", "", "/a/b"},
      {"/a/b", "sub/../x.md", "/a/b/x.md"},
      {"/a/b", "../other/x.pdf", std::nullopt},
      {"/a/b", "../bc/x.pdf", std::nullopt},  // a sibling whose name begins with the root's
      {"/a/b", "../../../../etc/passwd", std::nullopt},
      {"/a/b", "/etc/passwd", "/a/b/etc/passwd"},
      {"/", "etc/passwd", "/etc/passwd"},
      {"docs", "a.md", "docs/a.md"},
      {"docs", "../a.md", std::nullopt},
      {"", "a.md", "a.md"},
      {"", "../a.md", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(confinedPath(c.root, c.relative), c.expected) << c.root << " + " << c.relative;
  }
}

TEST(FragmentEncoding, KeepsLettersMarksAndDigitsOfAnyScript) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // Characters that aren't kept are escaped per UTF-8 byte, so the emoji turns into four escapes.
  // Unlike JavaScript's encodeURIComponent, this also escapes "-", "_", "~" and ".".
  const Case cases[] = {
      {"sub dir/读我.md", "sub%20dir%2F读我%2Emd"},
      {"a-b_c~d.txt", "a%2Db%5Fc%7Ed%2Etxt"},
      {"Ünïcode٣.md", "Ünïcode٣%2Emd"},  // Latin letters, an Arabic-Indic digit
      {"e\xCC\x81", "e\xCC\x81"},        // a combining mark stays
      {"Ⅻ²", "Ⅻ²"},                      // letter-like and other numbers
      {"a+b%c#d?e&f", "a%2Bb%25c%23d%3Fe%26f"},
      {"emoji😀", "emoji%F0%9F%98%80"},
      {"\xE3\x80\x80", "%E3%80%80"},  // the ideographic space is no letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeFragmentPath(c.text), c.encoded) << c.text;
  }
  // Text that isn't valid UTF-8 gives no result at all rather than a partly encoded one. The bytes
  // ED A0 80 would decode to U+D800.
  EXPECT_EQ(encodeFragmentPath("bad\xFFname"), std::nullopt);
  EXPECT_EQ(encodeFragmentPath("\xED\xA0\x80"), std::nullopt);  // an encoded surrogate
}

TEST(OpenDecision, ClassifiesByKindAndExtension) {
  struct Case {
    const char* extension;
    FileKind kind;
    OpenKind expected;
  };
  // The kind is weighed with the extension: a directory is a folder whatever its name, except for
  // the rtfd and webarchive packages, which open as documents. A missing file stays missing even
  // with a readable extension.
  const Case cases[] = {
      {"md", FileKind::file, OpenKind::document},
      {"md", FileKind::missing, OpenKind::missing},
      {"", FileKind::directory, OpenKind::folder},
      {"md", FileKind::directory, OpenKind::folder},  // a folder named like a document
      {"jpg", FileKind::directory, OpenKind::folder},
      {"rtfd", FileKind::directory, OpenKind::document},
      {"webarchive", FileKind::directory, OpenKind::document},
      {"jpg", FileKind::file, OpenKind::unsupported},
      {"", FileKind::file, OpenKind::unsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyOpen(c.extension, c.kind), c.expected) << c.extension;
  }
  // Pins the size of the list, so adding or removing an extension must change this number too.
  EXPECT_EQ(kReadableExtensions.size(), 62u);
}

TEST(OpenDecision, DocumentFragmentOnlyBelowTheRoot) {
  struct Case {
    const char* root;
    const char* document;
    std::optional<std::string> fragment;
  };
  // Nothing is normalised here, so callers must pass root and document in matching form. A failed
  // encoding, as for the \xFF name, also means no fragment.
  const Case cases[] = {
      {"/r", "/r/sub dir/读我.md", "#/p/sub%20dir%2F读我%2Emd"},
      {"/r", "/r/a.md", "#/p/a%2Emd"},
      {"/r/", "/r/a.md", std::nullopt},  // compared as texts: the root kept its slash
      {"/r", "/rx/a.md", std::nullopt},
      {"/r", "/other/a.md", std::nullopt},
      {"/r", "/r", std::nullopt},
      {"/", "/a.md", "#/p/a%2Emd"},
      {"/", "/s/a.md", std::nullopt},
      {"", "a.md", "#/p/a%2Emd"},
      {"", "/abs/a.md", std::nullopt},
      {"docs", "docs/s/a.md", "#/p/s%2Fa%2Emd"},
      {"/r", "/r/bad\xFF.md", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(documentFragment(c.root, c.document), c.fragment) << c.root << " | " << c.document;
  }
}

}  // namespace
}  // namespace kivo
