/*
 * Walks the sector tables of a compound file held in memory to find out whether it contains a Word
 * document. Each call builds a temporary compoundFile and runs check(), which validates the
 * header, fixes the sector size and count, loads the allocation table, follows chains to the
 * directory and the mini stream, and finally reads the head of the document stream. The order
 * matters, since each step uses fields that earlier ones filled. Damage found on the way comes
 * back as a badInput status.
 */
#include "converter/compound_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavlen {

namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr size_t kHeaderBytes = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// Numbers above this are markers, such as kEndOfChain, and not sectors.
constexpr uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr size_t kDirectoryEntryBytes = 128;
constexpr uint8_t kStreamObject = 2;
constexpr uint8_t kRootObject = 5;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr size_t kMiniSectorBytes = 64;
// Word's file information block starts with this identifier (Word 97 and later, Word 6 and 95).
constexpr uint16_t kWordIdentifiers[] = {0xA5EC, 0xA5DC};
// The fixed part of the file information block that any Word version writes.
constexpr uint64_t kFibBaseBytes = 32;

// No bounds check: the caller makes sure that s[at + 1] exists. The casts keep bytes from 0x80 up
// from being sign-extended.
uint16_t le16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

uint32_t le32(std::string_view s, size_t at) {
  return static_cast<uint32_t>(le16(s, at)) | static_cast<uint32_t>(le16(s, at + 2)) << 16;
}

class compoundFile {
 public:
  explicit compoundFile(std::string_view file) : file_(file) {}

  status check();

 private:
  // The bytes of a sector, empty when the file does not hold it whole.
  std::string_view sector(uint32_t n) const;
  // The sectors of a chain in `table` from `start`, which must run to its end in at most
  // `limit` steps, each a sector the file holds.
  result<std::vector<uint32_t>> chain(const std::vector<uint32_t>& table, uint32_t start,
                                      size_t limit, bool inMiniStream) const;
  status readFat();
  // The first `n` bytes of a stream starting at `start` with `size` bytes.
  result<std::string> streamHead(uint32_t start, uint64_t size, size_t n);

  // A view only, so the file's bytes must outlive this object.
  std::string_view file_;
  size_t sectorBytes_ = 0;
  size_t sectorCount_ = 0;
  std::vector<uint32_t> fat_;
  // Indexed by 64-byte mini sector, while fat_ is indexed by whole sector.
  std::vector<uint32_t> miniFat_;
  std::vector<uint32_t> miniStream_;  // the sectors holding the mini stream
  uint64_t miniStreamSize_ = 0;
};

std::string_view compoundFile::sector(uint32_t n) const {
  if (n > kLastRegularSector || n >= sectorCount_) return {};
  // The + 1 skips the header, which takes up one sector: with 512-byte sectors, sector 0 starts at
  // byte 512 and sector 3 at 2048.
  return file_.substr((static_cast<size_t>(n) + 1) * sectorBytes_, sectorBytes_);
}

result<std::vector<uint32_t>> compoundFile::chain(const std::vector<uint32_t>& table,
                                                  uint32_t start, size_t limit,
                                                  bool inMiniStream) const {
  std::vector<uint32_t> sectors;
  const size_t units = inMiniStream ? miniStreamSize_ / kMiniSectorBytes : sectorCount_;
  for (uint32_t at = start; at != kEndOfChain; at = table[at]) {
    // Checked before the loop step reads table[at]. The limit also ends a chain that loops, such
    // as 5, 6, 5, which would otherwise grow the vector without end.
    if (at >= table.size() || at >= units || sectors.size() >= limit)
      return status::failure(errorCode::badInput, "broken sector chain");
    sectors.push_back(at);
  }
  return sectors;
}

