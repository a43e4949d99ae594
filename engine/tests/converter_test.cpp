// Black-box tests of tavlen-textutil, the office converter in the bundle: real documents made
// here (by LibreOffice, by hand, or as property lists through plistutil) are converted by the
// real program. Conversions take a second or two each, so independent ones run in threads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "web_archive.h"

namespace tavlen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using harness::archivePlist;
using harness::resourceDict;
using harness::writeWebArchive;

std::string tool() { return harness::bundleDir() + "/MacOS/tavlen-textutil"; }

// A 1x1 PNG and its base64 form, as a data: URI carries it.
const std::string kPNG(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDATx"
    "\x9c"
    "c\xf9\xcf\xc0\0\0\x03\x11\x01\x04\xc5\xce\xe1\xc5\0\0\0\0IEND\xae"
    "B`\x82",
    69);
const std::string kPNGBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP5z8AAAAMRAQTFzuHFAAAAAElFTkSuQmCC";

// 你好，世界 in GBK.
const std::string kHelloGBK = "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7";
const std::string kHelloRTF = "\\'c4\\'e3\\'ba\\'c3\\'a3\\'ac\\'ca\\'c0\\'bd\\'e7";

struct conversion {
  harness::runResult html, txt;
};

// LibreOffice runs of this test process at one time: enough to show concurrency, few enough
// that each stays well inside the converter's own time limit on a two-core machine.
std::counting_semaphore<6> officeSlots(6);

struct officeSlot {
  officeSlot() { officeSlots.acquire(); }
  ~officeSlot() { officeSlots.release(); }
};

// Runs the converter with the engine's six arguments; `env` entries go before it through env.
harness::runResult convert(const std::string& path, const std::string& format,
                           const std::string& home, const std::vector<std::string>& env = {}) {
  officeSlot slot;
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {tool(), "-convert", format, "-stdout", "-noload", "-nostore", path});
  return harness::runProgram(argv, home, 30s);
}

// Both conversions of one document, at the same time.
conversion convertBoth(const std::string& path, const std::string& home) {
  auto html = std::async(std::launch::async, [&] { return convert(path, "html", home); });
  auto txt = std::async(std::launch::async, [&] { return convert(path, "txt", home); });
  return {html.get(), txt.get()};
}

// Converts the document `src` into `name` in `dir` through LibreOffice (`filter` as
// --convert-to takes it), with a profile and HOME of its own inside `dir`; returns the new file.
std::string officeExport(const harness::tempDir& dir, const std::string& name,
                         const std::string& src, const std::string& filter,
                         const std::vector<std::string>& options = {}) {
  std::string stem = fs::path(name).stem().string();
  std::string out = dir.mkdir("out-" + stem);
  std::vector<std::string> argv = {"/usr/bin/soffice",
                                   "-env:UserInstallation=file://" + dir.at("profile-" + stem),
                                   "--headless", "--norestore"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"--convert-to", filter, "--outdir", out, src});
  officeSlot slot;
  auto r = harness::runProgram(argv, dir.mkdir("home-" + stem), 60s);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& e : fs::directory_iterator(out)) {
    std::string target = dir.at(name);
    fs::rename(e.path(), target);
    return target;
  }
  ADD_FAILURE() << "LibreOffice wrote nothing for " << name << ": " << r.err;
  return {};
}

// Writes `source` (HTML) as an office document through LibreOffice; returns the new file.
std::string officeWrite(const harness::tempDir& dir, const std::string& name,
                        const std::string& source, const std::string& filter) {
  std::string stem = fs::path(name).stem().string();
  std::string src = dir.write("src-" + stem + "/" + stem + ".html", source);
  return officeExport(dir, name, src, filter, {"--infilter=HTML (StarWriter)"});
}

// A minimal OpenDocument text whose body is `body` (office:text content).
void writeOdt(const std::string& path, const std::string& body,
              const std::string& mimetype = "application/vnd.oasis.opendocument.text") {
  const std::string manifest =
      R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
      R"(<manifest:file-entry manifest:full-path="/" manifest:media-type=")" +
      mimetype +
      R"("/>)"
      R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
  const std::string content =
      R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"><office:body><office:text>)" +
      body + "</office:text></office:body></office:document-content>";
  harness::writeZip(
      path,
      {{"mimetype", mimetype}, {"META-INF/manifest.xml", manifest}, {"content.xml", content}});
}

