#include "store/search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/file_io.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "store/case_fold.h"
#include "store/conversion.h"
#include "store/doc_kind.h"
#include "store/listing.h"
#include "store/search_scan.h"

namespace tavlen {

namespace {

// A work item of the content pass.
struct ent {
  const std::string *rel;
  int64_t size;  // from the listing's facts: 0 when the file cannot be examined
};

bool isLineScanned(documentKind kind) {
  return kind == documentKind::md || kind == documentKind::text || kind == documentKind::csv ||
         kind == documentKind::code;
}

bool isConverted(documentKind kind) {
  return kind == documentKind::html || kind == documentKind::docx || kind == documentKind::office;
}

// A hit's text: the trimmed line cut to 200 code points; when the match lies beyond that cut
// (a long paragraph is one line), the 200 code points centred on the match instead.
std::string hitText(std::string_view line, std::string_view folded) {
  line = trimSpace(line);
  const size_t total = runeCount(line);
  if (total <= kHitTextRunes) return std::string(line);
  const std::string lower = foldLower(line);
  const size_t at = lower.find(folded);
  if (at == std::string::npos) return std::string(truncRunes(line, kHitTextRunes));
  const size_t from = runeCount(std::string_view(lower).substr(0, at));
  const size_t end = from + runeCount(folded);
  if (end <= kHitTextRunes) return std::string(truncRunes(line, kHitTextRunes));
  const size_t start = std::min((from + end) / 2 - kHitTextRunes / 2, total - kHitTextRunes);
  return std::string(truncRunes(line.substr(truncRunes(line, start).size()), kHitTextRunes));
}

// Whether an HTML document of `size` bytes may hold a matching line, judged from its own bytes
// read into `buf`: its search text is its decoded text with each tag blanked, and one too large
// to be converted has none.
bool htmlMayMatch(int fd, int64_t size, const scanQuery &query, std::vector<char> &buf) {
  if (size > kHTMLSearchLimit) return false;
  if (buf.size() < static_cast<size_t>(size)) buf.resize(static_cast<size_t>(size));
  auto got = readUpTo(fd, buf.data(), static_cast<size_t>(size), 0);
  return !got.ok() || mayMatchDecoded(std::string_view(buf.data(), got.value()), query);
}

}  // namespace

searchResult searchFilesCtx(treeRoot tree, std::string_view query) {
  const std::string root(tree.path);
  const listedDocuments docs = documentsCached(root);
  const listing &list = *docs.list;
  const std::string folded = foldLower(query);
  const scanQuery needles(folded);
  const auto deadline = scanClock::now() + kSearchBudget;
  searchResult res;
  res.total = static_cast<int64_t>(list.flat.size());
  auto &hits = res.hits;

  for (const auto &rel : list.flat)
    if (foldLower(baseName(rel)).find(folded) != std::string::npos) hits.push_back({rel, 0, {}});

  std::vector<ent> items;
  items.reserve(list.flat.size());
  for (size_t i = 0; i < list.flat.size(); ++i)
    items.push_back({&list.flat[i], (*docs.facts)[i].size});
  std::stable_sort(items.begin(), items.end(),
                   [](const ent &a, const ent &b) { return a.size < b.size; });

  std::vector<char> htmlBytes;
  for (const ent &item : items) {
    if (scanClock::now() > deadline || hits.size() >= kMaxHits) {
      res.partial = true;
      break;
    }
    ++res.scanned;
    const std::string &rel = *item.rel;
    const documentKind kind = docKind(baseName(rel));
    auto add = [&](int64_t line, std::string_view text) {
      hits.push_back({rel, line, hitText(text, folded)});
      return hits.size() < kMaxHits;
    };
    if (!isLineScanned(kind) && !isConverted(kind)) continue;
    // Only what lies in the tree, and only regular files (bundles for the converter): a named
    // pipe that replaced a listed document is opened without waiting and passed over.
    auto doc = examineInTree(tree, rel);
    if (!doc.ok() || !doc->readable) continue;
    const bool regular = S_ISREG(doc->st.st_mode);
    if (isLineScanned(kind)) {
      if (doc->st.st_size > kScanLimit) ++res.big;
      if (regular && !scanFile(doc->fd.get(), doc->st.st_size, needles, deadline, add))
        res.partial = true;
    } else if (kind == documentKind::html && regular &&
               !htmlMayMatch(doc->fd.get(), doc->st.st_size, needles, htmlBytes)) {
      continue;
    } else if (regular || (kind == documentKind::office && S_ISDIR(doc->st.st_mode))) {
      scanText(convertedText(joinPath(root, rel), doc.value(), kind), needles, add);
    }
  }
  if (hits.size() > kMaxHits) hits.resize(kMaxHits);
  return res;
}

}  // namespace tavlen
