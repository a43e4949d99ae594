#include "edit/json_reading.h"

#include <cstddef>
#include <exception>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/ascii.h"

namespace tavlen {

namespace {

// An iterator over the text that records how far the parser has read, so that the builder
// can look at the characters of an integer token (the parser hands "-0" over as integer 0).
struct trackedIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char** reached = nullptr;

  reference operator*() const { return *at; }
  trackedIterator& operator++() {
    *reached = ++at;
    return *this;
  }
  trackedIterator operator++(int) {
    trackedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const trackedIterator& o) const { return at == o.at; }
  bool operator!=(const trackedIterator& o) const { return at != o.at; }
};

// Builds a jsonValue from the parser's events.
class builder {
 public:
  using json = nlohmann::json;

  builder(std::string_view text, const char* const* reached) : text_(text), reached_(reached) {}

  bool null() { return put(jsonValue{}); }
  bool boolean(bool b) {
    jsonValue v;
    v.type = jsonValue::kind::boolean;
    v.flag = b;
    return put(std::move(v));
  }
  bool number_integer(json::number_integer_t n) {
    return putNumber(n == 0 && negativeZero() ? -0.0 : static_cast<double>(n));
  }
  bool number_unsigned(json::number_unsigned_t n) { return putNumber(static_cast<double>(n)); }
  bool number_float(json::number_float_t n, const json::string_t&) { return putNumber(n); }
  bool string(json::string_t& s) {
    jsonValue v;
    v.type = jsonValue::kind::string;
    v.text = std::move(s);
    return put(std::move(v));
  }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(jsonValue::kind::object); }
  bool key(json::string_t& k) {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(jsonValue::kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  jsonValue take() { return std::move(root_); }

 private:
  bool putNumber(double n) {
    jsonValue v;
    v.type = jsonValue::kind::number;
    v.number = n;
    return put(std::move(v));
  }

  // The integer token just read was "-0". The parser has read the token and at most one
  // character after it, which cannot be a digit.
  bool negativeZero() const {
    size_t end = static_cast<size_t>(*reached_ - text_.data());
    if (end > 0 && text_[end - 1] != '0') --end;
    return end >= 2 && text_[end - 2] == '-' && text_[end - 1] == '0';
  }

  bool open(jsonValue::kind k) {
    if (open_.size() >= static_cast<size_t>(kJSONMaxDepth)) return false;
    open_.emplace_back().type = k;
    keys_.emplace_back();
    return true;
  }

  bool close() {
    jsonValue v = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return put(std::move(v));
  }

  bool put(jsonValue v) {
    if (++count_ > kJSONMaxValues) return false;
    if (open_.empty()) {
      root_ = std::move(v);
      return true;
    }
    jsonValue& parent = open_.back();
    if (parent.type == jsonValue::kind::array)
      parent.items.push_back(std::move(v));
    else
      parent.members.push_back({std::move(keys_.back()), std::move(v)});
    return true;
  }

  std::string_view text_;
  const char* const* reached_;
  std::vector<jsonValue> open_;    // containers being filled, outermost first
  std::vector<std::string> keys_;  // the pending member name of each open container
  jsonValue root_;
  size_t count_ = 0;
};

// The value of the four hex digits at text[at], or -1.
int hexQuad(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int v = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// A page's text may hold a lone surrogate (half of a pair cut apart), which JSON.stringify
// writes as an escape such as \ud83d. The parser refuses those; each becomes U+FFFD instead,
// as invalid text does everywhere else, so that such a text can still be saved. `copy`
// receives the repaired text when anything had to change.
std::string_view withLoneSurrogatesReplaced(std::string_view text, std::string& copy) {
  std::string_view t = text;
  for (size_t i = t.find('\\'); i != std::string_view::npos && i + 1 < t.size();
       i = t.find('\\', i)) {
    if (t[i + 1] != 'u') {
      i += 2;
      continue;
    }
    const int cp = hexQuad(t, i + 2);
    const bool high = cp >= 0xD800 && cp <= 0xDBFF, low = cp >= 0xDC00 && cp <= 0xDFFF;
    if (high && t.substr(i + 6, 2) == "\\u") {
      const int next = hexQuad(t, i + 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 12;
        continue;
      }
    }
    if (high || low) {
      if (copy.empty()) {
        copy.assign(text);
        t = copy;
      }
      copy.replace(i + 2, 4, "fffd");
    }
    i += 2;
  }
  return t;
}

}  // namespace

result<jsonValue> parseJSON(std::string_view original) {
  std::string repaired;
  const std::string_view text = withLoneSurrogatesReplaced(original, repaired);
  const char* reached = text.data();
  builder b(text, &reached);
  trackedIterator first{text.data(), &reached}, last{text.data() + text.size(), &reached};
  try {
    if (!nlohmann::json::sax_parse(first, last, &b))
      return status::failure(errorCode::badInput, "invalid JSON");
  } catch (const std::exception& e) {
    return status::failure(errorCode::badInput, std::string("invalid JSON: ") + e.what());
  }
  return b.take();
}

jsonValue* jsonFields::find(std::string_view name, jsonValue::kind want) {
  jsonValue* found = nullptr;
  for (auto& m : object_.members) {
    if (!asciiEqualNoCase(m.name, name)) continue;
    // Two copies could differ in type or value, and which one counts would then decide what
    // the route does: a member given twice is malformed.
    if (found) {
      ok_ = false;
      return nullptr;
    }
    found = &m.value;
  }
  if (!found || found->type == jsonValue::kind::null) return nullptr;
  if (found->type != want) {
    ok_ = false;
    return nullptr;
  }
  return found;
}

std::optional<std::string> jsonFields::text(std::string_view name) {
  jsonValue* v = find(name, jsonValue::kind::string);
  if (!v) return std::nullopt;
  return std::move(v->text);
}

std::optional<double> jsonFields::number(std::string_view name) {
  jsonValue* v = find(name, jsonValue::kind::number);
  if (!v) return std::nullopt;
  return v->number;
}

bool jsonFields::flag(std::string_view name) {
  jsonValue* v = find(name, jsonValue::kind::boolean);
  return v && v->flag;
}

}  // namespace tavlen
