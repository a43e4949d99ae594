// The reader page, its libraries, raw files and standalone views: the page build from a
// template, the preferences filled in per request, confinement of every file route, content
// types, the sandbox headers, HTML views decoded and given the shim, and unreadable files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/server_state.h"
#include "edit_helpers.h"
#include "harness.h"
#include "server/page_build.h"
#include "server/page_routes.h"
#include "server/view_shim.h"

namespace tavlen {

namespace {

// The page libraries as engine/web/libraries.json lists them.
struct manifestLibrary {
  // Path below the vendor folder. It may name a folder, which the tests below skip because a
  // folder itself is not served.
  std::string file;
  std::string placeholder;  // empty when the template does not name it
};

// Reads the manifest from the source tree, so a library added there is covered by the tests
// without a change here. A manifest that cannot be read or has no "libraries" throws and fails the
// test; a missing "placeholder" becomes an empty string.
std::vector<manifestLibrary> manifestLibraries() {
  std::ifstream in(harness::sourceDir() + "/engine/web/libraries.json");
  const nlohmann::json manifest = nlohmann::json::parse(in);
  std::vector<manifestLibrary> out;
  for (const auto& lib : manifest.at("libraries"))
    out.push_back({lib.at("file").get<std::string>(), lib.value("placeholder", "")});
  return out;
}

using namespace std::string_literals;

// Expected on successful answers under /view/. The sandbox does not list allow-same-origin, so a
// viewed document may run scripts but gets an opaque origin, while frame-ancestors still lets the
// engine's own page frame it.
constexpr const char* kViewPolicy =
    "sandbox allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox "
    "allow-modals allow-downloads; frame-ancestors 'self'";

// The page's policy: scripts only by the nonce or from the libraries' folder of the engine's
// own hosts, and no framing by anyone.
std::string policyWithNonce(const std::string& nonce, int port) {
  const std::string p = std::to_string(port);
  return "default-src 'self'; script-src http://127.0.0.1:" + p + "/vendor/ http://localhost:" + p +
         "/vendor/ 'nonce-" + nonce +
         "'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https: http:; "
         "font-src 'self' data: blob:; connect-src 'self'; media-src 'self' https: http:; "
         "worker-src 'self' blob:; object-src 'none'; frame-src 'self'; frame-ancestors 'none'; "
         "base-uri 'none'; form-action 'none'";
}

// A server record as start-up fills it, over a template and a preferences file of our own.
struct pageSetup {
  harness::tempDir dir;
  server s;
  // Fills the record but does not build the page: a test that calls getPage has to call buildPage
  // first, while getVendor works without it.
  explicit pageSetup(const std::string& tmpl, const std::string& prefsFile = "") {
    s.webDir = dir.mkdir("web");
    s.vendorDir = dir.mkdir("vendor");
    s.root = dir.mkdir("root");
    s.supportDir = dir.mkdir("support");
    s.token = "TOKEN-abc_123";
    s.port = 8642;
    s.allowed = {"127.0.0.1:8642", "localhost:8642"};
    dir.write("web/index.html", tmpl);
    // With an empty argument no file is written, so the test runs without a preferences file, not
    // with an empty one.
    if (!prefsFile.empty()) dir.write("support/prefs.json", prefsFile);
  }
  // Calls the handler directly, without a socket or an HTTP parser, so the path reaches it exactly
  // as given. A non-empty query becomes the value of the "path" parameter; an empty one adds no
  // parameter.
  answer call(routeHandler h, const std::string& path, const std::string& query = "") {
    request r;
    r.method = "GET";
    r.path = path;
    if (!query.empty()) r.query.push_back({"path", query});
    answer a;
    h(s, r, a);
    return a;
  }
};

// Returns the first header whose name matches in exact case. A missing header gives an empty
// string, the same as an empty value.
std::string headerOf(const answer& a, const std::string& name) {
  for (const auto& h : a.headers)
    if (h.name == name) return h.value;
  return "";
}

// The bytes an answer sends: its body, then what its file body holds.
std::string bytesOf(const answer& a) {
  std::string out = a.body;
  if (a.file) {
    // Sized for the announced length, then cut to what pread returned, so a short read shows up as
    // a mismatch. A failed read returns -1, which max turns into 0. pread takes the offset itself
    // and leaves the descriptor's position alone.
    std::string rest(a.file->length, '\0');
    rest.resize(std::max<ssize_t>(0, ::pread(a.file->fd.get(), rest.data(), rest.size(),
                                             static_cast<off_t>(a.file->offset))));
    out += rest;
  }
  return out;
}

// Takes the nonce from a policy header. The character class is that of base64url, so a nonce with
// other characters does not match and gives an empty string.
std::string nonceOf(const std::string& csp) {
  std::smatch m;
  return std::regex_search(csp, m, std::regex("'nonce-([A-Za-z0-9_-]+)'")) ? m[1].str() : "";
}

TEST(PageBuild, TemplatesAndPreferences) {
  // "|PLACEHOLDER" for each library the template names, and "|/vendor/FILE" for each.
  std::pair<std::string, std::string> placeholders;
  // With two libraries A and B this yields "|A|B" for the template and
  // "|/vendor/fileA|/vendor/fileB" for the result, so one row checks the complete manifest.
  for (const manifestLibrary& lib : manifestLibraries()) {
    if (lib.placeholder.empty()) continue;
    placeholders.first += "|" + lib.placeholder;
    placeholders.second += "|/vendor/" + lib.file;
  }
  // Without this, a manifest that lost its placeholders would leave that row checking the token
  // alone, and it would still pass.
  ASSERT_FALSE(placeholders.first.empty());
  struct {
    const char* name;
    // A bare tag is matched by its exact lower-case spelling: attributes, capitals or a blank
    // before the bracket keep it from getting the nonce.
    std::string tmpl;
    std::string prefsFile;
    std::string expected;  // with NONCE for the page nonce
  } cases[] = {
      {"bare script tags share one nonce; others keep none",
       "<script>a</script><script src=x></script><SCRIPT>b</SCRIPT><script >c</script>"
       "<script>d</script>",
       "",
       "<script nonce=\"NONCE\">a</script><script src=x></script><SCRIPT>b</SCRIPT>"
       "<script >c</script><script nonce=\"NONCE\">d</script>"},
      {"token and every library placeholder of the manifest", "__TOKEN__" + placeholders.first, "",
       "TOKEN-abc_123" + placeholders.second},
      {"a template without placeholders stays as it is", "<p>__OTHER__ _TOKEN_ __PREF__</p>", "",
       "<p>__OTHER__ _TOKEN_ __PREF__</p>"},
      {"no preferences give an empty object twice", "a=__PREFS__;b=__PREFS__", "", "a={};b={}"},
      {"preferences in key order, a closing tag cannot end the script",
       "<script>p=__PREFS__</script>",
       "{\"theme\":\"dark\",\"font\":\"</script><script>alert(1)</script>\"}",
       "<script nonce=\"NONCE\">p={\"font\":\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"
       "\\u003c/script\\u003e\",\"theme\":\"dark\"}</script>"},
  };
  for (const auto& c : cases) {
    // A fresh setup for each row keeps the preferences and the nonce of one row out of the next.
    pageSetup p(c.tmpl, c.prefsFile);
    ASSERT_TRUE(buildPage(p.s).ok()) << c.name;
    const std::string nonce = nonceOf(p.s.csp);
    // 22 characters is the length of 16 bytes in base64url without padding: 128 bits at 6 per
    // character, rounded up. ASSERT stops here because the nonce goes into the expected page
    // below.
    ASSERT_EQ(nonce.size(), 22u) << c.name;
    EXPECT_EQ(p.s.csp, policyWithNonce(nonce, 8642)) << c.name;
    std::string expected = c.expected;
    // The nonce differs from build to build, so it is put into the expected text after the build.
    replaceAll(expected, "NONCE", nonce);
    const answer a = p.call(getPage, "/");
    EXPECT_EQ(a.status, 200) << c.name;
    EXPECT_EQ(a.body, expected) << c.name;
    EXPECT_EQ(headerOf(a, "Content-Type"), "text/html; charset=utf-8") << c.name;
    EXPECT_EQ(headerOf(a, "Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(headerOf(a, "Content-Security-Policy"), p.s.csp) << c.name;
  }
}

TEST(PageBuild, EveryRunGetsItsOwnNonceAndPrefsAreReadPerRequest) {
  pageSetup p("<script>__PREFS__</script>");
  ASSERT_TRUE(buildPage(p.s).ok());
  const std::string first = nonceOf(p.s.csp);
  EXPECT_EQ(p.call(getPage, "/").body, "<script nonce=\"" + first + "\">{}</script>");
  // Written after the build, so the next request shows the new value while the nonce remains that
  // of the build.
  p.dir.write("support/prefs.json", "{\"width\":\"wide\"}");
  EXPECT_EQ(p.call(getPage, "/index.html").body,
            "<script nonce=\"" + first + "\">{\"width\":\"wide\"}</script>");
  // The nonce is made by the build: building again on the same record stands for a new run and has
  // to give a different one.
  ASSERT_TRUE(buildPage(p.s).ok());
  EXPECT_NE(nonceOf(p.s.csp), first);
}

TEST(PageBuild, MissingTemplateFails) {
  // The setup writes the template and the test then removes it, so the build fails for the missing
  // file alone and not for a missing folder.
  pageSetup p("x");
  ::unlink(p.dir.at("web/index.html").c_str());
  const status st = buildPage(p.s);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("index.html"), std::string::npos) << st.message();
}

TEST(PageServing, ThePageFromTheBundle) {
  harness::tempDir root;
  root.write("a.md", "# a\n");
  harness::engine e(root.path());
  const std::string prefs = e.home() + "/Library/Application Support/tavlen";
  std::filesystem::create_directories(prefs);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the first request. The engine is already running by then, which works because preferences are
  // read per request.
  std::ofstream(prefs + "/prefs.json") << "{\"theme\":\"</script>\"}";
  for (const char* target : {"/", "/index.html"}) {
    const harness::httpReply r = e.get(target);
    ASSERT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    const std::string nonce = nonceOf(r.header("Content-Security-Policy"));
    // The policy has to name the port the engine really listens on, which need not be the default
    // one.
    EXPECT_EQ(r.header("Content-Security-Policy"), policyWithNonce(nonce, e.port()));
    // Counterpart of the next check: no bare script tag may be left over, since the policy would
    // keep it from running.
    EXPECT_EQ(r.body.find("<script>"), std::string::npos);
    EXPECT_NE(r.body.find("<script nonce=\"" + nonce + "\">"), std::string::npos);
    EXPECT_EQ(r.body.find("__TOKEN__"), std::string::npos);
    EXPECT_EQ(r.body.find("__PREFS__"), std::string::npos);
    EXPECT_NE(r.body.find(e.token()), std::string::npos);
    EXPECT_NE(r.body.find("\\u003c/script\\u003e"), std::string::npos);
    // The unescaped end of the stored preferences. Finding it would mean that the closing tag in
    // the theme had reached the page as it is and ended the script early.
    EXPECT_EQ(r.body.find("</script>\"}"), std::string::npos);
    for (const manifestLibrary& lib : manifestLibraries()) {
      if (lib.placeholder.empty()) continue;
      EXPECT_EQ(r.body.find(lib.placeholder), std::string::npos) << lib.placeholder;
      EXPECT_NE(r.body.find("\"/vendor/" + lib.file + "\""), std::string::npos) << lib.file;
    }
  }
}

TEST(PageServing, Libraries) {
  // Left empty, since the libraries come from the bundle and not from the opened folder.
  harness::tempDir root;
  harness::engine e(root.path());
  struct {
    const char* target;
    int status;
    const char* type;
  } cases[] = {
      {"/vendor/marked.min.js", 200, "text/javascript; charset=utf-8"},
      {"/vendor/katex.min.css", 200, "text/css; charset=utf-8"},
      {"/vendor/fonts/KaTeX_Main-Regular.woff2", 200, "font/woff2"},
      {"/vendor/pdf.worker.min.mjs", 200, "text/javascript; charset=utf-8"},
      {"/vendor/codemirror.min.js", 200, "text/javascript; charset=utf-8"},
      {"/vendor/", 404, "text/plain; charset=utf-8"},
      {"/vendor/fonts", 404, "text/plain; charset=utf-8"},
      {"/vendor/no-such.js", 404, "text/plain; charset=utf-8"},
      {"/vendor/../web/index.html", 404, "text/plain; charset=utf-8"},
      {"/vendor/%2e%2e/web/index.html", 404, "text/plain; charset=utf-8"},
      {"/vendor/fonts/%2E%2E%2F%2E%2E%2Fweb%2Findex.html", 404, "text/plain; charset=utf-8"},
  };
  // Every library of the manifest is in the bundle (a folder by the files in it).
  for (const manifestLibrary& lib : manifestLibraries()) {
    // A library that is a folder answers 404 like "/vendor/fonts" below, so the loop passes over
    // it.
    if (std::filesystem::is_directory(harness::bundleDir() + "/Resources/vendor/" + lib.file))
      continue;
    EXPECT_EQ(e.get("/vendor/" + lib.file).status, 200) << lib.file;
  }
  for (const auto& c : cases) {
    const harness::httpReply r = e.get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
    // Libraries may be cached for a day (86400 seconds), but an error must not be, or a browser
    // could go on showing "not found" for a file that has since appeared.
    EXPECT_EQ(r.header("Cache-Control"), c.status == 200 ? "public, max-age=86400" : "no-store")
        << c.target;
    EXPECT_FALSE(r.hasHeader("Content-Security-Policy")) << c.target;
    if (c.status == 404) {
      EXPECT_EQ(r.body, "not found") << c.target;
    }
  }
}

TEST(PageServing, LibraryLinksLeavingTheVendorFolder) {
  pageSetup p("x");
  // Lies next to the vendor folder, so the file exists and can be read; a 404 below comes from
  // confinement and not from a missing file.
  p.dir.write("secret.txt", "secret");
  p.dir.write("vendor/ok.js", "ok()");
  p.dir.symlink(p.dir.at("secret.txt"), "vendor/out.js");
  // Links as such are not refused. What counts is where they end, and this one stays inside the
  // folder.
  p.dir.symlink(p.dir.at("vendor/ok.js"), "vendor/in.js");
  // A link to a folder in the middle of the path: the last component, secret.txt, is a plain file,
  // so checking that one alone would let the request out.
  p.dir.symlink(p.dir.path(), "vendor/up");
  EXPECT_EQ(p.call(getVendor, "/vendor/out.js").status, 404);
  EXPECT_EQ(p.call(getVendor, "/vendor/up/secret.txt").status, 404);
  const answer in = p.call(getVendor, "/vendor/in.js");
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(bytesOf(in), "ok()");
}

TEST(PageServing, RawFiles) {
  harness::tempDir outside;
  outside.write("secret.md", "secret");
  harness::tempDir root;
  root.write("notes.md", "# 标题\n");
  root.write("legacy.txt", "\xD6\xD0\xCE\xC4\n");  // GB18030, sent undecoded
  root.write("pic.png", "\x89PNG\r\n\x1A\n\0\0"s);
  // The same bytes as pic.png under an extension that names no type, so image/png has to come from
  // the content.
  root.write("pic.unknownext", "\x89PNG\r\n\x1A\n\0\0"s);
  // The dot is in the folder's name. README itself has no extension, so its type comes from its
  // content.
  root.write("site.d/README", "plain\n");
  root.write("page.HTML", "<p>x</p>");
  // Requested as "a+b/c%26d.md": in a query the plus stands for a blank, and a bare ampersand
  // would end the parameter.
  root.write("a b/c&d.md", "spaced");
  root.symlink(outside.at("secret.md"), "leak.md");
  root.symlink(root.at("notes.md"), "alias.md");
  root.mkdir("folder.md");
  // Opening a FIFO for reading normally waits until a writer appears. The engine has to answer
  // "read error" without hanging, although the name looks like a Markdown file.
  ASSERT_EQ(::mkfifo(root.at("pipe.md").c_str(), 0644), 0);
  harness::engine e(root.path());
  // The last part of the folder's path. When both temporary folders share a parent, "../" plus
  // this name leads to a file that exists, so the 404 shows the request was confined.
  const std::string outsideName = outside.path().substr(outside.path().rfind('/') + 1);

  struct {
    std::string target;
    int status;
    const char* type;
    std::string body;
  } cases[] = {
      {"/raw?path=notes.md", 200, "text/markdown; charset=utf-8", "# 标题\n"},
      {"/raw?path=legacy.txt", 200, "text/plain; charset=utf-8", "\xD6\xD0\xCE\xC4\n"},
      {"/raw?path=pic.png", 200, "image/png", "\x89PNG\r\n\x1A\n\0\0"s},
      {"/raw?path=pic.unknownext", 200, "image/png", "\x89PNG\r\n\x1A\n\0\0"s},
      {"/raw?path=site.d/README", 200, "text/plain; charset=utf-8", "plain\n"},
      {"/raw?path=page.HTML", 200, "text/html; charset=utf-8", "<p>x</p>"},
      {"/raw?path=a+b/c%26d.md", 200, "text/markdown; charset=utf-8", "spaced"},
      {"/raw?path=alias.md", 200, "text/markdown; charset=utf-8", "# 标题\n"},
      {"/raw?path=leak.md", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=../" + outsideName + "/secret.md", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=%2e%2e%2f%2e%2e%2fetc%2fpasswd", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=/etc/passwd", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=missing.md", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=notes.md/x", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=folder.md", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=notes.md%00.png", 404, "text/plain; charset=utf-8", "not found"},
      {"/raw?path=pipe.md", 500, "text/plain; charset=utf-8", "read error"},
  };
  // Every library of the manifest is in the bundle (a folder by the files in it).
  for (const manifestLibrary& lib : manifestLibraries()) {
    if (std::filesystem::is_directory(harness::bundleDir() + "/Resources/vendor/" + lib.file))
      continue;
    EXPECT_EQ(e.get("/vendor/" + lib.file).status, 200) << lib.file;
  }
  for (const auto& c : cases) {
    const harness::httpReply r = e.get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << c.target;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.target;
    if (c.status == 200) {
      // A sandbox without allowances: even page.HTML, which is sent as text/html, can run no
      // scripts when opened from here.
      EXPECT_EQ(r.header("Content-Security-Policy"), "sandbox") << c.target;
    }
  }
}

TEST(PageServing, UnreadableFileAnswersReadError) {
  // Comes before the files and the engine, so both are created while the privileges are dropped.
  edit_test::withoutPrivileges unprivileged;
  if (!unprivileged.active()) GTEST_SKIP() << "permission bits cannot bind this process";
  harness::tempDir root;
  root.write("locked.md", "x");
  root.write("locked.html", "<p>x</p>");
  ::chmod(root.at("locked.md").c_str(), 0);
  ::chmod(root.at("locked.html").c_str(), 0);
  harness::engine e(root.path());
  // Checks the engine's own process as well: if it were privileged, it could read the files
  // despite mode 0 and the test would fail for the wrong reason.
  ASSERT_TRUE(edit_test::withoutPrivileges::unprivileged(e.pid()));
  for (const char* target : {"/raw?path=locked.md", "/view/locked.html"}) {
    const harness::httpReply r = e.get(target);
    // The files exist within the root but cannot be opened, which is a 500; 404 is the answer for
    // missing or confined paths.
    EXPECT_EQ(r.status, 500) << target;
    EXPECT_EQ(r.body, "read error") << target;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << target;
  }
}

TEST(PageServing, Views) {
  const std::string shim(viewShim());
  harness::tempDir root;
  // The head tag is found in any case and with attributes, and the shim goes right behind its
  // closing bracket.
  root.write("caps.HTML", "<!doctype html><HTML><HEAD lang=x><title>t</title></HEAD><body>b");
  root.write("plain.htm", "<p>no head here</p>");
  // A head tag that is never closed does not count, so the shim goes to the front as it does for a
  // file without one.
  root.write("open-head.html", "<p>x</p><head");
  // "header" begins with "head" but is another tag, so it must not attract the shim.
  root.write("header-only.html", "<body><header>top</header>");
  // The text is decoded to UTF-8 but the meta tag stays and still says gb18030. That does no harm,
  // because the charset in the Content-Type header outranks it.
  root.write("gb.html",
             "<html><head><meta charset=\"gb18030\"></head><body>\xD6\xD0\xCE\xC4"
             "</body></html>");
  root.write("bom.html", "\xEF\xBB\xBF<head>x");
  root.write("notes.md", "# <head>\n");
  // The extension is that of the last component, not of the folder. The content is still sniffed
  // as HTML, but without an HTML extension the shim is not added.
  root.write("site.html/page", "<head>");
  root.mkdir("dir.html");
  root.write("big.html", std::string(3 << 20, 'a') + "<head>");
  // 65533 + 3 is 65536, so the first 64 KiB end after "<he" and the rest of the tag comes with the
  // next piece.
  root.write("split.html", std::string(65533, 'a') + "<head>x");   // the tag across two pieces
  root.write("deep.html", std::string(9 << 20, 'a') + "<head>x");  // held whole, not streamed
  // Sparse, over the bound of a view decoded in memory: valid UTF-8 is streamed whatever its
  // size; anything else would have to be decoded whole and is refused as too large.
  for (const char* name : {"huge.html", "huge-gb.html"}) {
    std::ofstream huge(root.at(name));
    // Seeking past the end leaves a hole that reads as NUL bytes, which are valid UTF-8, and takes
    // next to no disk space. One byte written after it makes the size 64 MiB + 2.
    huge.seekp((64 << 20) + 1);
    // The std::string makes this compare characters; two const char pointers would compare
    // addresses. D6 D0 is not valid UTF-8, since D0 cannot follow the lead byte D6, so that file
    // has to be decoded.
    huge << (name == std::string("huge.html") ? "<" : "\xD6\xD0");
  }
  harness::engine e(root.path());

  struct {
    const char* target;
    int status;
    const char* type;
    std::string body;
  } cases[] = {
      {"/view/caps.HTML", 200, "text/html; charset=utf-8",
       "<!doctype html><HTML><HEAD lang=x>" + shim + "<title>t</title></HEAD><body>b"},
      {"/view/plain.htm", 200, "text/html; charset=utf-8", shim + "<p>no head here</p>"},
      {"/view/open-head.html", 200, "text/html; charset=utf-8", shim + "<p>x</p><head"},
      {"/view/header-only.html", 200, "text/html; charset=utf-8",
       shim + "<body><header>top</header>"},
      {"/view/gb.html", 200, "text/html; charset=utf-8",
       "<html><head>" + shim + "<meta charset=\"gb18030\"></head><body>中文</body></html>"},
      {"/view/bom.html", 200, "text/html; charset=utf-8", "<head>" + shim + "x"},
      {"/view/notes.md", 200, "text/markdown; charset=utf-8", "# <head>\n"},
      {"/view/site.html/page", 200, "text/html; charset=utf-8", "<head>"},
      {"/view/dir.html", 404, "text/plain; charset=utf-8", "not found"},
      {"/view/missing.html", 404, "text/plain; charset=utf-8", "not found"},
      {"/view/../caps.HTML", 404, "text/plain; charset=utf-8", "not found"},
      {"/view/%2e%2e/%2e%2e/etc/passwd", 404, "text/plain; charset=utf-8", "not found"},
      {"/view/split.html", 200, "text/html; charset=utf-8",
       std::string(65533, 'a') + "<head>" + shim + "x"},
      {"/view/huge-gb.html", 500, "text/plain; charset=utf-8", "内容太大"},
  };
  // Every library of the manifest is in the bundle (a folder by the files in it).
  for (const manifestLibrary& lib : manifestLibraries()) {
    if (std::filesystem::is_directory(harness::bundleDir() + "/Resources/vendor/" + lib.file))
      continue;
    EXPECT_EQ(e.get("/vendor/" + lib.file).status, 200) << lib.file;
  }
  for (const auto& c : cases) {
    const harness::httpReply r = e.get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << c.target;
    // The view's own headers are expected on served content; error answers are checked up to here.
    if (c.status != 200) continue;
    EXPECT_EQ(r.header("Content-Security-Policy"), kViewPolicy) << c.target;
    EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer") << c.target;
  }
  const harness::httpReply big = e.get("/view/big.html");
  EXPECT_EQ(big.status, 200);
  // 3145728 letters, 6 bytes for the head tag, then the shim, which here ends the body because
  // nothing follows the tag.
  EXPECT_EQ(big.body.size(), (3u << 20) + 6 + shim.size());
  EXPECT_TRUE(big.body.ends_with("<head>" + shim));
  const harness::httpReply deep = e.get("/view/deep.html");
  EXPECT_EQ(deep.status, 200);
  // A plain comparison in EXPECT_TRUE, so that a failure does not print two strings of more than 9
  // MB.
  EXPECT_TRUE(deep.body == std::string(9 << 20, 'a') + "<head>" + shim + "x");
  const harness::httpReply huge = e.get("/view/huge.html");
  EXPECT_EQ(huge.status, 200);
  // 64 MiB + 1 NUL bytes and the final bracket make the 2 on top. The file has no head tag, so the
  // shim comes first.
  EXPECT_EQ(huge.body.size(), shim.size() + (64u << 20) + 2);
  EXPECT_TRUE(huge.body.starts_with(shim + std::string(100, '\0')));
  EXPECT_TRUE(huge.body.ends_with("<"));
}

TEST(PageServing, ShimIsTwoBareScripts) {
  const std::string shim(viewShim());
  EXPECT_TRUE(shim.starts_with("<script>"));
  EXPECT_TRUE(shim.ends_with("</script>"));
  size_t opens = 0;
  // Searches for the tag without its closing bracket, so a script tag with attributes would be
  // counted too. With exactly two found, the bare tag at the start and the bare one in the last
  // check account for both.
  for (size_t i = shim.find("<script"); i != std::string::npos; i = shim.find("<script", i + 1))
    ++opens;
  EXPECT_EQ(opens, 2u);
  EXPECT_NE(shim.find("</script><script>"), std::string::npos);
}

}  // namespace

}  // namespace tavlen
