// The converter's pure modules on their own: its command line, the addresses of a web
// archive's references, the text of HTML, character references, the names and contents it
// accepts, the RTF fields it takes out, and the text encodings of web resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/command_line.h"
#include "converter/html_text.h"
#include "converter/html_tokens.h"
#include "converter/input_check.h"
#include "converter/rtf_fields.h"
#include "converter/text_recode.h"
#include "converter/url_resolve.h"

namespace tavlen {

namespace {

// Each row goes through one of two checks, chosen by whether its error text is blank. Accepted
// rows must name a.doc as their path, because the loop compares with that literal instead of a
// column. Rejected rows must match the message exactly, so rewording one in the parser means
// editing this table too.
TEST(ConverterUnits, CommandLine) {
  struct {
    std::vector<std::string> args;
    std::string error;  // empty when accepted; only the last argument may be the path
    outputFormat format;
  } cases[] = {
      {{"-convert", "txt", "-stdout", "-noload", "-nostore", "a.doc"}, "", outputFormat::txt},
      {{"-convert", "html", "-stdout", "a.doc"}, "", outputFormat::html},
      {{"-stdout", "a.doc", "-convert", "html"}, "unexpected argument: a.doc", {}},
      {{"-convert", "rtf", "-stdout", "a.doc"}, "unsupported output format: rtf", {}},
      {{"-stdout", "a.doc"}, "-convert is required", {}},
      {{"-convert", "txt", "a.doc"},
       "-stdout is required: output goes to standard output only",
       {}},
      {{"-convert", "txt", "-stdout"}, "no input file", {}},
      {{"-convert", "txt", "-stdout", "a.doc", "b.doc"}, "unexpected argument: a.doc", {}},
      {{"-convert", "txt", "-stdout", "-output", "x", "a.doc"}, "unexpected argument: -output", {}},
  };
  for (const auto& c : cases) {
    auto r = parseConversionRequest(c.args);
    if (c.error.empty()) {
      // ASSERT stops the whole test here, because the next lines read the parsed request through r
      // and a failed result has none to read. The rows after a failing one are then not run.
      ASSERT_TRUE(r.ok()) << r.message();
      // Index 1 labels a failure with the format name, which works because accepted rows begin
      // with -convert and its value.
      EXPECT_EQ(r->format, c.format) << c.args[1];
      EXPECT_EQ(r->path, "a.doc");
    } else {
      EXPECT_EQ(r.code(), errorCode::badInput) << c.error;
      EXPECT_EQ(r.message(), c.error);
    }
  }
}

// The normal and abnormal examples of RFC 3986, section 5.4, without fragments.
TEST(ConverterUnits, ResolveURL) {
  const std::string base = "http://a/b/c/d;p?q";
  struct {
    const char* ref;
    const char* want;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
  };
  // The base's query survives only when the reference has neither a path nor a query of its own:
  // "#s" keeps ?q, "?y" replaces it and "g" loses it. Fragments are dropped from the result, so
  // "g#s" and "g" resolve alike.
  for (const auto& c : cases) EXPECT_EQ(resolveURL(base, c.ref), c.want) << c.ref;
}

// The scheme comes back in lower case, with leading blanks and control characters skipped and tabs
// or newlines inside it removed, so a split "java script" still reads as javascript. A colon after
// a slash does not end a scheme, and a scheme cannot start with a digit.
TEST(ConverterUnits, URLScheme) {
  struct {
    const char* ref;
    const char* scheme;
  } cases[] = {
      {"https://e.example/", "https"},
      {"DATA:text/plain,x", "data"},
      {"java\tscript:alert(1)", "javascript"},
      {"java\nscript:alert(1)", "javascript"},
      {" \x01javascript:x", "javascript"},
      {"img/a.png", ""},
      {"/abs", ""},
      {"a/b:c", ""},
      {"1x:y", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlScheme(c.ref), c.scheme) << c.ref;
}

// Blocks are separated by newlines that do not pile up: three br tags after a paragraph still
// leave one blank line before "end". Runs of blanks shrink to one except inside pre, table cells
// are joined by a tab, and the contents of head, script and style are left out.
TEST(ConverterUnits, HTMLText) {
  struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>one</p><p>two</p>", "one\n\ntwo\n"},
      {"<head><title>t</title></head><body>b</body>", "b\n"},
      {"<p>a <script>x()</script>b<style>p{}</style></p>", "a b\n"},
      {"<p>  many   blanks\n here </p>", "many blanks here\n"},
      {"<pre>  kept\n  as is</pre>", "  kept\n  as is\n"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "a\tb\n"},
      {"<p>&lt;&amp;&gt; &#x4E2D;&#25991; a&nbsp;b</p>", "<&> 中文 a b\n"},
      {"<div><div><p>deep</p></div></div><br><br><br>end", "deep\n\nend\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlText(c.html), c.text) << c.html;
}

// Hexadecimal and decimal forms must agree: 4E2D is 19968 + 32 + 13 = 20013, the same character.
// Unknown names and references without valid digits stay in the text exactly as written.
TEST(ConverterUnits, CharacterReferences) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;&lt;&gt;&quot;&#39;", "&<>\"'"},
      {"&#x4E2D;&#20013;", "中中"},
      {"&copy; &mdash; &hellip;", "\xC2\xA9 \xE2\x80\x94 \xE2\x80\xA6"},
      {"&bogus; & &#; &#xZZ;", "&bogus; & &#; &#xZZ;"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEntities(c.in), c.out) << c.in;
}

// Only the extension of the last path component counts, in either case, so "dir.doc/a" and a bare
// "doc" are refused. The extension must match whole: .docx is not taken for .doc.
TEST(ConverterUnits, TypesByName) {
  struct {
    const char* path;
    bool ok;
    documentType type;
  } cases[] = {
      {"a.doc", true, documentType::wordBinary},
      {"A.DOC", true, documentType::wordBinary},
      {"a.rtf", true, documentType::rtf},
      {"a.rtfd", true, documentType::rtfd},
      {"a.odt", true, documentType::odt},
      {"a.wordml", true, documentType::wordml},
      {"a.webarchive", true, documentType::webarchive},
      {"a.docx", false, {}},
      {"a.txt", false, {}},
      {"doc", false, {}},
      {"dir.doc/a", false, {}},
  };
  for (const auto& c : cases) {
    auto r = typeFromName(c.path);
    // Comparing r.ok() with the expected flag first guards the value() call below, which needs a
    // successful result. In refused rows the type column is just a filler and is not compared.
    ASSERT_EQ(r.ok(), c.ok) << c.path;
    if (c.ok)
      EXPECT_EQ(r.value(), c.type) << c.path;
    else
      EXPECT_EQ(r.code(), errorCode::refused) << c.path;
  }
}

TEST(ConverterUnits, ContentMustAgreeWithTheName) {
  EXPECT_EQ(checkContent(documentType::rtf, "{\\rtf1\\ansi x}").value(), documentType::rtf);
  // The returned type, not the one from the name, tells how to convert, and here the two differ.
  EXPECT_EQ(checkContent(documentType::wordBinary, "{\\rtf1 x}").value(), documentType::rtf)
      << "a .doc holding RTF is converted as RTF";
  // A familiar beginning is not enough: the odt row has a zip signature but no package behind it,
  // and the webarchive row is a property list with nothing in it. These fail as badInput, whereas
  // an unsupported name gives refused.
  for (auto [type, bytes] : std::vector<std::pair<documentType, std::string>>{
           {documentType::rtf, "plain text"},
           {documentType::odt, "PK\x03\x04 not a package"},
           {documentType::wordml, "<html></html>"},
           {documentType::wordBinary, "neither"},
           {documentType::webarchive, "<?xml version=\"1.0\"?><plist/>"},
       }) {
    auto r = checkContent(type, bytes);
    EXPECT_EQ(r.code(), errorCode::badInput) << bytes;
  }
}

TEST(ConverterUnits, FileFieldsAreTakenOut) {
  const std::string picture =
      "{\\rtf1 a{\\field{\\*\\fldinst INCLUDEPICTURE \"/etc/passwd\"}{\\fldrslt shown}}b}";
  const std::string out = withoutFileFields(picture);
  // The path in the field's instruction must be gone, while the result text that a reader would
  // see must remain. Both are substring checks, so the exact RTF left around them is not fixed by
  // this test.
  EXPECT_EQ(out.find("/etc/passwd"), std::string::npos) << out;
  EXPECT_NE(out.find("shown"), std::string::npos) << out;
  const std::string hyperlink =
      "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://e.example/\"}{\\fldrslt link}}}";
  // Equality with the input means that a field left in place is passed through byte for byte.
  EXPECT_EQ(withoutFileFields(hyperlink), hyperlink) << "fields that read no file stay";
}

TEST(ConverterUnits, WebResourceText) {
  EXPECT_EQ(decodeWebText("caf\xC3\xA9", "").value(), "caf\xC3\xA9");
  // FF can never occur in UTF-8, so it becomes the replacement character U+FFFD, written EF BF BD,
  // and decoding still succeeds.
  EXPECT_EQ(decodeWebText("a\xFF", "UTF-8").value(), "a\xEF\xBF\xBD");
  EXPECT_EQ(decodeWebText("\xD6\xD0", "GB18030").value(), "中");
  // The output is UTF-8 whatever the source encoding, so the single byte E9 grows to the two bytes
  // C3 A9.
  EXPECT_EQ(decodeWebText("caf\xE9", "ISO-8859-1").value(), "caf\xC3\xA9");
  // Unlike a bad byte, an unknown encoding name fails the whole call.
  EXPECT_EQ(decodeWebText("x", "no-such-encoding").code(), errorCode::badInput);
}

}  // namespace

}  // namespace tavlen
