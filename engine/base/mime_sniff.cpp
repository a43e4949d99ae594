/*
 * Guesses a MIME type from the leading bytes of a resource. Pattern tables are tried in a fixed
 * order, with hand-written checks for MP4, WebM and MP3 between media and archives, and the first
 * hit wins. When nothing matches, a single binary control byte decides between
 * application/octet-stream and text/plain. Everything works on views of the caller's bytes and
 * keeps no state.
 */
#include "base/mime_sniff.h"

#include <cstdint>
#include <optional>

namespace tavlen {

namespace {

using bytes = std::string_view;

// A byte pattern with its mask as texts of equal length, the type it stands for, and whether
// leading whitespace bytes are skipped. `tagEnd` asks for one tag-terminating byte (space or
// ">") right after the pattern.
struct patternRow {
  bytes pattern;
  // Applied to the input only, so a pattern must hold the already masked value: upper-case letters
  // under \xDF, zero under \x00.
  bytes mask;
  bool skipWhitespace;
  bool tagEnd;
  std::string_view type;
};

bool isWhitespaceByte(uint8_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Tab, line feed, form feed, carriage return and ESC (0x1B) are left out because text uses them.
// Bytes from 0x80 up do not count either, so UTF-8 text stays text.
bool isBinaryDataByte(uint8_t c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

bool matches(bytes input, const patternRow& row) {
  if (input.size() < row.pattern.size()) return false;
  size_t s = 0;
  if (row.skipWhitespace)
    while (s < input.size() && isWhitespaceByte(static_cast<uint8_t>(input[s]))) ++s;
  // `s` never passes the input's end, so the subtraction cannot wrap. The extra byte for `tagEnd`
  // guarantees that input[s] exists in the final test.
  if (input.size() - s < row.pattern.size() + (row.tagEnd ? 1 : 0)) return false;
  // With mask \xDF, "h" (0x68) becomes 0x48, "H". A digit needs \xFF: "1" (0x31) would turn into
  // 0x11 and miss its pattern.
  for (size_t p = 0; p < row.pattern.size(); ++p, ++s)
    if ((static_cast<uint8_t>(input[s]) & static_cast<uint8_t>(row.mask[p])) !=
        static_cast<uint8_t>(row.pattern[p]))
      return false;
  // `s` now stands just behind the pattern: "<b>" passes the "<B" row, while "<bar" does not.
  return !row.tagEnd || input[s] == ' ' || input[s] == '>';
}

// Rows are tried in table order. The returned view refers to a string literal in the table, so it
// outlives the call.
template <size_t N>
std::optional<std::string_view> firstMatch(bytes input, const patternRow (&rows)[N]) {
  for (const auto& row : rows)
    if (matches(input, row)) return row.type;
  return std::nullopt;
}

using namespace std::string_view_literals;

// Masks: \xFF strict, \xDF ASCII case-insensitive, \x00 ignored.
constexpr patternRow kScriptable[] = {
    {"<!DOCTYPE HTML"sv, "\xFF\xFF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xFF\xDF\xDF\xDF\xDF"sv, true, true,
     "text/html"},
    {"<HTML"sv, "\xFF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<HEAD"sv, "\xFF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<SCRIPT"sv, "\xFF\xDF\xDF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<IFRAME"sv, "\xFF\xDF\xDF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<H1"sv, "\xFF\xDF\xFF"sv, true, true, "text/html"},
    {"<DIV"sv, "\xFF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<FONT"sv, "\xFF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<TABLE"sv, "\xFF\xDF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<A"sv, "\xFF\xDF"sv, true, true, "text/html"},
    {"<STYLE"sv, "\xFF\xDF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<TITLE"sv, "\xFF\xDF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<B"sv, "\xFF\xDF"sv, true, true, "text/html"},
    {"<BODY"sv, "\xFF\xDF\xDF\xDF\xDF"sv, true, true, "text/html"},
    {"<BR"sv, "\xFF\xDF\xDF"sv, true, true, "text/html"},
    {"<P"sv, "\xFF\xDF"sv, true, true, "text/html"},
    {"<!--"sv, "\xFF\xFF\xFF\xFF"sv, true, true, "text/html"},
    {"<?xml"sv, "\xFF\xFF\xFF\xFF\xFF"sv, true, false, "text/xml"},
    {"%PDF-"sv, "\xFF\xFF\xFF\xFF\xFF"sv, false, false, "application/pdf"},
};

// The byte order mark rows must come before the binary check, since UTF-16 text is full of zero
// bytes that would make it application/octet-stream. Their masked-out bytes may hold anything but
// must be present, so these rows need four bytes of input.
constexpr patternRow kPlain[] = {
    {"%!PS-Adobe-"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, false,
     "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false, false, "text/plain"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false, false, "text/plain"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, false, false, "text/plain"},
};

// The sv suffix keeps the zero bytes inside a pattern; built from a plain C string, the view would
// end at the first one. In the RIFF row the four ignored bytes are the chunk size.
constexpr patternRow kImages[] = {
    {"\x00\x00\x01\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, false, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, false, "image/x-icon"},
    {"BM"sv, "\xFF\xFF"sv, false, false, "image/bmp"},
    {"GIF87a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, false, "image/gif"},
    {"GIF89a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, false, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     false, false, "image/webp"},
    {"\x89PNG\r\n\x1A\n"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, false, "image/png"},
    {"\xFF\xD8\xFF"sv, "\xFF\xFF\xFF"sv, false, false, "image/jpeg"},
};

// "AIFF" and "AVI " are separate literals because a \x escape takes every hex digit that follows:
// "\x00A" would be read as one byte, 0x0A. RIFF files are told apart by the four letters after the
// size.
constexpr patternRow kMedia[] = {
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, false, "audio/aiff"},
    {"ID3"sv, "\xFF\xFF\xFF"sv, false, false, "audio/mpeg"},
    {"OggS\x00"sv, "\xFF\xFF\xFF\xFF\xFF"sv, false, false, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, false, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, false, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false,
     false, "audio/wave"},
};

constexpr patternRow kArchives[] = {
    {"\x1F\x8B\x08"sv, "\xFF\xFF\xFF"sv, false, false, "application/x-gzip"},
    {"PK\x03\x04"sv, "\xFF\xFF\xFF\xFF"sv, false, false, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, false,
     "application/x-rar-compressed"},
};

// Plain char may be signed; without the cast, 0xFF would compare as -1 and spoil the shifts.
uint8_t at(bytes s, size_t i) { return static_cast<uint8_t>(s[i]); }

// The file must open with an "ftyp" box naming an "mp4" brand, either as major brand or in the
// list of compatible ones.
bool isMP4(bytes s) {
  if (s.size() < 12) return false;
  // Big-endian: 00 00 00 18 is a box of 24 bytes, whose compatible brands sit at 16 and 20.
  const uint32_t boxSize = (uint32_t{at(s, 0)} << 24) | (uint32_t{at(s, 1)} << 16) |
                           (uint32_t{at(s, 2)} << 8) | at(s, 3);
  // The whole box must lie within the given bytes, which also bounds the reads in the loop below.
  if (s.size() < boxSize || boxSize % 4 != 0) return false;
  if (s.substr(4, 4) != "ftyp") return false;
  if (s.substr(8, 3) == "mp4") return true;
  // Starts at 16 to skip the minor version at 12. Three letters are compared, so "mp41" and "mp42"
  // both count.
  for (size_t read = 16; read < boxSize; read += 4)
    if (s.substr(read, 3) == "mp4") return true;
  return false;
}

// Bytes taken by the EBML variable-length integer starting at `i` (its leading zero bits).
size_t vintSize(bytes s, size_t i) {
  constexpr size_t kMaxVintLength = 8;
  uint8_t mask = 0x80;
  size_t size = 1;
  // 0x84 has its top bit set and takes 1 byte; 0x42 has one leading zero bit and takes 2.
  while (size < kMaxVintLength && i + size < s.size() && (at(s, i) & mask) == 0) {
    mask >>= 1;
    ++size;
  }
  return size;
}

// "webm" at `i`, possibly preceded by zero bytes.
bool paddedWebm(bytes s, size_t i) {
  while (i < s.size() && s[i] == '\0') ++i;
  return s.substr(i, 4) == "webm";
}

bool isWebM(bytes s) {
  constexpr size_t kDocTypeScanEnd = 38;
  if (s.size() < 4 || s.substr(0, 4) != "\x1A\x45\xDF\xA3") return false;
  for (size_t iter = 4; iter + 1 < s.size() && iter < kDocTypeScanEnd; ++iter) {
    // 0x42 0x82 is the EBML DocType element; its length field follows, then the name itself.
    if (at(s, iter) != 0x42 || at(s, iter + 1) != 0x82) continue;
    iter += 2;
    if (iter >= s.size()) return false;
    iter += vintSize(s, iter);
    if (iter + 4 >= s.size()) return false;
    // The first DocType found settles the answer; the scan does not go on to another.
    return paddedWebm(s, iter);
  }
  return false;
}

// An MPEG audio layer III frame header at `i`; fills the frame's length in bytes.
bool mp3Frame(bytes s, size_t i, size_t& frameBytes) {
  if (s.size() < i + 4) return false;
  if (at(s, i) != 0xFF || (at(s, i + 1) & 0xE0) != 0xE0) return false;
  const int version = (at(s, i + 1) & 0x18) >> 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const int layer = (at(s, i + 1) & 0x06) >> 1;    // 1: layer III
  const int bitRateIndex = (at(s, i + 2) & 0xF0) >> 4;
  const int sampleRateIndex = (at(s, i + 2) & 0x0C) >> 2;
  const int pad = (at(s, i + 2) & 0x02) >> 1;
  // Refuses reserved values, and index 15 or 3 would read past the ends of the rate tables.
  if (version == 1 || layer != 1 || bitRateIndex == 15 || sampleRateIndex == 3) return false;
  static constexpr int kMPEG1Rates[] = {0,      32000,  40000,  48000,  56000,
                                        64000,  80000,  96000,  112000, 128000,
                                        160000, 192000, 224000, 256000, 320000};
  static constexpr int kMPEG2Rates[] = {0,     8000,  16000, 24000,  32000,  40000,  48000, 56000,
                                        64000, 80000, 96000, 112000, 128000, 144000, 160000};
  static constexpr int kSampleRates[] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int bitRate = mpeg1 ? kMPEG1Rates[bitRateIndex] : kMPEG2Rates[bitRateIndex];
  // MPEG-2 halves the MPEG-1 sample rate and MPEG-2.5 quarters it: 44100 becomes 22050 or 11025.
  const int freq = kSampleRates[sampleRateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  // FF FB 90 is MPEG-1 at 128000 bit/s and 44100 Hz without padding: 144 * 128000 / 44100, cut to
  // 417 bytes.
  const int bytesInFrame = (mpeg1 ? 144 : 72) * bitRate / freq + pad;
  frameBytes = static_cast<size_t>(bytesInFrame);
  return true;
}

// Two consecutive frame headers at the start.
bool isMP3WithoutID3(bytes s) {
  size_t frame = 0;
  if (!mp3Frame(s, 0, frame)) return false;
  // Bit rate index 0 gives a length of 0 or 1, shorter than the header itself, and is refused
  // here.
  if (frame < 4 || frame > s.size()) return false;
  size_t next = 0;
  // The longest frame is 144 * 320000 / 32000 + 1 = 1441 bytes, so a second header of 4 bytes
  // still ends within kSniffHeaderBytes (1445).
  return mp3Frame(s, frame, next);
}

}  // namespace

std::string sniffUnknownType(std::string_view all, bool sniffScriptable) {
  const bytes header = all.substr(0, kSniffHeaderBytes);
  // Without this flag "<html>" falls through every table and ends as text/plain.
  if (sniffScriptable)
    if (auto t = firstMatch(header, kScriptable)) return std::string(*t);
  if (auto t = firstMatch(header, kPlain)) return std::string(*t);
  if (auto t = firstMatch(header, kImages)) return std::string(*t);
  if (auto t = firstMatch(header, kMedia)) return std::string(*t);
  if (isMP4(header)) return "video/mp4";
  if (isWebM(header)) return "video/webm";
  if (isMP3WithoutID3(header)) return "audio/mpeg";
  if (auto t = firstMatch(header, kArchives)) return std::string(*t);
  for (char c : header)
    if (isBinaryDataByte(static_cast<uint8_t>(c))) return "application/octet-stream";
  // Empty input also arrives here, as no pattern matches it and the loop has nothing to read.
  return "text/plain";
}

}  // namespace tavlen
