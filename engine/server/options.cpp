/*
 * Turns the argument list into a commandLine in two passes, using one option table that also feeds
 * the usage text. The first pass picks out the path and gathers the options with the values that
 * follow them, so the path may stand before or between them. The second looks up each gathered
 * option and converts its value by kind. The first error ends the work and becomes the one-line
 * message.
 */
#include "server/options.h"

#include <optional>
#include <string_view>

namespace tavlen {

namespace {

enum class optKind { boolean, integer, text };

// An entry only names and describes an option: parseCommandLine decides which field receives the
// value. `defaultText` is display text, so it has to be changed together with the real default in
// `options`.
struct optDef {
  std::string_view name;
  optKind kind;
  std::string_view help;
  std::string_view defaultText;  // shown when neither zero nor empty
};

// In alphabetical order of names, as the usage lists them.
constexpr optDef kOptions[] = {
    {"no-browser", optKind::boolean, "不要自动打开浏览器", ""},
    {"p", optKind::integer, "端口(被占用时自动顺延)", "8642"},
    {"parent", optKind::integer, "父进程 PID:父进程退出时引擎自动退出", ""},
    {"port", optKind::integer, "同 -p", "8642"},
    {"urlfile", optKind::text, "把最终访问 URL 写入该文件(供 App 壳使用)", ""},
};

// Options whose value may be the next argument during re-ordering.
constexpr std::string_view kValued[] = {"-p",       "--port",   "-port",  "--urlfile",
                                        "-urlfile", "--parent", "-parent"};

const optDef* findOption(std::string_view name) {
  for (const auto& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

std::optional<bool> parseBool(std::string_view v) {
  for (auto t : {"1", "t", "T", "TRUE", "true", "True"})
    if (v == t) return true;
  for (auto f : {"0", "f", "F", "FALSE", "false", "False"})
    if (v == f) return false;
  return std::nullopt;
}

enum class intError { none, syntax, range };

// An integer literal: an optional sign, then decimal digits, or 0x/0o/0b or a leading 0 for
// octal; "_" only between digits or after a base prefix; nothing else (no blanks).
int64_t parseInt(std::string_view v, intError& err) {
  // Preset so that each early return below reports a syntax error; only the end of the function
  // changes it.
  err = intError::syntax;
  size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
  unsigned base = 10;
  bool prefixed = false;
  // A lone "0" stays decimal, since a prefix needs a further character. "0x1F" is read in base 16
  // as 31, "010" in base 8 as 8, and "08" fails because 8 is no octal digit.
  if (v.size() > i + 1 && v[i] == '0') {
    char p = static_cast<char>(v[i + 1] | 0x20);
    if (p == 'x')
      base = 16, i += 2, prefixed = true;
    else if (p == 'o')
      base = 8, i += 2, prefixed = true;
    else if (p == 'b')
      base = 2, i += 2, prefixed = true;
    else
      base = 8, i += 1, prefixed = true;
  }
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t n = 0;
  bool anyDigit = false, overflow = false;
  char prev = prefixed ? '0' : '\0';  // "_" may follow a base prefix or a digit
  for (; i < v.size(); ++i) {
    char c = v[i];
    if (c == '_') {
      if (prev == '_' || prev == '\0') return 0;
      prev = c;
      continue;
    }
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    else
      return 0;
    if (d >= base) return 0;
    anyDigit = true;
    prev = c;
    // Tests n * base + d against the limit without computing it, as the product could wrap. For a
    // positive decimal with n = 922337203685477580, a next digit 7 still fits and 8 overflows.
    // Scanning goes on after an overflow, so that a bad character further on still makes it a
    // syntax error.
    if (n > (limit - d) / base)
      overflow = true;
    else
      n = n * base + d;
  }
  if (prev == '_' || !anyDigit) return 0;
  if (overflow) {
    err = intError::range;
    return 0;
  }
  err = intError::none;
  // Negating while unsigned avoids signed overflow for -2^63, whose magnitude does not fit
  // int64_t.
  return neg ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

}  // namespace

std::string usageText() {
  std::string out = "Kivo — 本地文档阅读器\n\n用法: tavlen-engine [选项] <目录或文件>\n\n";
  for (const auto& o : kOptions) {
    out += "  -";
    out += o.name;
    if (o.kind == optKind::integer) out += " int";
    if (o.kind == optKind::text) out += " string";
    out += "\n    \t";
    out += o.help;
    if (!o.defaultText.empty()) {
      out += " (default ";
      out += o.defaultText;
      out += ")";
    }
    out += "\n";
  }
  return out;
}

result<commandLine> parseCommandLine(const std::vector<std::string>& args) {
  commandLine res;
  std::vector<std::string> optionList;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.empty() && a[0] == '-') {
      optionList.push_back(a);
      // A separate value must move along with its option, or it would be taken for the path: `-p
      // 9000 docs` gives the options `-p` and `9000` and the path `docs`. The next argument is
      // taken even when it begins with a dash.
      if (a.find('=') == std::string::npos && i + 1 < args.size()) {
        for (auto v : kValued) {
          if (a == v) {
            optionList.push_back(args[++i]);
            break;
          }
        }
      }
    } else if (!a.empty() && res.opts.path.empty()) {
      res.opts.path = a;
    }
  }

  auto fail = [](std::string msg) {
    return result<commandLine>(status::failure(errorCode::badInput, std::move(msg)));
  };

  for (size_t i = 0; i < optionList.size(); ++i) {
    std::string_view a = optionList[i];
    if (a.size() < 2 || a[0] != '-') break;  // a lone "-" ends parsing
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) break;  // "--" ends parsing
    }
    std::string_view name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return fail("bad flag syntax: " + std::string(a));
    std::optional<std::string_view> value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const optDef* def = findOption(name);
    if (!def) {
      // Help returns at once, so the order counts: `-h -p x` shows the usage, while `-p x -h`
      // fails on the value first.
      if (name == "h" || name == "help") {
        res.help = true;
        return res;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    if (def->kind == optKind::boolean) {
      bool v = true;
      if (value) {
        auto b = parseBool(*value);
        if (!b)
          return fail("invalid boolean value \"" + std::string(*value) + "\" for -" +
                      std::string(name) + ": parse error");
        v = *b;
      }
      res.opts.noBrowser = v;
      continue;
    }
    if (!value) {
      if (i + 1 >= optionList.size()) return fail("flag needs an argument: -" + std::string(name));
      value = optionList[++i];
    }
    if (def->kind == optKind::text) {
      res.opts.urlFile = std::string(*value);
      continue;
    }
    intError bad = intError::none;
    int64_t n = parseInt(*value, bad);
    if (bad != intError::none)
      return fail("invalid value \"" + std::string(*value) + "\" for flag -" + std::string(name) +
                  (bad == intError::range ? ": value out of range" : ": parse error"));
    // `p` and `port` share one field, so the last one given wins; a further integer option needs a
    // branch of its own here.
    if (name == "parent")
      res.opts.parent = n;
    else
      res.opts.port = n;
  }
  return res;
}

}  // namespace tavlen
