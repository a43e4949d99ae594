/*
 * Replaces each attachment group in RTF text with a picture group holding the named file's bytes
 * as hex digits. inlineAttachments finds the groups and copies the text between them,
 * readAttachment loads the file from the bundle folder, and pictureGroup encodes it. A file that
 * cannot be read, or is neither PNG nor JPEG, makes its group vanish from the output.
 */
#include "converter/rtfd.h"

#include <optional>
#include <string_view>

#include "base/file_io.h"

namespace tavlen {

namespace {

constexpr std::string_view kAttachmentWord = "\\NeXTGraphic";

// Index just past the group that opens at `open` (a "{"), or npos when it never closes.
size_t groupEnd(const std::string& rtf, size_t open) {
  // `open` must be at a "{", so that depth is 1 before any "}" counts. For "{a{b}\}c}" and open 0
  // the result is 9; the escaped brace is passed over.
  int depth = 0;
  for (size_t i = open; i < rtf.size(); ++i) {
    char c = rtf[i];
    if (c == '\\') {
      ++i;  // an escaped brace or backslash, or the first letter of a control word
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string::npos;
}

// Reads the digits directly after the first `word`: "\width2400" gives 2400, while a minus sign or
// no digit gives nothing. Stopping at nine digits keeps the value within a 32-bit long.
std::optional<long> numberAfter(std::string_view group, std::string_view word) {
  size_t at = group.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + word.size();
  long v = 0;
  size_t digits = 0;
  while (i < group.size() && group[i] >= '0' && group[i] <= '9' && digits < 9) {
    v = v * 10 + (group[i++] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return v;
}

std::optional<std::string> readAttachment(const std::string& bundleDir, const std::string& name) {
  // The name comes from the document and must be a plain entry of the bundle folder, so separators
  // and the dot folders are refused.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::nullopt;
  auto data =
      readWholeFile(bundleDir + "/" + name, {.limit = kMaxAttachmentBytes, .followLinks = false});
  if (!data.ok()) return std::nullopt;
  return std::move(data.value());
}

// The RTF picture group for PNG or JPEG data; empty for any other kind of file.
std::string pictureGroup(const std::string& data, std::optional<long> width,
                         std::optional<long> height) {
  std::string_view blip;
  // The leading bytes decide the type, not the file's extension; rfind at position 0 is a
  // starts-with test.
  if (data.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
    blip = "\\pngblip";
  } else if (data.rfind("\xFF\xD8\xFF", 0) == 0) {
    blip = "\\jpegblip";
  } else {
    return {};
  }
  static const char* hex = "0123456789abcdef";
  std::string out = "{\\pict";
  out += blip;
  if (width) out += "\\picwgoal" + std::to_string(*width);
  if (height) out += "\\pichgoal" + std::to_string(*height);
  // Ends the last control word; otherwise the first hex digits would be read as part of its name
  // or number.
  out += '\n';
  for (size_t i = 0; i < data.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    out += hex[c >> 4];
    out += hex[c & 15];
    // Breaks the line after every 64 bytes, that is 128 digits.
    if (i % 64 == 63) out += '\n';
  }
  out += '}';
  return out;
}

}  // namespace

std::string inlineAttachments(const std::string& rtf, const std::string& bundleDir) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t word = rtf.find(kAttachmentWord, pos);
    if (word == std::string::npos) break;
    // The attachment is "{{\NeXTGraphic NAME \width.. \height..}<mark>}": replace the outer
    // group when there is one, else the inner.
    size_t inner = rtf.rfind('{', word);
    // No brace after `pos` means the word is not inside a group still to be copied, so it is kept
    // as text and the search moves past it.
    if (inner == std::string::npos || inner < pos) {
      out.append(rtf, pos, word + kAttachmentWord.size() - pos);
      pos = word + kAttachmentWord.size();
      continue;
    }
    size_t open = (inner > pos && rtf[inner - 1] == '{') ? inner - 1 : inner;
    size_t end = groupEnd(rtf, open);
    size_t innerEnd = groupEnd(rtf, inner);
    // An unclosed group ends the search, and the rest is copied unchanged below.
    if (end == std::string::npos || innerEnd == std::string::npos) break;
    std::string_view group(rtf.data() + inner, innerEnd - inner);
    size_t nameStart = word + kAttachmentWord.size();
    while (nameStart < rtf.size() && rtf[nameStart] == ' ') ++nameStart;
    size_t nameEnd = nameStart;
    // A blank ends the name only before a backslash, so "my photo.png \width100" gives "my
    // photo.png".
    while (nameEnd < innerEnd && rtf[nameEnd] != '}' &&
           !(rtf[nameEnd] == ' ' && nameEnd + 1 < rtf.size() && rtf[nameEnd + 1] == '\\'))
      ++nameEnd;
    std::string name = rtf.substr(nameStart, nameEnd - nameStart);
    out.append(rtf, pos, open - pos);
    if (auto data = readAttachment(bundleDir, name))
      out += pictureGroup(*data, numberAfter(group, "\\width"), numberAfter(group, "\\height"));
    // Skips the whole outer group, including the mark character after the inner one.
    pos = end;
  }
  out.append(rtf, pos, std::string::npos);
  return out;
}

}  // namespace tavlen
