// Text decoding and encoding on arbitrary bytes: the decoders give valid UTF-8, valid UTF-8
// passes unchanged, whatever the GB18030 encoder encodes decodes back to the same text, and a
// piece read from a file is the file's bytes at that place, cut no further than asked. The
// first four input bytes choose the piece's offset and length; all bytes are the text.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "base/gb18030.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "store/text_decoding.h"

namespace {

using tavlen::textEncoding;

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr textEncoding kEncodings[] = {textEncoding::utf8, textEncoding::utf8WithMark,
                                       textEncoding::gb18030};

// The Private Use code points that the standard's encoder writes as the two bytes they had
// before GB18030-2022, which its decoder now reads as other characters: they alone do not
// come back from a round trip.
bool asymmetric(char32_t cp) {
  constexpr char32_t kOthers[] = {0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE832, 0xE843, 0xE854, 0xE864};
  return (cp >= 0xE78D && cp <= 0xE796) ||
         std::find(std::begin(kOthers), std::end(kOthers), cp) != std::end(kOthers);
}

// Text the GB18030 encoder encodes decodes back to itself, character by character.
void checkRoundTrip(std::string_view utf8) {
  const tavlen::gbEncoded enc = tavlen::gb18030Encode(utf8);
  if (enc.hadError) {
    fuzz::check(enc.bytes.empty(), "a failed GB18030 encoding kept bytes");
    return;
  }
  const tavlen::gbDecoded dec = tavlen::gb18030Decode(enc.bytes);
  fuzz::check(!dec.hadError, "GB18030 cannot decode what it encoded");
  size_t i = 0, j = 0;
  while (i < utf8.size() && j < dec.text.size()) {
    size_t a = 0, b = 0;
    const char32_t want = tavlen::decodeRune(utf8, i, &a);
    const char32_t got = tavlen::decodeRune(dec.text, j, &b);
    fuzz::check(want == got || asymmetric(want), "GB18030 does not decode what it encoded");
    i += a;
    j += b;
  }
  fuzz::check(i == utf8.size() && j == dec.text.size(), "GB18030 lost or added characters");
  fuzz::check(tavlen::encodeText(utf8, textEncoding::gb18030) == enc.bytes,
              "encodeText differs from the GB18030 encoder");
}

void checkDecoders(std::string_view bytes) {
  // Bytes after a byte-order mark are taken as they are, valid or not, so that a save writes
  // them back unchanged; every other text is valid UTF-8.
  const tavlen::decodedText d = tavlen::decodeText(bytes);
  if (d.encoding == textEncoding::utf8WithMark)
    fuzz::check(bytes.starts_with(kMark) && d.text == bytes.substr(3), "a marked text changed");
  else
    fuzz::check(tavlen::isValidUTF8(d.text), "decodeText gave invalid UTF-8");
  if (d.encoding != textEncoding::utf8WithMark && tavlen::isValidUTF8(bytes))
    fuzz::check(d.encoding == textEncoding::utf8 && d.text == bytes, "valid UTF-8 changed");
  if (d.encoding == textEncoding::gb18030) {
    fuzz::check(tavlen::decodeAs(bytes, textEncoding::gb18030) == d.text,
                "decodeAs differs from decodeText on GB18030");
    checkRoundTrip(d.text);
  }
  for (textEncoding e : kEncodings) {
    const std::string text = tavlen::decodeAs(bytes, e);
    fuzz::check(tavlen::isValidUTF8(text), "decodeAs gave invalid UTF-8");
    const std::string out = tavlen::encodeText(text, e);
    if (e == textEncoding::utf8) fuzz::check(out == text, "UTF-8 encoding changed the text");
    if (e == textEncoding::utf8WithMark)
      fuzz::check(out == std::string(kMark) + text, "the mark was not put in front");
  }

  const tavlen::gbDecoded replaced = tavlen::gb18030Decode(bytes, tavlen::gbOnError::replace);
  const tavlen::gbDecoded dropped = tavlen::gb18030Decode(bytes, tavlen::gbOnError::drop);
  fuzz::check(tavlen::isValidUTF8(replaced.text) && tavlen::isValidUTF8(dropped.text),
              "the GB18030 decoder gave invalid UTF-8");
  fuzz::check(replaced.hadError == dropped.hadError, "the two error modes disagree on errors");
  if (!replaced.hadError) fuzz::check(replaced.text == dropped.text, "error modes differ");

  const std::string repaired = tavlen::replaceInvalidUTF8(bytes);
  const std::string removed = tavlen::removeInvalidUTF8(bytes);
  fuzz::check(tavlen::isValidUTF8(repaired) && tavlen::isValidUTF8(removed),
              "UTF-8 repair left invalid UTF-8");
  checkRoundTrip(repaired);
  const size_t keep = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 64;
  const std::string_view cut = tavlen::truncRunes(repaired, keep);
  fuzz::check(tavlen::isValidUTF8(cut) && tavlen::runeCount(cut) <= keep &&
                  std::string_view(repaired).starts_with(cut),
              "truncRunes cut badly");
}

// The same bytes as a file, read as the chunk route reads it.
void checkChunk(std::string_view bytes) {
  if (bytes.size() < 4) return;
  static const int fd = ::memfd_create("text-fuzz", MFD_CLOEXEC);
  fuzz::check(fd >= 0, "no memfd");
  fuzz::check(::ftruncate(fd, 0) == 0, "cannot empty the memfd");
  fuzz::check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
              "cannot fill the memfd");
  const auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const int64_t size = static_cast<int64_t>(bytes.size());
  const int64_t off = (u(0) | (u(1) << 8)) % (size + 1);
  const int64_t n = u(2) | ((u(3) & 0x7F) << 8);
  const bool paragraphs = u(3) & 0x80;
  const tavlen::chunk c = tavlen::readChunk(fd, size, off, n, paragraphs);
  fuzz::check(c.covered >= 0 && c.covered <= n && off + c.covered <= size, "a chunk overran");
  const std::string_view file = bytes.substr(static_cast<size_t>(off));
  const bool marked = off == 0 && file.substr(0, static_cast<size_t>(c.covered)).starts_with(kMark);
  fuzz::check((marked ? std::string(kMark) + c.bytes : c.bytes) ==
                  file.substr(0, static_cast<size_t>(c.covered)),
              "a chunk is not the file's bytes");
  if (off + c.covered < size && c.covered > 0)
    fuzz::check(file[static_cast<size_t>(c.covered) - 1] == '\n' ||
                    (c.covered == n &&
                     file.substr(0, static_cast<size_t>(n)).find('\n') == std::string_view::npos),
                "a chunk short of the end is not cut at a line end");
  (void)tavlen::probeEncoding(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkDecoders(bytes);
  checkChunk(bytes);
  return 0;
}
