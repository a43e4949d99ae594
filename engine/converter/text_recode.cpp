#include "converter/text_recode.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/ascii.h"
#include "base/gb18030.h"
#include "base/utf8.h"

namespace tavlen {

namespace {

std::string normalised(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != ' ' && c != '\t') n += asciiLower(c);
  return n;
}

constexpr const char* kGB18030 = "GB18030";

// The iconv name for a web encoding label; "" for UTF-8. Labels the web treats as another
// encoding than their name says (GBK and GB2312 are read as GB18030, Latin-1 as
// windows-1252) are mapped accordingly; GB18030 itself is decoded by the engine's codec.
std::string iconvName(const std::string& label) {
  static const char* utf8[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"};
  static const char* gb[] = {"gb18030",     "gbk",    "gb2312",   "x-gbk",   "cp936",    "ms936",
                             "windows-936", "euc-cn", "csgb2312", "chinese", "iso-ir-58"};
  static const char* latin[] = {"iso-8859-1", "latin1", "l1",           "us-ascii", "ascii",
                                "iso8859-1",  "cp1252", "windows-1252", "x-cp1252"};
  auto in = [&](auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* l) { return label == l; });
  };
  if (label.empty() || in(utf8)) return {};
  if (in(gb)) return kGB18030;
  if (in(latin)) return "WINDOWS-1252";
  return label;
}

}  // namespace

result<std::string> decodeWebText(std::string_view bytes, std::string_view encodingName) {
  std::string label = normalised(encodingName);
  if (!std::all_of(label.begin(), label.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == ':';
      }))
    return status::failure(errorCode::badInput, "unknown text encoding");
  std::string from = iconvName(label);
  if (from.empty()) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return replaceInvalidUTF8(bytes);
  }
  if (from == kGB18030) return gb18030Decode(bytes).text;
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  // iconv_open reports failure as the all-ones handle.
  if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr)
    return status::failure(errorCode::badInput,
                           "unknown text encoding " + std::string(encodingName));
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 16);
  char buf[16384];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An undecodable or truncated sequence: one replacement character, then go on.
      appendUTF8(out, 0xFFFD);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return replaceInvalidUTF8(out);
}

}  // namespace tavlen