status compoundFile::readFat() {
  const uint32_t fatSectors = le32(file_, 0x2C);
  const uint32_t firstDifat = le32(file_, 0x44);
  const uint32_t difatSectors = le32(file_, 0x48);
  if (fatSectors == 0 || fatSectors > sectorCount_)
    return status::failure(errorCode::badInput, "bad allocation table");
  std::vector<uint32_t> fatList;
  for (size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
    fatList.push_back(le32(file_, 0x4C + 4 * i));
  // The last slot of a list sector links to the next one: 512 bytes hold 127 entries, and the link
  // is at byte 508.
  const size_t perSector = sectorBytes_ / 4 - 1;
  uint32_t next = firstDifat;
  for (uint32_t k = 0; k < difatSectors && fatList.size() < fatSectors; ++k) {
    std::string_view s = sector(next);
    if (s.empty()) return status::failure(errorCode::badInput, "bad allocation table list");
    for (size_t i = 0; i < perSector && fatList.size() < fatSectors; ++i)
      fatList.push_back(le32(s, 4 * i));
    next = le32(s, 4 * perSector);
  }
  if (fatList.size() < fatSectors)
    return status::failure(errorCode::badInput, "bad allocation table list");
  // The table sectors are joined in list order, so an entry's index in fat_ is the sector number
  // it describes. With 128 entries to a 512-byte sector, sector 300 is entry 44 of the third one.
  for (uint32_t n : fatList) {
    std::string_view s = sector(n);
    if (s.empty()) return status::failure(errorCode::badInput, "allocation table outside the file");
    for (size_t i = 0; i + 4 <= s.size(); i += 4) fat_.push_back(le32(s, i));
  }
  return status::success();
}

result<std::string> compoundFile::streamHead(uint32_t start, uint64_t size, size_t n) {
  // Streams below the cutoff live in the mini stream, and their start is a mini sector number.
  if (size < kMiniStreamCutoff) {
    auto sectors = chain(miniFat_, start, miniFat_.size(), true);
    // `size` must be above 0: an empty chain then fails here, and front() below has an element.
    // The caller refuses sizes under 32.
    if (!sectors.ok() || sectors.value().size() * kMiniSectorBytes < size)
      return status::failure(errorCode::badInput, "stream outside the mini stream");
    // Mini sector 10 starts at byte 640 of the mini stream; with 512-byte sectors that is offset
    // 128 in its second sector. A mini sector never crosses a sector border, so `n` up to 64 bytes
    // can come from one piece.
    const size_t at = static_cast<size_t>(sectors.value().front()) * kMiniSectorBytes;
    std::string_view holder = sector(miniStream_[at / sectorBytes_]);
    return std::string(holder.substr(at % sectorBytes_, n));
  }
  auto sectors = chain(fat_, start, fat_.size(), false);
  if (!sectors.ok() || sectors.value().size() * sectorBytes_ < size)
    return status::failure(errorCode::badInput, "stream outside the file");
  return std::string(sector(sectors.value().front()).substr(0, n));
}

status compoundFile::check() {
  if (file_.size() < kHeaderBytes || file_.substr(0, kSignature.size()) != kSignature)
    return status::failure(errorCode::badInput, "not a compound file");
  const uint16_t major = le16(file_, 0x1A);
  const uint16_t sectorShift = le16(file_, 0x1E);
  // The mini sector shift of 6 (64 bytes) and the cutoff must match the constants that streamHead
  // calculates with.
  if (le16(file_, 0x1C) != 0xFFFE ||
      !((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) ||
      le16(file_, 0x20) != 6 || le32(file_, 0x38) != kMiniStreamCutoff)
    return status::failure(errorCode::badInput, "bad compound file header");
  sectorBytes_ = size_t{1} << sectorShift;
  // Rounds down, so a partial sector at the end doesn't count: 5000 bytes at 512 make 9, less the
  // header 8, numbered 0 to 7.
  sectorCount_ = file_.size() / sectorBytes_;
  if (sectorCount_ > 0) --sectorCount_;  // the first holds the header
  if (status st = readFat(); !st.ok()) return st;

  auto directory = chain(fat_, le32(file_, 0x30), fat_.size(), false);
  if (!directory.ok())
    return status::failure(errorCode::badInput, "bad directory: " + directory.message());
  std::string entries;
  for (uint32_t n : directory.value()) entries.append(sector(n));
  if (entries.size() < kDirectoryEntryBytes || static_cast<uint8_t>(entries[0x42]) != kRootObject)
    return status::failure(errorCode::badInput, "no root directory entry");
  const auto entrySize = [&](size_t at) {
    const uint64_t low = le32(entries, at + 0x78);
    // Version 3 uses only the low half of the size; the high half is ignored because it may hold
    // leftover data.
    return major == 3 ? low : low | static_cast<uint64_t>(le32(entries, at + 0x7C)) << 32;
  };
  miniStreamSize_ = entrySize(0);
  // A bad start is accepted when the root entry gives size 0, as there is no mini stream to read
  // then.
  if (auto mini = chain(fat_, le32(entries, 0x74), fat_.size(), false); mini.ok()) {
    miniStream_ = std::move(mini.value());
  } else if (miniStreamSize_ > 0) {
    return status::failure(errorCode::badInput, "bad mini stream");
  }
  // Together with the unit limit in chain(), this keeps the miniStream_ index in streamHead in
  // range.
  if (miniStream_.size() * sectorBytes_ < miniStreamSize_)
    return status::failure(errorCode::badInput, "mini stream outside the file");
  const uint32_t miniFatSectors = le32(file_, 0x40);
  if (miniFatSectors > 0) {
    // The header's count is the limit, so a longer chain is refused.
    auto list = chain(fat_, le32(file_, 0x3C), miniFatSectors, false);
    if (!list.ok()) return status::failure(errorCode::badInput, "bad mini allocation table");
    for (uint32_t n : list.value()) {
      std::string_view s = sector(n);
      for (size_t i = 0; i + 4 <= s.size(); i += 4) miniFat_.push_back(le32(s, i));
    }
  }

  static const std::u16string kName = u"WordDocument";
  for (size_t at = 0; at + kDirectoryEntryBytes <= entries.size(); at += kDirectoryEntryBytes) {
    const uint16_t nameBytes = le16(entries, at + 0x40);
    // The stored name length is in bytes and includes the terminator: 2 * (12 + 1) = 26. Comparing
    // it first rules out longer names that merely begin the same way.
    if (static_cast<uint8_t>(entries[at + 0x42]) != kStreamObject ||
        nameBytes != 2 * (kName.size() + 1))
      continue;
    bool same = true;
    for (size_t i = 0; i < kName.size(); ++i) same = same && le16(entries, at + 2 * i) == kName[i];
    if (!same) continue;
    // The first stream with this name decides the result; later entries are not looked at.
    const uint64_t size = entrySize(at);
    if (size < kFibBaseBytes)
      return status::failure(errorCode::badInput, "Word document stream too short");
    auto head = streamHead(le32(entries, at + 0x74), size, kFibBaseBytes);
    if (!head.ok()) return head.error();
    const uint16_t ident = le16(head.value(), 0);
    for (uint16_t known : kWordIdentifiers)
      if (ident == known) return status::success();
    return status::failure(errorCode::badInput, "the Word document stream is not a Word document");
  }
  return status::failure(errorCode::badInput, "no Word document stream");
}

}  // namespace

status checkWordCompoundFile(std::string_view file) { return compoundFile(file).check(); }

}  // namespace tavlen
