// Compact JSON output with the engine's conventions: no line end, "<", ">" and "&" as
// \u003c \u003e \u0026, U+2028/U+2029 escaped, invalid UTF-8 written as U+FFFD, numbers in
// their shortest round-trip digits. Callers write record members in declared order and map
// members in ascending key order themselves. One writer per answer; not shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class jsonWriter {
 public:
  jsonWriter& beginObject();
  jsonWriter& endObject();
  jsonWriter& beginArray();
  jsonWriter& endArray();
  jsonWriter& key(std::string_view name);
  jsonWriter& str(std::string_view text);
  jsonWriter& num(double value);  // NaN and infinities mark the writer as failed
  jsonWriter& integer(int64_t value);
  jsonWriter& boolean(bool value);
  jsonWriter& null();
  // A list of texts, written as [] when empty.
  jsonWriter& strings(const std::vector<std::string>& items);

  // Shorthands for one object member.
  jsonWriter& member(std::string_view name, std::string_view text) { return key(name).str(text); }
  jsonWriter& member(std::string_view name, const char* text) { return key(name).str(text); }
  jsonWriter& member(std::string_view name, bool v) { return key(name).boolean(v); }
  jsonWriter& member(std::string_view name, double v) { return key(name).num(v); }
  jsonWriter& member(std::string_view name, int64_t v) { return key(name).integer(v); }
  jsonWriter& member(std::string_view name, int v) { return key(name).integer(v); }

  bool failed() const { return failed_; }
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();

  std::string out_;
  std::vector<bool> hasItem_;  // one per open container: whether it holds an item already
  bool afterKey_ = false;
  bool failed_ = false;
};

// Appends `text` as a quoted JSON string with the conventions above.
void appendJSONString(std::string& out, std::string_view text);

// The shortest decimal digits that read back as `value`, in fixed notation for magnitudes in
// [1e-6, 1e21) and exponent notation ("1e+21", "1e-7") outside, as JSON readers expect.
std::string formatJSONNumber(double value);

}  // namespace tavlen
