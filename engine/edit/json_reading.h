// Reading JSON request bodies and the preferences file into the engine's own small value
// type, and typed access to an object's members the way every route reads them: names match
// without regard to ASCII case, a member given twice is refused, unknown members are ignored.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavlen {

struct jsonMember;

struct jsonValue {
  enum class kind { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool flag = false;
  double number = 0;  // every JSON number, as a double (the sign of zero kept)
  std::string text;
  std::vector<jsonValue> items;     // an array's items
  std::vector<jsonMember> members;  // an object's members, in document order
};

struct jsonMember {
  std::string name;
  jsonValue value;
};

// Deeper nesting than this is refused, which bounds the recursion of everything that walks a
// value.
inline constexpr int kJSONMaxDepth = 500;
// A text holding more values than this (members, items and scalars together) is refused: each
// value costs about a hundred bytes, so a 64 MiB body of small numbers would otherwise take
// gigabytes. Every body the page sends, and the largest preferences body, stay well below.
inline constexpr size_t kJSONMaxValues = size_t{1} << 18;

// One complete JSON text `original` (strict: valid UTF-8, nothing after the value), within the
// limits above.
result<jsonValue> parseJSON(std::string_view original);

// Typed members of a request object. A member of the wrong type marks the reader as failed;
// null counts as absent.
class jsonFields {
 public:
  explicit jsonFields(jsonValue& object) : object_(object) {}

  // Moves the text out of the object (texts may be large), so ask once per name.
  std::optional<std::string> text(std::string_view name);
  std::optional<double> number(std::string_view name);
  bool flag(std::string_view name);  // false when absent

  bool ok() const { return ok_; }

 private:
  jsonValue* find(std::string_view name, jsonValue::kind want);

  jsonValue& object_;
  bool ok_ = true;
};

}  // namespace tavlen
