// Office conversion: the program runner (deadline, process group, signal state), .docx
// paragraph text from real archives, converted text for search and its cache, and /api/file
// of office documents through a copy of the engine that finds a fake converter beside it.
#include "store/conversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "harness.h"
#include "opened_file.h"
#include "platform/process_run.h"
#include "store/conversion_slots.h"

namespace tavlen {

namespace {

// The store's readers take an open file; these open it as the confined open would.
std::string docxAt(const std::string& path) { return docxText(harness::openedAt(path).fd.get()); }
std::string convertedAt(const std::string& path, documentKind kind) {
  return convertedText(path, harness::openedAt(path), kind);
}

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

std::string script(const harness::tempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.write(name, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  std::getline(stat, line);
  size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST(RunCaptured, OutcomesOfARun) {
  harness::tempDir dir;
  const runLimits limits{2000ms, 1 << 20};
  // The failure's code tells the program's own outcome from an interruption.
  struct {
    const char* name;
    std::string body;
    errorCode code;
    std::string out;
  } cases[] = {
      {"arguments passed as they are", "printf '[%s]' \"$@\"\n", errorCode::none,
       "[a b][$HOME][;rm -rf x]"},
      {"non-zero exit", "echo partial; exit 3\n", errorCode::badInput, ""},
      {"killed by a signal", "echo partial; kill -9 $$\n", errorCode::io, ""},
      {"too much output", "head -c 2000000 /dev/zero\n", errorCode::tooLarge, ""},
      {"past the deadline", "sleep 10\n", errorCode::tooLarge, ""},
      {"empty output", "exit 0\n", errorCode::none, ""},
  };
  for (const auto& c : cases) {
    auto r = runCaptured(script(dir, "s.sh", c.body), {"a b", "$HOME", ";rm -rf x"}, limits);
    EXPECT_EQ(r.code(), c.code) << c.name << ": " << r.message();
    if (r.ok()) {
      EXPECT_EQ(r.value(), c.out) << c.name;
    }
  }
  EXPECT_EQ(runCaptured(dir.at("missing"), {}, limits).code(), errorCode::io);
}

TEST(RunCaptured, DeadlineKillsTheWholeGroup) {
  harness::tempDir dir;
  const std::string pidFile = dir.at("helper.pid");
  const std::string s = script(dir, "hang.sh", "sleep 60 & echo $! > " + pidFile + "\nsleep 60\n");
  const auto start = std::chrono::steady_clock::now();
  auto r = runCaptured(s, {}, runLimits{300ms, 1 << 20});
  EXPECT_FALSE(r.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  const pid_t helper = std::stoi(dir.read("helper.pid"));
  EXPECT_TRUE(harness::eventually([&] { return processGone(helper); }, 1s))
      << "the helper the program started is killed with it";
}

TEST(RunCaptured, HelperHoldingThePipeDoesNotHoldTheRun) {
  harness::tempDir dir;
  const std::string s = script(dir, "bg.sh", "sleep 30 &\necho done\n");
  const auto start = std::chrono::steady_clock::now();
  auto r = runCaptured(s, {}, runLimits{10s, 1 << 20});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value(), "done\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(RunCaptured, ChildStartsWithACleanSignalState) {
  // The engine blocks termination signals and ignores SIGPIPE; the child must not inherit it.
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  harness::tempDir dir;
  // grep replaces the shell, so it reads the state the shell started with.
  const std::string s = script(dir, "sig.sh", "exec grep -E '^Sig(Blk|Ign)' /proc/self/status\n");
  auto r = runCaptured(s, {}, runLimits{5s, 1 << 20});
  ::signal(SIGPIPE, oldPipe);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_NE(r.value().find("SigBlk:\t0000000000000000"), std::string::npos) << r.value();
  // The shell may ignore signals of its own choosing, but never SIGPIPE (bit 13).
  const size_t ign = r.value().find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos);
  const unsigned long long mask = std::stoull(r.value().substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << r.value();
}

// What the converter relies on beyond runCaptured: its own environment for the child, the start
// of standard error, the exit status or signal, and a cut-off through the stop descriptor.
TEST(RunProgram, EnvironmentErrorOutputStatusAndStop) {
  harness::tempDir dir;
  const std::vector<std::string> env = {"ONLY=this", "PATH=/usr/bin:/bin"};
  runRequest req;
  req.env = &env;
  req.until = std::chrono::steady_clock::now() + 5s;
  req.outputLimit = 1 << 20;
  req.errorKeep = 10;
  req.argv = {script(dir, "e.sh",
                     "echo \"$ONLY:${HOME:-none}\"\necho oops >&2\n"
                     "head -c 100000 /dev/zero >&2\nexit 4\n")};
  auto r = runProgram(req);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value().exitStatus, 4);
  EXPECT_EQ(r.value().signal, 0);
  EXPECT_EQ(r.value().out, "this:none\n");
  EXPECT_EQ(r.value().err, std::string("oops\n\0\0\0\0\0", 10));

  req.argv = {script(dir, "k.sh", "kill -9 $$\n")};
  r = runProgram(req);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value().signal, SIGKILL);

  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  req.stopFd = stop[0];
  const std::string pidFile = dir.at("helper.pid");
  req.argv = {script(dir, "s.sh", "sleep 60 & echo $! > " + pidFile + "\nsleep 60\n")};
  std::thread later([&] {
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
  });
  const auto start = std::chrono::steady_clock::now();
  r = runProgram(req);
  later.join();
  EXPECT_FALSE(r.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  const pid_t helper = std::stoi(dir.read("helper.pid"));
  EXPECT_TRUE(harness::eventually([&] { return processGone(helper); }, 1s));
  EXPECT_FALSE(runProgram(req).ok()) << "a stop that came before the start";
  ::close(stop[0]);
  ::close(stop[1]);
}

// The real converter cut off by the deadline while LibreOffice prepares its profile: the
// converter is asked to stop, so it ends LibreOffice, which runs in a process group of its own,
// and removes its working folders; no process of the run survives.
TEST(RunCaptured, DeadlineLeavesNothingOfAConverterRun) {
  harness::tempDir docs, tmp, home;
  const std::string converter = harness::bundleDir() + "/MacOS/tavlen-textutil";
  const std::string rtf = docs.write("a.rtf", "{\\rtf1\\ansi cut off}");
  const auto start = std::chrono::steady_clock::now();
  auto r = runCaptured("/usr/bin/env",
                       {"TMPDIR=" + tmp.path(), "HOME=" + home.path(), converter, "-convert", "txt",
                        "-stdout", "-noload", "-nostore", rtf},
                       runLimits{1500ms, 1 << 20});
  EXPECT_FALSE(r.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);

  for (const std::string& left : harness::processesNaming(tmp.path(), 5s))
    ADD_FAILURE() << left << " still runs";
  const std::string base = tmp.path() + "/tavlen-textutil-" + std::to_string(::geteuid());
  for (const auto& e : fs::directory_iterator(base)) ADD_FAILURE() << e.path() << " is left";
}

// A .docx made of the given members, in `dir`.
std::string makeZip(const harness::tempDir& dir, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& members) {
  harness::writeZip(dir.at(name), members);
  return dir.at(name);
}

TEST(DocxText, ParagraphsOfTextRuns) {
  harness::tempDir dir;
  struct {
    const char* name;
    std::string xml;
    std::string text;
  } cases[] = {
      {"two runs join without a space",
       harness::wordDocument("<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t>World</w:t></w:r></w:p>"),
       "HelloWorld"},
      {"two paragraphs, blank ones left out",
       harness::wordDocument(
           "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">  </w:t>"
           "</w:r></w:p><w:p><w:r><w:t>\xE3\x80\x80</w:t></w:r></w:p>"
           "<w:p><w:r><w:t xml:space=\"preserve\"> two </w:t></w:r></w:p>"),
       "one\n two "},
      {"tabs, breaks and text outside runs add nothing",
       harness::wordDocument("<w:p><w:r><w:t>a</w:t><w:tab/><w:br/><w:t>b</w:t></w:r>stray</w:p>"),
       "ab"},
      {"entities and character references",
       harness::wordDocument("<w:p><w:r><w:t>&lt;&amp;&#x4E2D;</w:t></w:r></w:p>"),
       "<&\xE4\xB8\xAD"},
      {"the prefix does not matter, the namespace-local name does",
       "<d xmlns:x=\"urn:other\"><x:p><x:t>box</x:t></x:p><p><t>bare</t></p></d>", "box\nbare"},
      {"text after the last paragraph end is dropped",
       harness::wordDocument("<w:p><w:r><w:t>kept</w:t></w:r></w:p><w:r><w:t>lost</w:t></w:r>"),
       "kept"},
      {"malformed XML ends the text at the error",
       harness::wordDocument(
           "<w:p><w:r><w:t>first</w:t></w:r></w:p><w:p><w:t>x</w:p><w:p><w:t>no</w:t></w:p>"),
       "first"},
      {"an unbound prefix is an error at once", "<w:p><w:t>x</w:t></w:p>", ""},
      {"a document type (and its entities) is refused",
       "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
       "<d><p><t>&b;</t></p></d>",
       ""},
  };
  for (const auto& c : cases) {
    const std::string path = makeZip(dir, "d.docx", {{"word/document.xml", c.xml}});
    EXPECT_EQ(docxAt(path), c.text) << c.name;
  }
  const std::string ok = harness::wordDocument("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  EXPECT_EQ(docxAt(dir.write("plain.docx", "not a zip archive")), "");
  EXPECT_EQ(docxAt(dir.write("empty.docx", "")), "");
  EXPECT_EQ(docxAt(makeZip(dir, "other.docx", {{"word/Document.xml", ok}})), "");
  EXPECT_EQ(docxAt(makeZip(dir, "first.docx", {{"a.xml", "<"}, {"word/document.xml", ok}})), "x");
  EXPECT_EQ(docxAt(dir.at("missing.docx")), "");
}

TEST(DocxText, BodyIsReadUpTo64MiB) {
  harness::tempDir dir;
  std::string body = "<w:p><w:r><w:t>start</w:t></w:r></w:p>";
  const std::string filler = "<w:p><w:r><w:t>" + std::string(1000, 'f') + "</w:t></w:r></w:p>";
  while (body.size() < (68u << 20)) body += filler;
  body += "<w:p><w:r><w:t>end</w:t></w:r></w:p>";
  const std::string text =
      docxAt(makeZip(dir, "big.docx", {{"word/document.xml", harness::wordDocument(body)}}));
  EXPECT_TRUE(text.starts_with("start\nfff"));
  EXPECT_EQ(text.find("end"), std::string::npos) << "nothing beyond the limit is read";
  EXPECT_GT(text.size(), 60u << 20);
}

// Whether the text cache holds a value for the file as it is now.
bool cachedNow(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && textCache().get(path, st).has_value();
}

TEST(ConvertedText, HTMLTagsBecomeBlanks) {
  harness::tempDir dir;
  struct {
    std::string html, text;
  } cases[] = {
      {"<p>a</p>", " a "},
      {"a<>b", "a<>b"},
      {"<<a>b", " b"},
      {"x<y", "x<y"},
      {"1 < 2 > 0", "1   0"},
      {"<a\nhref=x>link</a>", " link "},
      {"<script>var x = 1;</script><style>p{}</style>", " var x = 1;  p{} "},
      {"\xD6\xD0<b>\xCE\xC4</b>", "\xE4\xB8\xAD \xE6\x96\x87 "},  // GB18030 decoded first
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = dir.write(std::to_string(i++) + ".html", c.html);
    EXPECT_EQ(convertedAt(path, documentKind::html), c.text) << c.html;
  }
}

TEST(ConvertedText, SizeLimitsAndCache) {
  harness::tempDir dir;
  const std::string path4 = dir.write("four.html", std::string(4194304 - 8, 'h') + "<i>x</i>");
  EXPECT_EQ(convertedAt(path4, documentKind::html).size(), 4194304u - 8 + 3);
  const std::string path5 = dir.write("five.html", std::string(5 << 20, 'h'));
  EXPECT_EQ(convertedAt(path5, documentKind::html), "") << "larger HTML is not searched";
  EXPECT_EQ(convertedAt(dir.at("gone.html"), documentKind::html), "");
  EXPECT_FALSE(cachedNow(dir.at("gone.html")));

  // Texts above 4 MiB are not cached.
  std::string paragraphs;
  while (paragraphs.size() < (5u << 20))
    paragraphs += "<w:p><w:t>" + std::string(999, 'd') + "</w:t></w:p>";
  const std::string bigDocx =
      makeZip(dir, "big.docx", {{"word/document.xml", harness::wordDocument(paragraphs)}});
  EXPECT_GT(convertedAt(bigDocx, documentKind::docx).size(), 4u << 20);
  EXPECT_FALSE(cachedNow(bigDocx));

  // HTML is stripped again every time, never cached.
  EXPECT_FALSE(cachedNow(path4));

  // A cached text stays while the file is the same version.
  const std::string page =
      makeZip(dir, "page.docx",
              {{"word/document.xml", harness::wordDocument("<w:p><w:t>old</w:t></w:p>")}});
  harness::setMtime(page, 1700000000, 5);
  EXPECT_EQ(convertedAt(page, documentKind::docx), "old");
  EXPECT_TRUE(cachedNow(page));
  // A file replaced under its name is another version, even with the old modification time.
  makeZip(dir, "page.docx",
          {{"word/document.xml", harness::wordDocument("<w:p><w:t>new</w:t></w:p>")}});
  harness::setMtime(page, 1700000000, 5);
  EXPECT_FALSE(cachedNow(page));
  EXPECT_EQ(convertedAt(page, documentKind::docx), "new");

  // A failed conversion is cached as empty text until the file changes.
  const std::string bad = dir.write("bad.docx", "not a zip");
  EXPECT_EQ(convertedAt(bad, documentKind::docx), "");
  EXPECT_TRUE(cachedNow(bad));
  makeZip(dir, "bad.docx",
          {{"word/document.xml", harness::wordDocument("<w:p><w:t>fixed</w:t></w:p>")}});
  harness::setMtime(bad, 1700000000, 0);
  EXPECT_EQ(convertedAt(bad, documentKind::docx), "fixed");
  EXPECT_EQ(convertedAt(page, documentKind::office), "new")
      << "a cached text is found whatever the kind";
}

TEST(ConvertedText, CacheIsEmptiedWholesaleOverItsLimit) {
  harness::tempDir dir;
  int made = 0;
  auto convertNew = [&] {
    // Not ZIP archives: each conversion fails at once, and its empty text is cached.
    const std::string path = dir.write(std::to_string(made++) + ".docx", "x");
    convertedAt(path, documentKind::docx);
    return path;
  };
  // Whatever earlier tests left: convert until the cache has just been emptied.
  while (made <= 402 && (convertNew(), textCache().size() != 1)) {
  }
  ASSERT_EQ(textCache().size(), 1u);
  const std::string first = convertNew();
  for (int i = 0; i < 399; ++i) convertNew();
  EXPECT_EQ(textCache().size(), 401u);
  EXPECT_TRUE(cachedNow(first));
  const std::string last = convertNew();
  EXPECT_EQ(textCache().size(), 1u);
  EXPECT_FALSE(cachedNow(first));
  EXPECT_TRUE(cachedNow(last));
}

// A copy of the engine in a temporary bundle with a fake converter beside it: the engine runs
// only the converter in its own directory, so this is the one way to put another there.
class fakeConverterEngine {
 public:
  explicit fakeConverterEngine(const std::string& root) {
    const std::string macos = bundle_.mkdir("MacOS");
    fs::copy_file(harness::engineBinary(), macos + "/tavlen-engine");
    fs::create_directory_symlink(harness::bundleDir() + "/Resources", bundle_.at("Resources"));
    // The document comes as a link to the engine's descriptor of it; its target is the file
    // in the tree, beside which the markers are made.
    script(bundle_, "MacOS/tavlen-textutil", R"sh(
p=$(readlink -f "$6")
case "$(basename "$p")" in
  *hang*) : > "$p.started"; sleep 60 ;;
  *busy*)
    # Counts the busy conversions running at the same moment as this one.
    d=$(dirname "$p"); : > "$d/running.$$"
    ls "$d" | grep -c '^running\.' >> "$d/counts"
    sleep 0.3; rm "$d/running.$$"; echo "<body>busy</body>"; exit 0 ;;
  *die*) echo "<body>partial"; kill -9 $$ ;;
  *kill*)
    # The first run writes a part, names its process and waits to be killed; later runs convert.
    echo run >> "$p.runs"
    if [ -e "$p.pid" ]; then echo "<body>whole</body>"; exit 0; fi
    echo "<body>half-written"; echo $$ > "$p.tmp"; mv "$p.tmp" "$p.pid"; sleep 60 ;;
  *fail*) echo "<body>partial</body>"; exit 1 ;;
  *args*) printf '[%s]' "$@" "$(basename "$6")" "$p"; exit 0 ;;
  *.rtfd) echo "<html><body>bundle</body></html>"; exit 0 ;;
esac
cat "$6"
)sh");
    const char* old = std::getenv("KIVO_BUNDLE");
    const std::string saved = old ? old : "";
    ::setenv("KIVO_BUNDLE", bundle_.path().c_str(), 1);
    engine_ = std::make_unique<harness::engine>(root);
    if (old)
      ::setenv("KIVO_BUNDLE", saved.c_str(), 1);
    else
      ::unsetenv("KIVO_BUNDLE");
  }
  harness::httpReply get(const std::string& target) { return engine_->get(target); }

 private:
  harness::tempDir bundle_;
  std::unique_ptr<harness::engine> engine_;
};

