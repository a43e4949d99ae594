// Web archives for tests: a binary property list made from XML through plistutil, with the
// main resource and the subresources the converter reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace tavlen {

namespace harness {

// Writes an XML property list and turns it into the binary form through plistutil.
inline std::string writeWebArchive(const tempDir& dir, const std::string& name,
                                   const std::string& xmlPlist) {
  // The XML sits beside the archive under "plist-" plus the name and is removed after the
  // conversion, so a test that lists the folder finds the archive alone.
  std::string xml = dir.write("plist-" + name + ".xml", xmlPlist);
  std::string out = dir.at(name);
  auto r = runProgram({"/usr/bin/plistutil", "-i", xml, "-o", out, "-f", "bin"}, "",
                      std::chrono::seconds(10));
  // A failed conversion is recorded but doesn't stop the test, since ASSERT can't be used in a
  // function that returns a value; the path is returned either way.
  EXPECT_EQ(r.status, 0) << r.err;
  std::filesystem::remove(xml);
  return out;
}

// Each group of three bytes becomes 24 bits, read as four 6-bit indexes, with "=" for missing
// bytes. "Hi" gives 0x486900, indexes 18, 6 and 36, so "SGk=".
inline std::string base64(const std::string& s) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < s.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    // Without the cast, a byte above 0x7F could be sign-extended and overwrite the bits of the
    // byte before it.
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
    out += tbl[(v >> 18) & 63];
    out += tbl[(v >> 12) & 63];
    out += i + 1 < s.size() ? tbl[(v >> 6) & 63] : '=';
    out += i + 2 < s.size() ? tbl[v & 63] : '=';
  }
  return out;
}

// Only `data` is encoded; the other arguments enter the XML unchanged, so they must already be
// escaped.
inline std::string resourceDict(const std::string& url, const std::string& mime,
                                const std::string& data, const std::string& encoding = "") {
  std::string d = "<dict><key>WebResourceURL</key><string>" + url +
                  "</string><key>WebResourceMIMEType</key><string>" + mime +
                  "</string><key>WebResourceData</key><data>" + base64(data) + "</data>";
  if (!encoding.empty())
    d += "<key>WebResourceTextEncodingName</key><string>" + encoding + "</string>";
  return d + "</dict>";
}

inline std::string archivePlist(const std::string& mainDict, const std::vector<std::string>& subs) {
  std::string p =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>WebMainResource</key>" +
      mainDict;
  // Without subresources the key is left out altogether, not written with an empty array.
  if (!subs.empty()) {
    p += "<key>WebSubresources</key><array>";
    for (const std::string& s : subs) p += s;
    p += "</array>";
  }
  return p + "</dict></plist>\n";
}

}  // namespace harness

}  // namespace tavlen
