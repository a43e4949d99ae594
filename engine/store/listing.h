// The directory listing of the served root: one bounded walk (3000 documents, depth 8,
// 2.5 s) giving the tree and the flat list of documents, kept in a single cache slot for
// under 5 seconds. Safe from any thread: published listings are immutable and shared without
// locks; the slot's mutex is held through a whole walk, so concurrent callers wait for one walk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/doc_kind.h"

namespace tavlen {

struct node {
  bool dir = false;                        // "t": "d" or "f"
  std::string name;                        // "name"
  std::string path;                        // "path", relative to the root
  documentKind kind = documentKind::none;  // "k", left out for none
  std::vector<node> children;              // "children", left out when empty
};

struct listing {
  std::vector<node> tree;
  std::vector<std::string> flat;  // relative paths of all listed documents, in walk order
  bool truncated = false;         // a limit (count, depth, time) stopped the walk somewhere
  std::string version;            // listingVersion of `flat`, computed once per walk
};

// One walk of `root`; used by listingCached (and benchmarks).
listing buildListing(const std::string& root);

// The listing of `root` from the cache slot, or freshly built when the slot is stale (another
// root, the root's modification time changed, 5 s old, or invalidated).
std::shared_ptr<const listing> listingCached(const std::string& root);

// Makes the next listingCached call rebuild; called after the tree was changed.
void invalidateListing();

// First 12 hex digits of the SHA-1 of the paths joined with "\n".
std::string listingVersion(const std::vector<std::string>& flat);

}  // namespace tavlen