const std::string kConvertFailed = R"j({"error":"无法转换这个文件(textutil 失败)"})j";

TEST(OfficeFile, BodyOfTheConverterHTML) {
  harness::tempDir root;
  struct {
    std::string name, converted;
    int status;
    std::string text;
  } cases[] = {
      {"body.doc", "<html><head></head><body>inner</body></html>", 200, "inner"},
      {"upper.rtf", "<HTML><BODY class=\"x\">a<p>b</p></Body></HTML>", 200, "a<p>b</p>"},
      {"last.odt", "<body>1</body>2</BODY>3", 200, "1</body>2"},
      {"nobody.wordml", "<p>no body tag</p>", 200, "<p>no body tag</p>"},
      {"reversed.doc", "</body><body>x", 200, "</body><body>x"},
      {"unclosed.doc", "<body", 200, "<body"},
      {"tagonly.doc", "<body</body>", 200, "<body</body>"},
      {"Paper.rtfd", "", 200, "bundle"},
      {"fail.doc", "", 500, ""},
      {"die.webarchive", "", 500, ""},
  };
  for (const auto& c : cases) {
    if (c.name.ends_with(".rtfd"))
      root.write(c.name + "/TXT.rtf", "{\\rtf1 x}");
    else
      root.write(c.name, c.converted);
  }
  root.write("args.doc", "");
  fakeConverterEngine e(root.path());
  for (const auto& c : cases) {
    auto r = e.get("/api/file?path=" + c.name);
    ASSERT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.status != 200) {
      EXPECT_EQ(r.body, kConvertFailed) << c.name;
      continue;
    }
    json f = json::parse(r.body);
    EXPECT_EQ(f["text"], c.text) << c.name;
    EXPECT_EQ(f["kind"], "office") << c.name;
    EXPECT_EQ(f["truncated"], false);
    EXPECT_EQ(f["next"], 0);
  }
  // The sixth argument is the link the converter reads: the document's own name, leading to
  // the document in the tree.
  const std::string args = json::parse(e.get("/api/file?path=args.doc").body)["text"];
  EXPECT_TRUE(args.starts_with("[-convert][html][-stdout][-noload][-nostore][")) << args;
  EXPECT_TRUE(
      args.ends_with("/args.doc][args.doc][" + fs::canonical(root.at("args.doc")).string() + "]"))
      << args;
}

