/*
 * Turns parsed JSON into a flat map of texts and that map back into file content. Loading parses
 * the file and renders each member's value; encoding writes every value as a JSON string, so text
 * that has been through once comes back unchanged on the next load.
 */
#include "edit/prefs.h"

#include <charconv>
#include <cstdlib>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/paths.h"
#include "base/server_state.h"
#include "edit/json_reading.h"

namespace tavlen {

namespace {

// A preferences file larger than this is not one the engine wrote; it is treated as empty.
constexpr uint64_t kPrefsFileLimit = 16 << 20;

// Shortest digits that read back as `v`; exponent form ("1e+06", "1e-05") when the decimal
// exponent is below -4 or at least 6.
std::string renderNumber(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that round-trip, at most 24 characters
  // here. It writes no terminating NUL, hence the string built up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
  if (exponent < -4 || exponent >= 6) return sci;
  // Only exponents -4 to 5 get here, so the fixed form stays short enough for buf. 123456 has
  // exponent 5 and stays "123456", while 1000000 has 6 and has already returned as "1e+06".
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Appends to one shared string while recursing; for parsed values kJSONMaxDepth bounds the depth.
// Nested strings are not quoted, so the text cannot be parsed back: ["a b"] and ["a","b"] both
// give "[a b]".
void render(const jsonValue& v, std::string& out) {
  switch (v.type) {
    case jsonValue::kind::null:
      out += "<nil>";
      return;
    case jsonValue::kind::boolean:
      out += v.flag ? "true" : "false";
      return;
    case jsonValue::kind::number:
      out += renderNumber(v.number);
      return;
    case jsonValue::kind::string:
      out += v.text;
      return;
    case jsonValue::kind::array:
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ' ';
        render(v.items[i], out);
      }
      out += ']';
      return;
    case jsonValue::kind::object: {
      // A name given twice counts once, with its later value.
      std::map<std::string_view, const jsonValue*> sorted;
      // Keys and pointers borrow from v, which outlives the map. {"b":1,"a":[true,null]} renders
      // as "map[a:[true <nil>] b:1]".
      for (const auto& m : v.members) sorted[m.name] = &m.value;
      out += "map[";
      bool first = true;
      for (const auto& [name, value] : sorted) {
        if (!first) out += ' ';
        first = false;
        out += name;
        out += ':';
        render(*value, out);
      }
      out += ']';
      return;
    }
  }
}

}  // namespace

std::string prefsPath(const server& s) {
  return s.supportDir.empty() ? std::string() : joinPath(s.supportDir, "prefs.json");
}

std::string renderPrefValue(const jsonValue& v) {
  std::string out;
  render(v, out);
  return out;
}

std::string encodePrefsFile(const prefSet& prefs) {
  if (prefs.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : prefs) {
    // The separator goes before each member, so no comma follows the last.
    out += first ? "\n " : ",\n ";
    first = false;
    appendJSONString(out, name);
    out += ": ";
    appendJSONString(out, value);
  }
  out += "\n}";
  return out;
}

std::map<std::string, std::string> loadPrefs(const server& s) {
  result<std::string> bytes = readWholeFile(prefsPath(s), {.limit = kPrefsFileLimit});
  if (!bytes.ok()) return {};
  result<jsonValue> parsed = parseJSON(bytes.value());
  if (!parsed.ok() || parsed->type != jsonValue::kind::object) return {};
  prefSet prefs;
  // Members come in document order, so a repeated name keeps its last value.
  for (const auto& m : parsed->members) prefs[m.name] = renderPrefValue(m.value);
  return prefs;
}

}  // namespace tavlen
