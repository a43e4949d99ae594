// Content types by extension (the extra table over /etc/mime.types over the built-in table)
// and the fallback to sniffing when no table knows the extension.
#include "base/content_types.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ascii.h"
#include "base/paths.h"
#include "harness.h"

namespace tavlen {

namespace {

// Follows a content type from path to answer: fileExtension cuts the extension off,
// typeByExtension and loadExtensionTable map it to a type, and contentTypeFor joins both and looks
// at the content when the extension gives no type. Each test stands alone, and just the one for
// the types file writes to disk, in a temporary folder.
TEST(ContentTypes, Extensions) {
  struct {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/r/a.md", ".md"},
      {"/r/A.HTML", ".html"},
      {"/r/a.tar.gz", ".gz"},
      {"/r/site.d/README", ""},
      {"/r/.bashrc", ".bashrc"},
      {"/r/trailing.", "."},
      {"plain", ""},
      {"/r/x.Md", ".md"},
  };
  // The test lower-cases the result itself, so ".HTML" from fileExtension would pass as well. The
  // last dot of the last path element decides: "a.tar.gz" gives ".gz", while the dot in
  // "site.d/README" does not count.
  for (const auto& c : cases) EXPECT_EQ(asciiLower(fileExtension(c.path)), c.ext) << c.path;
}

TEST(ContentTypes, SystemTable) {
  struct {
    const char* ext;
    const char* type;
  } cases[] = {
      {".md", "text/markdown; charset=utf-8"},
      {".markdown", "text/markdown; charset=utf-8"},
      {".mdx", "text/markdown; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".css", "text/css; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".pdf", "application/pdf"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".zip", "application/zip"},
      {".mp4", "video/mp4"},
      {".no-such-extension", ""},
      {"", ""},
  };
  // An unknown or empty extension must give an empty string, not a default type.
  for (const auto& c : cases) EXPECT_EQ(typeByExtension(c.ext), c.type) << c.ext;
}

TEST(ContentTypes, WithoutAndWithAMimeTypesFile) {
  harness::tempDir dir;
  // This file is never written: a missing types file is no error and leaves the built-in entries.
  const extensionTable builtin = loadExtensionTable(dir.at("missing.types"));
  for (const char* ext : {".html", ".css", ".png", ".jpg", ".webp", ".mp3", ".mp4", ".webm",
                          ".docx", ".xlsx", ".odt", ".zip", ".gz", ".7z", ".md", ".woff2"})
    EXPECT_TRUE(builtin.contains(ext)) << ext;
  EXPECT_EQ(builtin.at(".css"), "text/css; charset=utf-8");

  // The rows mix tabs and blanks, an upper-case extension, a trailing comment, a type without
  // extensions and two extensions that other tables also know.
  const std::string file = dir.write("mime.types",
                                     "# comment line\n"
                                     "image/x-special\tSPX spy # trailing comment\n"
                                     "text/x-notes\t\tnotes\n"
                                     "application/x-no-extensions\n"
                                     "text/x-override md\n"
                                     "image/png-variant png\n");
  const extensionTable t = loadExtensionTable(file);
  // "SPX" in the file is found as ".spx": keys are lower-case and carry the dot.
  EXPECT_EQ(t.at(".spx"), "image/x-special");
  EXPECT_EQ(t.at(".spy"), "image/x-special");
  // A text type from the file gains the charset, while image/x-special above stays as written.
  EXPECT_EQ(t.at(".notes"), "text/x-notes; charset=utf-8");
  EXPECT_EQ(t.at(".md"), "text/markdown; charset=utf-8");  // the extra table wins
  EXPECT_EQ(t.at(".png"), "image/png-variant");            // the file wins over built-ins
  EXPECT_EQ(t.at(".mp4"), "video/mp4");                    // built-ins fill the gaps
}

TEST(ContentTypes, SniffedWhenTheExtensionSaysNothing) {
  struct {
    const char* path;
    // The blob row starts with a NUL byte, so it needs a std::string with an explicit length of 3;
    // as a C string it would be empty.
    std::string content;
    const char* type;
  } cases[] = {
      {"/r/README", "plain words\n", "text/plain; charset=utf-8"},
      {"/r/page", "<!DOCTYPE html><title>t</title>", "text/html; charset=utf-8"},
      {"/r/feed.unknownext", "<?xml version=\"1.0\"?><a/>", "text/xml; charset=utf-8"},
      {"/r/photo.bin2", "\x89PNG\r\n\x1A\n", "image/png"},
      {"/r/blob", std::string("\x00\x01\x02", 3), "application/octet-stream"},
      {"/r/notes.md", "\x89PNG\r\n\x1A\n", "text/markdown; charset=utf-8"},
      {"/r/site.d/index", "<html><body>x", "text/html; charset=utf-8"},
  };
  // "notes.md" holds a PNG signature and is still markdown, because a known extension wins over
  // the content; the same bytes in "photo.bin2" give image/png.
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.path, c.content), c.type) << c.path;
}

}  // namespace

}  // namespace tavlen