TEST(OfficeFile, LargeConverterOutputIsCut) {
  harness::tempDir root;
  std::string big = "<body>" + std::string(9 << 20, 'o') + "</body>";
  root.write("big.doc", big);
  fakeConverterEngine e(root.path());
  json f = json::parse(e.get("/api/file?path=big.doc").body);
  EXPECT_EQ(f["truncated"], true);
  EXPECT_EQ(f["next"], 0);
  EXPECT_EQ(f["text"].get<std::string>().size(), 8388608u);
}

// Converters that hang are stopped after twenty seconds. While they hold every converter slot,
// a document opened after them waits its turn and is converted once they are stopped.
TEST(OfficeFile, HungConvertersAreStoppedAfterTwentySecondsWhileOthersWait) {
  harness::tempDir root;
  const size_t slots = conversionSlotCount();
  for (size_t i = 0; i < slots; ++i) root.write("hang-" + std::to_string(i) + ".doc", "x");
  root.write("queued.doc", "<body>queued</body>");
  fakeConverterEngine e(root.path());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::future<harness::httpReply>> hung;
  for (size_t i = 0; i < slots; ++i) {
    hung.push_back(std::async(std::launch::async, [&e, i] {
      return e.get("/api/file?path=hang-" + std::to_string(i) + ".doc");
    }));
  }
  auto started = [&] {
    size_t n = 0;
    for (const auto& f : fs::directory_iterator(root.path()))
      n += f.path().extension() == ".started";
    return n;
  };
  for (int i = 0; i < 1000 && started() < slots; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(started(), slots) << "every slot holds a hung converter";
  // The wait for a slot counts within the queued document's own twenty seconds: it asks two
  // seconds after the hung ones, so that it has time left to convert once they are stopped.
  std::this_thread::sleep_until(start + 2s);
  auto queued = e.get("/api/file?path=queued.doc");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(queued.status, 200) << queued.body;
  EXPECT_EQ(json::parse(queued.body)["text"], "queued");
  EXPECT_GE(took, 19s) << "it ran only once a hung converter was stopped";
  for (auto& h : hung) {
    auto r = h.get();
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, kConvertFailed);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);
  EXPECT_EQ(e.get("/api/stat?path=hang-0.doc").status, 200) << "the engine keeps serving";
}

