// The command line: re-ordering of the path before options, one or two dashes, "=" values,
// the end markers, value kinds and the exact usage text.
#include "server/options.h"

#include <gtest/gtest.h>

namespace tavlen {

namespace {

using args = std::vector<std::string>;

TEST(Options, ParsesAndReorders) {
  struct {
    const char* name;
    // The arguments without the program name, so the first one may already be the path.
    args in;
    // Returned as typed: "~/notes" keeps its tilde. Of two paths the first is kept.
    std::string path;
    // -p and -port set the same number and the later one wins: "-port 1 --p=2" gives 2. A prefix
    // chooses the base, so 0x1F90 is 8080 and 017 is 15.
    int64_t port;
    // A bool takes a value through "=" alone. In "--no-browser false" the second word is therefore
    // the path, and the option stays true.
    bool noBrowser;
    int64_t parent;
    // The option takes the next argument even when that begins with a dash. With "=" the split is
    // at the first one, so "-urlfile=/a=b" gives "/a=b".
    std::string urlFile;
  } cases[] = {
      {"defaults", {}, "", 8642, false, 0, ""},
      {"path before options",
       {"~/notes", "-p", "9000", "--no-browser"},
       "~/notes",
       9000,
       true,
       0,
       ""},
      {"as the app starts it",
       {"/doc.md", "--no-browser", "--urlfile", "/tmp/u", "-p", "8642", "--parent", "77"},
       "/doc.md",
       8642,
       true,
       77,
       "/tmp/u"},
      {"one dash and two", {"-port", "1", "--p=2", "--parent", "3"}, "", 2, false, 3, ""},
      {"-p=9000", {"-p=9000", "x"}, "x", 9000, false, 0, ""},
      {"--port 9000", {"--port", "9000"}, "", 9000, false, 0, ""},
      {"--port=9000", {"--port=9000"}, "", 9000, false, 0, ""},
      {"urlfile takes a dash value", {"--urlfile", "-x", "dir"}, "dir", 8642, false, 0, "-x"},
      {"urlfile with =", {"-urlfile=/a=b"}, "", 8642, false, 0, "/a=b"},
      {"empty urlfile value", {"--urlfile="}, "", 8642, false, 0, ""},
      {"second path ignored", {"first", "second", "-p", "5"}, "first", 5, false, 0, ""},
      {"empty argument skipped", {"", "dir"}, "dir", 8642, false, 0, ""},
      {"bool =false", {"--no-browser", "-no-browser=false"}, "", 8642, false, 0, ""},
      {"bool =true", {"-no-browser=T"}, "", 8642, true, 0, ""},
      {"bool does not take the next argument",
       {"--no-browser", "false"},
       "false",
       8642,
       true,
       0,
       ""},
      {"last value wins", {"-p", "1", "-port", "3"}, "", 3, false, 0, ""},
      {"-- ends parsing", {"-p", "1", "--", "-bogus"}, "", 1, false, 0, ""},
      {"lone - ends parsing", {"-", "-bogus", "dir"}, "dir", 8642, false, 0, ""},
      {"negative parent", {"-parent", "-5"}, "", 8642, false, -5, ""},
      {"hex", {"-p", "0x1F90"}, "", 8080, false, 0, ""},
      {"octal", {"-p", "017"}, "", 15, false, 0, ""},
      {"0o and 0b", {"-p", "0o17", "-parent=0b101"}, "", 15, false, 5, ""},
      {"underscores", {"-p", "9_000"}, "", 9000, false, 0, ""},
      {"plus sign", {"-p", "+12"}, "", 12, false, 0, ""},
      {"zero", {"-p", "0"}, "", 0, false, 0, ""},
  };
  for (const auto& c : cases) {
    result<commandLine> r = parseCommandLine(c.in);
    // This has to be an ASSERT: the lines below read the parsed value, which is there on success
    // alone.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
    EXPECT_FALSE(r->help) << c.name;
    EXPECT_EQ(r->opts.path, c.path) << c.name;
    EXPECT_EQ(r->opts.port, c.port) << c.name;
    EXPECT_EQ(r->opts.noBrowser, c.noBrowser) << c.name;
    EXPECT_EQ(r->opts.parent, c.parent) << c.name;
    EXPECT_EQ(r->opts.urlFile, c.urlFile) << c.name;
  }
}

TEST(Options, CommandLineErrors) {
  struct {
    const char* name;
    args in;
    // The complete text. Messages about a name show it with one dash even when two were typed, so
    // "--verbose=1" is reported as "-verbose"; a syntax error repeats the whole argument
    // unchanged.
    std::string message;
  } cases[] = {
      // "--p" is not among the options that take the next argument: 9000 becomes the path.
      {"--p without =", {"--p", "9000"}, "flag needs an argument: -p"},
      {"missing value", {"dir", "-urlfile"}, "flag needs an argument: -urlfile"},
      {"unknown", {"-x"}, "flag provided but not defined: -x"},
      {"unknown with value", {"--verbose=1"}, "flag provided but not defined: -verbose"},
      {"three dashes", {"---p=1"}, "bad flag syntax: ---p=1"},
      {"empty name", {"-=1"}, "bad flag syntax: -=1"},
      {"not a number", {"-p", "abc"}, "invalid value \"abc\" for flag -p: parse error"},
      {"blank in number", {"-p", " 80"}, "invalid value \" 80\" for flag -p: parse error"},
      {"fraction", {"-p=80.5"}, "invalid value \"80.5\" for flag -p: parse error"},
      {"empty number", {"-parent="}, "invalid value \"\" for flag -parent: parse error"},
      {"bad octal", {"-p", "09"}, "invalid value \"09\" for flag -p: parse error"},
      {"prefix twice", {"-p", "0x0x1"}, "invalid value \"0x0x1\" for flag -p: parse error"},
      {"bare prefix", {"-p", "0x"}, "invalid value \"0x\" for flag -p: parse error"},
      {"double underscore", {"-p", "1__0"}, "invalid value \"1__0\" for flag -p: parse error"},
      {"trailing underscore", {"-p", "10_"}, "invalid value \"10_\" for flag -p: parse error"},
      {"too large",
       {"-p", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -p: value out of range"},
      {"bad bool",
       {"-no-browser=yes"},
       "invalid boolean value \"yes\" for -no-browser: parse error"},
  };
  for (const auto& c : cases) {
    result<commandLine> r = parseCommandLine(c.in);
    // Bad syntax, unknown names, bad numbers and numbers out of range share one code, so the
    // message is what tells them apart.
    EXPECT_EQ(r.code(), errorCode::badInput) << c.name;
    EXPECT_EQ(r.message(), c.message) << c.name;
  }
}

// The parser accepts the full signed 64-bit range and sets no narrower limit for a port. The
// negative values also show that -p takes the next argument as its number although it begins with
// a dash.
TEST(Options, IntegerLimits) {
  EXPECT_EQ(parseCommandLine({"-p", "9223372036854775807"})->opts.port, INT64_MAX);
  EXPECT_EQ(parseCommandLine({"-p", "-9223372036854775808"})->opts.port, INT64_MIN);
  EXPECT_EQ(parseCommandLine({"-p", "-9223372036854775809"}).code(), errorCode::badInput);
}

TEST(Options, HelpWins) {
  // A path in front does not hide the help option. In the last set parsing stops at -h, so the
  // unknown option behind it is not reported.
  for (const args& in : {args{"-h"}, args{"--help"}, args{"-help"}, args{"dir", "--h"},
                         args{"-p", "1", "-h", "-bogus"}}) {
    result<commandLine> r = parseCommandLine(in);
    // ok() is tested first so that an error result is not read. The label is the last argument, so
    // the last set shows up as "-bogus".
    EXPECT_TRUE(r.ok() && r->help) << in.back();
  }
  // An error before the help option ends parsing first.
  EXPECT_EQ(parseCommandLine({"-bogus", "-h"}).code(), errorCode::badInput);
}

// Compared as one string, so a change of wording, spacing or order has to be repeated here. The
// options stand in name order, and a default is printed for the two port options alone, not for a
// zero, empty or false one.
TEST(Options, UsageTextIsExact) {
  EXPECT_EQ(usageText(),
            "Kivo — 本地文档阅读器\n\n用法: tavlen-engine [选项] <目录或文件>\n\n"
            "  -no-browser\n    \t不要自动打开浏览器\n"
            "  -p int\n    \t端口(被占用时自动顺延) (default 8642)\n"
            "  -parent int\n    \t父进程 PID:父进程退出时引擎自动退出\n"
            "  -port int\n    \t同 -p (default 8642)\n"
            "  -urlfile string\n    \t把最终访问 URL 写入该文件(供 App 壳使用)\n");
}

}  // namespace

}  // namespace tavlen
