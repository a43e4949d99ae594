// A small HTML tokeniser for the web archive path: start and end tags with their attributes,
// text, comments and declarations, each with its raw source, plus raw-text skipping for
// script and style contents and character reference decoding. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct htmlAttr {
  std::string name;   // lower case
  std::string value;  // character references decoded
  bool hasValue = false;
};

struct htmlToken {
  enum class kind { text, startTag, endTag, comment, declaration };
  kind type = kind::text;
  std::string_view raw;
  std::string name;  // lower-case tag name
  std::vector<htmlAttr> attrs;
  bool selfClosing = false;

  // The value of an attribute, or nullptr.
  const htmlAttr* attr(std::string_view attrName) const;
};

class htmlTokenizer {
 public:
  explicit htmlTokenizer(std::string_view html) : s_(html) {}
  bool next(htmlToken& tok);
  // After a start tag of a raw-text element: its content up to the matching end tag, which
  // is consumed too (the rest of the input when it never ends).
  std::string_view rawText(std::string_view tagName);

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// Decodes character references (named ones that matter for text and URLs, and numeric ones).
std::string decodeEntities(std::string_view s);
// Escapes text for an attribute value in double quotes or for element content.
std::string escapeHTML(std::string_view s);
// Case-insensitive search from `from`; npos when absent.
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from = 0);

}  // namespace tavlen