// A converter killed from outside in the middle of a conversion that a request waits for: the
// request gets what any failed conversion gets, and the next one runs the converter again and
// gets the whole text, for the reader, the search and the cards alike; the part written before
// the kill is never shown.
TEST(OfficeFile, ConverterKilledMidwayConvertsAgainNextTime) {
  struct {
    const char* route;
    std::string target;
    std::function<void(const harness::httpReply&)> killed, again;
  } cases[] = {
      {"reader", "/api/file?path=kill.doc",
       [](const harness::httpReply& r) {
         EXPECT_EQ(r.status, 500);
         EXPECT_EQ(r.body, kConvertFailed);
       },
       [](const harness::httpReply& r) {
         ASSERT_EQ(r.status, 200) << r.body;
         EXPECT_EQ(json::parse(r.body)["text"], "whole");
       }},
      {"search", "/api/search?q=whole",
       [](const harness::httpReply& r) {
         ASSERT_EQ(r.status, 200);
         EXPECT_EQ(json::parse(r.body)["results"], json::array()) << r.body;
       },
       [](const harness::httpReply& r) {
         ASSERT_EQ(r.status, 200);
         const json hits = json::parse(r.body)["results"];
         ASSERT_EQ(hits.size(), 1u) << r.body;
         EXPECT_EQ(hits[0]["path"], "kill.doc");
         EXPECT_EQ(hits[0]["text"], "<body>whole</body>");
       }},
      {"cards", "/api/cards",
       [](const harness::httpReply& r) {
         ASSERT_EQ(r.status, 200);
         EXPECT_EQ(json::parse(r.body)["cards"][0]["excerpt"], "") << r.body;
       },
       [](const harness::httpReply& r) {
         ASSERT_EQ(r.status, 200);
         EXPECT_EQ(json::parse(r.body)["cards"][0]["excerpt"], "<body>whole</body>") << r.body;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    harness::tempDir root;
    root.write("kill.doc", "x");
    fakeConverterEngine e(root.path());
    auto waiting = std::async(std::launch::async, [&] { return e.get(c.target); });
    ASSERT_TRUE(harness::eventually([&] { return fs::exists(root.at("kill.doc.pid")); }));
    ASSERT_EQ(::kill(std::stoi(root.read("kill.doc.pid")), SIGKILL), 0);
    const harness::httpReply killed = waiting.get();
    c.killed(killed);
    const harness::httpReply again = e.get(c.target);
    c.again(again);
    EXPECT_EQ(root.read("kill.doc.runs"), "run\nrun\n");
    for (const auto* r : {&killed, &again})
      EXPECT_EQ(r->body.find("half-written"), std::string::npos) << r->body;
  }
}

// Three times as many office documents as there are converter slots, opened at once: never more
// converters run than there are slots, and every document is answered.
TEST(OfficeFile, ConcurrentConvertersAreBoundedBySlots) {
  harness::tempDir root;
  const size_t slots = conversionSlotCount();
  const size_t documents = 3 * slots;
  for (size_t i = 0; i < documents; ++i) root.write("busy/busy-" + std::to_string(i) + ".doc", "x");
  fakeConverterEngine e(root.path());
  std::vector<std::future<harness::httpReply>> replies;
  for (size_t i = 0; i < documents; ++i) {
    replies.push_back(std::async(std::launch::async, [&e, i] {
      return e.get("/api/file?path=busy/busy-" + std::to_string(i) + ".doc");
    }));
  }
  for (auto& f : replies) {
    auto r = f.get();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["text"], "busy");
  }
  std::istringstream counts(root.read("busy/counts"));
  size_t runs = 0, most = 0;
  for (size_t n; counts >> n; ++runs) most = std::max(most, n);
  EXPECT_EQ(runs, documents);
  EXPECT_LE(most, slots);
  EXPECT_GE(most, 1u);
}

TEST(OfficeFile, RealConverterOnAnRTFDocument) {
  harness::tempDir root;
  root.write("note.rtf", "{\\rtf1\\ansi Hello {\\b bold} world\\par}");
  harness::engine e(root.path());
  auto r = e.get("/api/file?path=note.rtf");
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string text = json::parse(r.body)["text"];
  EXPECT_NE(text.find("bold"), std::string::npos) << text;
  EXPECT_EQ(text.find("<body"), std::string::npos) << "only the body's content";
}

// A 1x1 BMP picture, which LibreOffice embeds in its HTML when it reads one.
std::string bitmap() {
  std::string b = "BM";
  auto le = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i));
  };
  le(58, 4), le(0, 4), le(54, 4), le(40, 4), le(1, 4), le(1, 4), le(1, 2), le(24, 2);
  le(0, 4), le(4, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4), le(0x00FF00FF, 4);
  return b;
}