// An ODT picture linked to `href` rather than held in the package.
std::string linkedImage(const std::string& href) {
  return "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:image xlink:href=\"" + href +
         "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
}

const std::string kWordml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<?mso-application progid=\"Word.Document\"?>\n"
    "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>"
    "<w:p><w:r><w:t>你好，世界 wordml</w:t></w:r></w:p></w:body></w:wordDocument>\n";

std::string gbRTF(const std::string& marker) {
  return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0 " +
         kHelloRTF + " " + marker + "\\par}";
}
std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

}  // namespace

// Every kind, to HTML and to text: the text survives (Chinese included), the HTML has a body,
// the text has no tags. Documents come from LibreOffice (.doc, .odt) or are written by hand.
TEST(Converter, ConvertsEveryKindToHTMLAndText) {
  harness::tempDir dir;
  const std::string source =
      "<html><body><h1>标题</h1><p>你好，世界 MARK</p><table><tr><td>甲</td><td>乙</td></tr>"
      "</table></body></html>";
  struct kindCase {
    std::string file;
    std::string marker;
    std::function<std::string()> make;
    bool picture = false;
  };
  std::vector<kindCase> cases = {
      {"word.doc", "MARK", [&] { return officeWrite(dir, "word.doc", source, "doc:MS Word 97"); }},
      {"writer.odt", "MARK", [&] { return officeWrite(dir, "writer.odt", source, "odt:writer8"); }},
      {"web.odt", "MARK",
       [&] {
         writeOdt(dir.at("web.odt"), "<text:p>你好，世界 MARK</text:p>",
                  "application/vnd.oasis.opendocument.text-web");
         return dir.at("web.odt");
       }},
      {"rich.rtf", "MARK",
       [&] { return officeWrite(dir, "rich.rtf", source, "rtf:Rich Text Format"); }},
      {"gb.rtf", "gbmark", [&] { return dir.write("gb.rtf", gbRTF("gbmark")); }},
      {"rtf-in.doc", "docrtf", [&] { return dir.write("rtf-in.doc", gbRTF("docrtf")); }},
      {"Upper.DOC", "upper", [&] { return dir.write("Upper.DOC", gbRTF("upper")); }},
      {"hand.wordml", "wordml", [&] { return dir.write("hand.wordml", kWordml); }},
      {"bundle.rtfd", "rtfd",
       [&] {
         dir.write("bundle.rtfd/pic.png", kPNG);
         dir.write("secret.png", kPNG);
         dir.write("bundle.rtfd/TXT.rtf",
                   "{\\rtf1\\ansi\\ansicpg936{\\fonttbl\\f0\\fnil\\fcharset134 STSong;}\\f0 " +
                       kHelloRTF +
                       " rtfd\\par\n{{\\NeXTGraphic pic.png \\width200 \\height200 "
                       "\\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\\'ac}\\par\n"
                       "{{\\NeXTGraphic ../secret.png \\width200 \\height200\n}\\'ac}\\par}");
         return dir.at("bundle.rtfd");
       },
       true},
  };
  std::vector<std::future<std::string>> made;
  for (auto& c : cases) made.push_back(std::async(std::launch::async, c.make));
  std::vector<std::string> paths;
  for (auto& m : made) paths.push_back(m.get());

  harness::tempDir home;
  std::vector<std::future<conversion>> runs;
  for (const std::string& p : paths)
    runs.push_back(std::async(std::launch::async, [&, p] { return convertBoth(p, home.path()); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    conversion c = runs[i].get();
    ASSERT_EQ(c.html.status, 0) << c.html.err;
    ASSERT_EQ(c.txt.status, 0) << c.txt.err;
    EXPECT_NE(c.html.out.find("<body"), std::string::npos);
    EXPECT_NE(c.html.out.find("你好"), std::string::npos);
    EXPECT_NE(c.html.out.find(cases[i].marker), std::string::npos);
    EXPECT_NE(c.txt.out.find("你好，世界"), std::string::npos) << c.txt.out;
    EXPECT_NE(c.txt.out.find(cases[i].marker), std::string::npos) << c.txt.out;
    EXPECT_EQ(c.txt.out.find('<'), std::string::npos) << c.txt.out;
    EXPECT_NE(c.txt.out.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    if (cases[i].picture) {
      // The attachment inside the bundle is inlined once; the one outside it is not read.
      size_t first = c.html.out.find("data:image/png;base64,");
      ASSERT_NE(first, std::string::npos);
      EXPECT_EQ(c.html.out.find("data:image/png;base64,", first + 1), std::string::npos);
    }
  }
}

// Input the converter must refuse without running LibreOffice: a one-line reason, exit 1,
// nothing on standard output.
TEST(Converter, RefusesMissingUnreadableAndMismatchedFiles) {
  harness::tempDir dir;
  std::string odt = dir.at("real.odt");
  writeOdt(odt, "<text:p>x</text:p>");
  std::ifstream in(odt, std::ios::binary);
  std::string odtBytes((std::istreambuf_iterator<char>(in)), {});
  writeOdt(dir.at("spreadsheet.odt"), "<text:p>x</text:p>",
           "application/vnd.oasis.opendocument.spreadsheet");
  dir.mkdir("folder.doc");
  dir.mkdir("empty.rtfd");
  dir.write("plain.txt", "text");

  struct badCase {
    std::string name;
    std::function<void()> make;
  };
  std::vector<badCase> cases = {
      {"missing.doc", [] {}},
      {"folder.doc", [] {}},
      {"plain.txt", [] {}},
      {"empty.doc", [&] { dir.write("empty.doc", ""); }},
      {"text.doc", [&] { dir.write("text.doc", "just some text, not a Word file"); }},
      {"zip.rtf", [&] { dir.write("zip.rtf", odtBytes); }},
      {"html.rtf", [&] { dir.write("html.rtf", "<html><body>x</body></html>"); }},
      {"spreadsheet.odt", [] {}},
      {"rtf.odt", [&] { dir.write("rtf.odt", gbRTF("x")); }},
      {"other.wordml",
       [&] { dir.write("other.wordml", "<?xml version=\"1.0\"?><w:wordDocument/>"); }},
      {"docx.wordml",
       [&] {
         dir.write("docx.wordml",
                   "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                   "wordprocessingml/2006/main\"/>");
       }},
      {"xml.webarchive", [&] { dir.write("xml.webarchive", "<?xml version=\"1.0\"?><plist/>"); }},
      {"garbage.webarchive", [&] { dir.write("garbage.webarchive", "bplist00 broken"); }},
      {"file.rtfd", [&] { dir.write("file.rtfd", gbRTF("x")); }},
      {"empty.rtfd", [] {}},
      {"odt-inside.rtfd", [&] { dir.write("odt-inside.rtfd/TXT.rtf", odtBytes); }},
  };
  if (geteuid() != 0) {
    cases.push_back({"locked.rtf", [&] {
                       fs::permissions(dir.write("locked.rtf", gbRTF("x")), fs::perms::none);
                     }});
  }
  harness::tempDir home;
  for (const badCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    for (const char* format : {"html", "txt"}) {
      auto r = convert(dir.at(c.name), format, home.path());
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(r.out.empty());
      ASSERT_FALSE(r.err.empty());
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
      EXPECT_EQ(r.err.rfind("tavlen-textutil: ", 0), 0u) << r.err;
    }
  }
}

// Anything but the engine's form of call is answered with the usage and exit status 2.
TEST(Converter, RefusesOtherArguments) {
  harness::tempDir dir;
  std::string doc = dir.write("a.rtf", gbRTF("x"));
  std::vector<std::vector<std::string>> calls = {
      {},
      {"-convert", "html"},
      {"-convert", "pdf", "-stdout", doc},
      {"-convert", "html", doc},
      {"-convert", "html", "-stdout", "-output", "x.html", doc},
      {"-convert", "html", "-stdout", doc, doc},
      {"-convert", "html", "-convert", "txt", "-stdout", doc},
      {"-stdout", "-noload", "-nostore", doc},
  };
  for (const auto& args : calls) {
    std::vector<std::string> argv = {tool()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = harness::runProgram(argv, dir.path(), 10s);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: tavlen-textutil -convert html|txt"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

// A saved web page: its image from the archive is inlined, scripts, event handlers, frames and
// every remote reference are gone, GBK text is re-encoded, and the result has a body.
TEST(Converter, InlinesWebArchiveResourcesAndDropsRemoteOnes) {
  harness::tempDir dir;
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>页</title>"
      "<script src=\"https://cdn.example/x.js\"></script>"
      "<link rel=\"stylesheet\" href=\"https://cdn.example/remote.css\">"
      "<link rel=\"stylesheet\" href=\"css/site.css\">"
      "<style>@import url(https://cdn.example/more.css); .b { background: "
      "url('https://cdn.example/bg.png') }"
      " .c { background: url(img/a.png) }</style></head>"
      "<body onload=\"steal()\"><p class=\"b\">" +
      kHelloGBK +
      " webarchive</p>"
      "<img src=\"img/a.png\" alt=\"local\">"
      "<img src=\"https://tracker.example/pixel.gif\" srcset=\"https://tracker.example/2x.gif 2x\">"
      "<script>document.write('injected')</script>"
      "<iframe src=\"https://frames.example/\">frame text</iframe>"
      "<div style=\"background-image:url(https://cdn.example/div.png)\">div</div>"
      "<a href=\"https://example.com/other.html\" onclick=\"x()\">link</a>"
      "<a href=\"javascript:alert(1)\">js</a><a href=\"java&#x09;script:alert(2)\">tab</a>"
      "<p style=\"background-image: image-set('https://cdn.example/set.png' 1x)\">set</p>"
      "</body></html>";
  std::string archive = writeWebArchive(
      dir, "page.webarchive",
      archivePlist(
          resourceDict("https://example.com/news/index.html", "text/html", page, "GBK"),
          {resourceDict("https://example.com/news/img/a.png", "image/png", kPNG),
           resourceDict("https://example.com/news/css/site.css", "text/css",
                        ".s { background: url(../img/a.png) } @import 'https://cdn.example/y.css';",
                        "utf-8")}));
  // A fragment without html, head or body elements, in UTF-8 without a declared encoding.
  std::string fragment = writeWebArchive(
      dir, "fragment.webarchive",
      archivePlist(resourceDict("https://example.com/f.html", "text/html", "<p>片段 fragment</p>"),
                   {}));

  harness::tempDir home;
  conversion c = convertBoth(archive, home.path());
  ASSERT_EQ(c.html.status, 0) << c.html.err;
  ASSERT_EQ(c.txt.status, 0) << c.txt.err;
  const std::string& html = c.html.out;
  EXPECT_NE(html.find("你好，世界 webarchive"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"data:image/png;base64," + kPNGBase64 + "\" alt=\"local\">"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("url(\"data:image/png;base64," + kPNGBase64 + "\")"), std::string::npos)
      << "CSS url() of an archived image, in the page and in the linked sheet";
  EXPECT_NE(html.find(".s { background: url(\"data:image/png"), std::string::npos) << html;
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"https://example.com/other.html\">link</a>"), std::string::npos)
      << "links to follow stay, their handlers go";
  for (const char* gone :
       {"<script", "injected", "cdn.example", "tracker.example", "frames.example", "frame text",
        "onload", "onclick", "srcset", "script:", "gbk", "@import"}) {
    EXPECT_EQ(html.find(gone), std::string::npos) << gone << " in " << html;
  }
  EXPECT_NE(html.find("<body"), std::string::npos);
  EXPECT_NE(c.txt.out.find("你好，世界 webarchive"), std::string::npos) << c.txt.out;
  EXPECT_NE(c.txt.out.find("link"), std::string::npos);
  EXPECT_EQ(c.txt.out.find('<'), std::string::npos) << c.txt.out;
  EXPECT_EQ(c.txt.out.find("页"), std::string::npos) << "the title is not body text";

  conversion f = convertBoth(fragment, home.path());
  ASSERT_EQ(f.html.status, 0) << f.html.err;
  EXPECT_NE(f.html.out.find("<body><p>片段 fragment</p></body>"), std::string::npos) << f.html.out;
  EXPECT_EQ(f.txt.out, "片段 fragment\n");
}

// Linked images of an office document (remote and local beside it) are neither fetched nor
// read: a listener on the loopback sees no connection, and the HTML names neither.
TEST(Converter, FetchesNoLinkedResources) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.png";

  harness::tempDir dir;
  dir.write("beside.png", kPNG);
  std::string doc = dir.at("linked.odt");
  writeOdt(doc, "<text:p>linked 你好" + linkedImage(url) + linkedImage("../beside.png") +
                    linkedImage(dir.at("beside.png")) + "</text:p>");
  harness::tempDir home;
  conversion c = convertBoth(doc, home.path());
  int accepted = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  EXPECT_LT(accepted, 0) << "the converter connected to " << url;
  ASSERT_EQ(c.html.status, 0) << c.html.err;
  ASSERT_EQ(c.txt.status, 0) << c.txt.err;
  EXPECT_NE(c.txt.out.find("linked 你好"), std::string::npos);
  EXPECT_EQ(c.html.out.find(kPNGBase64), std::string::npos) << "the local file was read";
}

// A file outside every document, which no conversion may read: a picture and a text.
struct outsideFiles {
  harness::tempDir dir;
  std::string picture = dir.write("pic.png", kPNG);
  std::string text = dir.write("secret.txt", "OUTSIDE-7f3a-MARKER\n");
  static constexpr const char* kText = "OUTSIDE-7f3a-MARKER";
};

// `absPath` as a path relative to any folder less than 16 levels deep.
std::string fromAnywhere(const std::string& absPath) {
  std::string up;
  for (int i = 0; i < 16; ++i) up += "../";
  return up + absPath.substr(1);
}

std::string rtfField(const std::string& instruction, const std::string& shown = "") {
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + shown + "}}";
}

// The Word binary form of `s`, as a .doc file holds its text.
std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) out += std::string{c, '\0'};
  return out;
}

// Documents of every kind that link a picture or a text outside them, by path, by file URL
// and by a relative path: converting them reads neither, to HTML (and to text where a text is
// linked).
TEST(Converter, ReadsNothingOutsideTheDocument) {
  outsideFiles outside;
  harness::tempDir dir;
  const std::string& pic = outside.picture;
  auto rtf = [](const std::string& fields) {
    return "{\\rtf1\\ansi visible " + fields + " end\\par}";
  };
  const std::string rtfLinks = rtf(rtfField("INCLUDEPICTURE \"" + pic + "\" \\\\d") +
                                   rtfField("INCLUDEPICTURE \"file://" + pic + "\"") +
                                   rtfField("INCLUDEPICTURE \"" + fromAnywhere(pic) + "\"") +
                                   rtfField("INCLUDETEXT \"" + outside.text + "\""));
  const std::string odtBody = "<text:p>visible" + linkedImage(pic) + linkedImage("file://" + pic) +
                              linkedImage(fromAnywhere(pic)) +
                              "</text:p><text:section text:name=\"s\">"
                              "<text:section-source xlink:href=\"file://" +
                              outside.text + "\" text:filter-name=\"Text\"/></text:section>";
  writeOdt(dir.at("linked.odt"), odtBody);
  struct linkCase {
    std::string name;
    std::function<std::string()> make;
    bool linksText = false;
  };
  std::vector<linkCase> cases = {
      {"linked.rtf", [&] { return dir.write("linked.rtf", rtfLinks); }, true},
      {"linked.odt", [&] { return dir.at("linked.odt"); }, true},
      {"linked.doc",
       [&] {
         // LibreOffice keeps the ODT's linked picture as an INCLUDEPICTURE field.
         std::string doc = officeExport(dir, "linked.doc", dir.at("linked.odt"), "doc:MS Word 97");
         std::string bytes = dir.read("linked.doc");
         EXPECT_NE(bytes.find(utf16("INCLUDEPICTURE")), std::string::npos);
         EXPECT_EQ(bytes.find(kPNG), std::string::npos) << "the picture is linked, not held";
         return doc;
       }},
      {"linked.wordml",
       [&] {
         return dir.write(
             "linked.wordml",
             "<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/"
             "word/2003/wordml\" xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body><w:p><w:r>"
             "<w:t>visible</w:t></w:r><w:r><w:pict><v:shape style=\"width:9pt;height:9pt\">"
             "<v:imagedata src=\"file://" +
                 pic +
                 "\"/></v:shape></w:pict></w:r></w:p><w:p><w:r>"
                 "<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>INCLUDETEXT \"" +
                 outside.text +
                 "\"</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/>"
                 "</w:r></w:p></w:body></w:wordDocument>");
       },
       true},
      {"page.webarchive",
       [&] {
         const std::string page = "<p style=\"background:url(file://" + pic +
                                  ")\">visible</p>"
                                  "<img src=\"file://" +
                                  pic + "\"><img src=\"" + fromAnywhere(pic) + "\">";
         return writeWebArchive(
             dir, "page.webarchive",
             archivePlist(resourceDict("file://" + dir.at("page.html"), "text/html", page), {}));
       }},
  };
  harness::tempDir home;
  std::vector<std::future<std::vector<harness::runResult>>> runs;
  for (const linkCase& c : cases) {
    runs.push_back(std::async(std::launch::async, [&home, c] {
      const std::string doc = c.make();
      std::vector<harness::runResult> out = {convert(doc, "html", home.path())};
      if (c.linksText) out.push_back(convert(doc, "txt", home.path()));
      return out;
    }));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    for (const harness::runResult& r : runs[i].get()) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("visible"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find(kPNGBase64), std::string::npos) << "the outside picture was read";
      EXPECT_EQ(r.out.find(outsideFiles::kText), std::string::npos) << "the outside text was read";
    }
  }
}

// Whether this kernel confines programs with Landlock.
bool kernelHasLandlock() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 0;
}

