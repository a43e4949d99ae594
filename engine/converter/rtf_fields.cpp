#include "converter/rtf_fields.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace tavlen {

namespace {

constexpr std::array<std::string_view, 6> kFileFields = {
    "INCLUDEPICTURE", "INCLUDETEXT", "IMPORT", "LINK", "DDE", "DDEAUTO"};
// Enough of an instruction's text to hold its first word.
constexpr size_t kInstructionHead = 32;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The field type an instruction starts with, upper-cased.
std::string firstWord(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && !isLetter(text[i])) ++i;
  std::string word;
  while (i < text.size() && isLetter(text[i]))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
  return word;
}

bool namesAFile(const std::string& instruction) {
  const std::string word = firstWord(instruction);
  for (std::string_view f : kFileFields)
    if (word == f) return true;
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The instruction being read: the group it opened in, where its text starts in the output, and
// the first characters of that text.
struct instruction {
  long depth = -1;  // -1 when outside an instruction
  size_t start = 0;
  bool ownGroup = false;  // the group holds the instruction alone ("{\*\fldinst ...}")
  std::string text;
  long fallbacks = 0;  // characters still to skip after a Unicode character: its stand-ins
  void add(char c) {
    if (fallbacks > 0) {
      --fallbacks;
    } else if (text.size() < kInstructionHead) {
      text += c;
    }
  }
};

// Where the group that holds an instruction starting at the end of `out` opens, when nothing
// but "\*" and blanks stand between.
size_t groupOpening(const std::string& out) {
  size_t i = out.size();
  while (i > 0) {
    const char c = out[i - 1];
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      --i;
    } else if (c == '*' && i >= 2 && out[i - 2] == '\\') {
      i -= 2;
    } else {
      break;
    }
  }
  return i > 0 && out[i - 1] == '{' ? i - 1 : std::string::npos;
}

}  // namespace

std::string withoutFileFields(std::string_view rtf) {
  std::string out;
  out.reserve(rtf.size());
  long depth = 0;
  long fallbackCount = 1;  // stand-ins after each Unicode character ("\ucN")
  instruction inst;
  size_t i = 0;
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (c == '{' || c == '}') inst.fallbacks = 0;  // a group boundary ends the stand-ins
    if (c == '{') {
      ++depth;
      out += c;
      ++i;
      continue;
    }
    if (c == '}') {
      if (depth == inst.depth) {
        if (namesAFile(inst.text)) {
          out.resize(inst.start);
          if (!inst.ownGroup) out += '}';
        } else {
          out += c;
        }
        inst = instruction{};
      } else {
        out += c;
      }
      --depth;
      ++i;
      continue;
    }
    if (c != '\\') {
      if (inst.depth >= 0 && c != '\r' && c != '\n') inst.add(c);
      out += c;
      ++i;
      continue;
    }
    // A control word, a control symbol, or an escaped character.
    size_t end = i + 1;
    if (end < rtf.size() && isLetter(rtf[end])) {
      while (end < rtf.size() && isLetter(rtf[end])) ++end;
      const std::string_view word = rtf.substr(i + 1, end - i - 1);
      const size_t numberAt = end;
      if (end < rtf.size() && rtf[end] == '-') ++end;
      while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) ++end;
      const std::string number(rtf.substr(numberAt, end - numberAt));
      if (end < rtf.size() && rtf[end] == ' ') ++end;
      if (word == "fldinst" && inst.depth < 0) {
        const size_t open = groupOpening(out);
        inst.depth = depth;
        inst.ownGroup = open != std::string::npos;
        inst.start = inst.ownGroup ? open : out.size();
      } else if (word == "uc" && !number.empty()) {
        fallbackCount = std::strtol(number.c_str(), nullptr, 10);
      } else if (word == "u" && inst.depth >= 0 && !number.empty()) {
        long code = std::strtol(number.c_str(), nullptr, 10);
        if (code < 0) code += 65536;
        inst.add(code > 0 && code < 128 ? static_cast<char>(code) : '?');
        inst.fallbacks = fallbackCount;
      } else if (word == "bin" && !number.empty()) {
        // Binary data follows, which may hold any byte, braces included.
        const long n = std::strtol(number.c_str(), nullptr, 10);
        if (n > 0) end += std::min(static_cast<size_t>(n), rtf.size() - end);
      } else if (inst.fallbacks > 0) {
        --inst.fallbacks;  // a control word counts as one stand-in
      }
    } else if (end < rtf.size() && rtf[end] == '\'') {
      end = std::min(end + 3, rtf.size());
      if (inst.depth >= 0 && end - i == 4) {
        const int hi = hexValue(rtf[i + 2]), lo = hexValue(rtf[i + 3]);
        if (hi >= 0 && lo >= 0) inst.add(static_cast<char>(hi * 16 + lo));
      }
    } else if (end < rtf.size()) {
      if (inst.depth >= 0 && (rtf[end] == '\\' || rtf[end] == '{' || rtf[end] == '}'))
        inst.add(rtf[end]);
      ++end;
    }
    out.append(rtf.substr(i, end - i));
    i = end;
  }
  // A reader takes an instruction left open at the end of the text as it stands.
  if (inst.depth >= 0 && namesAFile(inst.text)) out.resize(inst.start);
  return out;
}

}  // namespace tavlen