// Office and HTML documents in the tree that link a picture and a text outside it: neither
// reaches the reader, its search or its cards.
TEST(OfficeFile, LinkedOutsideFilesNeverReachTheReader) {
  harness::tempDir root, outside;
  const std::string pic = outside.write("pic.bmp", bitmap());
  const std::string text = outside.write("secret.txt", "OUTSIDE-51c9-MARKER\n");
  auto field = [](const std::string& instruction) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt }}";
  };
  root.write("note.rtf", "{\\rtf1\\ansi visible " + field("INCLUDEPICTURE \"" + pic + "\"") +
                             field("INCLUDEPICTURE \"file://" + pic + "\"") +
                             field("INCLUDETEXT \"" + text + "\"") + "\\par}");
  root.write("page.html", "<p>visible</p><img src=\"file://" + pic + "\"><img src=\"../" +
                              fs::path(outside.path()).filename().string() + "/secret.txt\">");
  harness::engine e(root.path());
  for (const char* doc : {"note.rtf", "page.html"}) {
    SCOPED_TRACE(doc);
    auto r = e.get(std::string("/api/file?path=") + doc);
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string shown = json::parse(r.body)["text"];
    EXPECT_NE(shown.find("visible"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("data:image"), std::string::npos) << "the outside picture was read";
    EXPECT_EQ(shown.find("OUTSIDE-51c9"), std::string::npos) << shown;
  }
  // A search may stop before a slow conversion ends; the next one finds the text cached.
  json found;
  for (int i = 0; i < 10 && (found.empty() || found["partial"] == true); ++i)
    found = json::parse(e.get("/api/search?q=OUTSIDE-51c9").body);
  EXPECT_EQ(found["partial"], false);
  EXPECT_TRUE(found["results"].empty()) << found;
  auto cards = e.get("/api/cards");
  ASSERT_EQ(cards.status, 200);
  EXPECT_EQ(cards.body.find("OUTSIDE-51c9"), std::string::npos) << cards.body;
}

// A damaged Word binary document (the signature, then junk) fails as conversions fail, for the
// reader and for its card, instead of showing the random text the word processor makes of it.
TEST(OfficeFile, DamagedWordDocumentFailsAsConversionsFail) {
  harness::tempDir root;
  std::string junk("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  for (int i = 0; junk.size() < 20000; ++i) junk += static_cast<char>((i * 40503) >> 3);
  root.write("damaged.doc", junk);
  harness::engine e(root.path());
  auto r = e.get("/api/file?path=damaged.doc");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, kConvertFailed);
  auto cards = e.get("/api/cards");
  ASSERT_EQ(cards.status, 200);
  const json parsed = json::parse(cards.body);
  for (const json& card : parsed["cards"]) EXPECT_EQ(card["excerpt"], "") << card;
}

}  // namespace

}  // namespace tavlen