// A stand-in for LibreOffice on PATH: shows the working copy it was given, and then runs `more`.
// Returns the PATH to convert with.
std::string fakeOffice(const harness::tempDir& dir, const std::string& more = "") {
  const std::string script =
      dir.write("fake-bin/soffice",
                "#!/bin/sh\nfor a; do doc=\"$a\"; done\necho '<html><body>'\ncat \"$doc\"\n" +
                    more + "\necho '</body></html>'\n");
  fs::permissions(script, fs::perms::owner_all);
  return "PATH=" + dir.at("fake-bin") + ":/usr/bin:/bin";
}

// LibreOffice runs confined to its own files: it reads its working copy, but neither a file
// outside nor the original document, and writes nowhere else.
TEST(Converter, RunsLibreOfficeConfined) {
  if (!kernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  outsideFiles outside;
  harness::tempDir docs, tools, tmp, home;
  const std::string doc = docs.write("a.rtf", gbRTF("inside"));
  const std::string path = fakeOffice(tools, "cat '" + outside.text + "' '" + doc +
                                                 "'\necho x > '" + outside.dir.at("written") +
                                                 "'\necho x > '" + docs.at("written") + "'\n");
  auto r = convert(doc, "html", home.path(), {path, "TMPDIR=" + tmp.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("inside"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(outsideFiles::kText), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("inside", r.out.find("inside") + 1), std::string::npos)
      << "the original document was read: " << r.out;
  EXPECT_FALSE(fs::exists(outside.dir.at("written")));
  EXPECT_FALSE(fs::exists(docs.at("written")));
}

// RTF fields that bring in other files reach LibreOffice without their instructions, however
// they are spelled and wherever the RTF comes from; their shown result and every other field
// stay.
TEST(Converter, DropsRTFFieldsThatNameOtherFiles) {
  harness::tempDir docs, tools, tmp, home;
  const std::string path = fakeOffice(tools);
  const std::string pic = "INCLUDEPICTURE \"/p.png\"";
  struct {
    const char* name;
    std::string body;
    std::vector<std::string> kept, gone;
    bool closed = true;  // the document's own text follows, closing what the body left open
  } cases[] = {
      {"a picture by path",
       rtfField(pic + " \\\\d", "shown"),
       {"shown", "\\fldrslt"},
       {"INCLUDEPICTURE", "/p.png"}},
      {"lower case", rtfField("includepicture \"/p.png\""), {}, {"includepicture"}},
      {"escaped letters", rtfField("\\'49NCLUDEPICTURE \"/p.png\""), {}, {"NCLUDEPICTURE"}},
      {"Unicode letters", rtfField("\\u73?NCLUDEPICTURE \"/p.png\""), {}, {"NCLUDEPICTURE"}},
      {"stand-ins of a Unicode character cut short by a group",
       rtfField("\\uc5\\u32 {}INCLUDEPICTURE \"/p.png\""),
       {},
       {"INCLUDEPICTURE"}},
      {"split over groups",
       rtfField("{INCLUDE}{\\b PICTURE} \"/p.png\""),
       {},
       {"PICTURE", "/p.png"}},
      {"text of another file", rtfField("INCLUDETEXT \"/t.txt\"", "old"), {"old"}, {"INCLUDETEXT"}},
      {"imports, links and DDE",
       rtfField("IMPORT /i.png") + rtfField("LINK Word.Document.8 \"/l.doc\" \"\" \\\\a") +
           rtfField("DDEAUTO Excel \"/d.xls\""),
       {},
       {"IMPORT", "LINK", "DDEAUTO"}},
      {"an instruction without a group of its own",
       "{\\field\\fldinst " + pic + "}",
       {"{\\field}"},
       {"INCLUDEPICTURE"}},
      {"binary data holding braces first",
       "{\\*\\blob\\bin3 }{}}" + rtfField(pic, "after"),
       {"\\bin3 }{}}", "after"},
       {"INCLUDEPICTURE"}},
      {"other fields",
       rtfField("HYPERLINK \"https://example.com/\"", "link") + rtfField("PAGE"),
       {"HYPERLINK \"https://example.com/\"", "link", "PAGE"},
       {}},
      {"an instruction left open at the end",
       "{\\field{\\*\\fldinst " + pic,
       {},
       {"INCLUDEPICTURE"},
       false},
  };
  // RTF in its own file; the first case also in a .doc file and in an RTF bundle.
  std::vector<std::string> containers = {"f.rtf", "f.doc", "f.rtfd"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "{\\rtf1\\ansi before " + c.body + (c.closed ? " behind}" : "");
    for (const std::string& name : containers) {
      SCOPED_TRACE(name);
      docs.write(name.ends_with(".rtfd") ? name + "/TXT.rtf" : name, text);
      auto r = convert(docs.at(name), "html", home.path(), {path, "TMPDIR=" + tmp.path()});
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> kept = c.kept;
      kept.push_back("before");
      if (c.closed) kept.push_back(" behind}");
      for (const std::string& k : kept)
        EXPECT_NE(r.out.find(k), std::string::npos) << k << " in " << r.out;
      for (const std::string& g : c.gone)
        EXPECT_EQ(r.out.find(g), std::string::npos) << g << " in " << r.out;
    }
    containers = {"f.rtf"};
  }
}

uint32_t le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void putLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Damaged Word binary documents fail as a conversion fails instead of turning into random text;
// the sound document they were made from converts.
TEST(Converter, RefusesDamagedWordDocuments) {
  harness::tempDir dir;
  // A small document keeps its Word stream in the mini stream, a larger one in regular sectors.
  std::string filler;
  for (int i = 0; i < 300; ++i) filler += "<p>filler paragraph " + std::to_string(i) + "</p>";
  auto small = std::async(std::launch::async, [&] {
    return officeWrite(dir, "small.doc", "<p>你好 sound</p>", "doc:MS Word 97");
  });
  officeWrite(dir, "real.doc", "<p>你好 sound</p>" + filler, "doc:MS Word 97");
  small.get();
  const std::string real = dir.read("real.doc");
  // Where the directory names the Word document stream, and where that stream starts.
  const size_t entry = real.find(utf16("WordDocument"));
  ASSERT_NE(entry, std::string::npos);
  ASSERT_GE(le32At(real, entry + 0x78), 4096u) << "the stream lies in regular sectors";
  const size_t stream = (le32At(real, entry + 0x74) + 1) * 512;
  const uint32_t directory = le32At(real, 0x30);
  const size_t fat = (le32At(real, 0x4C) + 1) * 512;

  std::string junk("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  for (int i = 0; junk.size() < 40000; ++i) junk += static_cast<char>((i * 7919 + i / 3) & 0xFF);
  std::string renamed = real, notWord = real, looped = real, outside = real;
  renamed[entry + 2 * 11] = 'X';
  notWord[stream] = notWord[stream + 1] = 0;
  putLe32(looped, fat + 4 * directory, directory);
  putLe32(outside, entry + 0x74, 0x00FFFFFF);
  const std::pair<const char*, std::string> cases[] = {
      {"junk.doc", junk},
      {"header-only.doc", real.substr(0, 512)},
      {"truncated.doc", real.substr(0, real.size() / 2)},
      {"no-word-stream.doc", renamed},
      {"not-word.doc", notWord},
      {"looped-directory.doc", looped},
      {"stream-outside.doc", outside},
  };
  harness::tempDir home;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    for (const char* format : {"html", "txt"}) {
      auto r = convert(dir.write(name, bytes), format, home.path());
      EXPECT_EQ(r.status, 1) << r.out.substr(0, 200);
      EXPECT_TRUE(r.out.empty());
      EXPECT_NE(r.err.find("damaged Word document"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
  for (const char* name : {"small.doc", "real.doc"}) {
    SCOPED_TRACE(name);
    auto sound = convertBoth(dir.at(name), home.path());
    ASSERT_EQ(sound.txt.status, 0) << sound.txt.err;
    EXPECT_NE(sound.txt.out.find("你好 sound"), std::string::npos) << sound.txt.out;
    EXPECT_NE(sound.html.out.find("sound"), std::string::npos);
    EXPECT_NE(sound.html.out.find("你好"), std::string::npos);
  }
}
// Several conversions at once, on the first run of a fresh temporary folder (so they also race
// to make the shared profile template): all succeed with their own text, and nothing is left
// beside the documents, in HOME, or in the temporary folder but the template.
TEST(Converter, ConcurrentConversionsAllSucceedAndLeaveNothing) {
  harness::tempDir docs, home, tmp;
  const std::vector<std::string> markers = {"one", "two", "three", "four", "five", "six"};
  std::vector<std::string> paths;
  for (const std::string& m : markers) paths.push_back(docs.write(m + ".rtf", gbRTF(m)));
  std::set<std::string> before = listing(docs.path());
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  std::vector<std::future<harness::runResult>> runs;
  for (size_t i = 0; i < paths.size(); ++i) {
    runs.push_back(std::async(std::launch::async, [&, i] {
      return convert(paths[i], i % 2 ? "html" : "txt", home.path(), env);
    }));
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    harness::runResult r = runs[i].get();
    ASSERT_EQ(r.status, 0) << markers[i] << ": " << r.err;
    EXPECT_NE(r.out.find(markers[i]), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("你好，世界"), std::string::npos) << r.out;
  }
  EXPECT_EQ(listing(docs.path()), before);
  EXPECT_TRUE(fs::is_empty(home.path())) << *fs::directory_iterator(home.path());
  std::set<std::string> left;
  for (const auto& e :
       fs::directory_iterator(tmp.path() + "/tavlen-textutil-" + std::to_string(geteuid())))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"profile-1"});
}

// SIGTERM during a conversion ends the converter at once and takes LibreOffice with it; no
// process of that run survives and its working folder is gone.
TEST(Converter, TerminationStopsLibreOffice) {
  harness::tempDir docs, home, tmp;
  std::string doc = docs.write("t.rtf", gbRTF("term"));
  // Make the template first, so the signal lands in the conversion itself.
  ASSERT_EQ(convert(doc, "txt", home.path(), {"TMPDIR=" + tmp.path()}).status, 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::string t = "TMPDIR=" + tmp.path(), h = "HOME=" + home.path(), exe = tool();
    ::execl("/usr/bin/env", "env", t.c_str(), h.c_str(), exe.c_str(), "-convert", "html", "-stdout",
            "-noload", "-nostore", doc.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(700ms);
  ::kill(pid, SIGTERM);
  auto sent = std::chrono::steady_clock::now();
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0);

  // No process whose command line names this run's temporary folder is left.
  for (const std::string& left : harness::processesNaming(tmp.path(), 5s))
    ADD_FAILURE() << left << " still runs";
  std::set<std::string> left;
  for (const auto& e :
       fs::directory_iterator(tmp.path() + "/tavlen-textutil-" + std::to_string(geteuid())))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"profile-1"});
}

// Without LibreOffice on PATH the office kinds fail with a clear message; web archives, which
// do not need it, still convert.
TEST(Converter, ReportsMissingLibreOffice) {
  harness::tempDir dir, home;
  std::string doc = dir.write("a.rtf", gbRTF("x"));
  std::string archive = writeWebArchive(
      dir, "a.webarchive",
      archivePlist(resourceDict("https://e.example/", "text/html", "<p>ok</p>"), {}));
  auto r = convert(doc, "html", home.path(), {"PATH=" + dir.mkdir("empty-bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("soffice"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  auto w = convert(archive, "txt", home.path(), {"PATH=" + dir.at("empty-bin")});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out, "ok\n");
}

}  // namespace tavlen
