// The directory listing of the served root: one bounded walk (3000 documents, depth 8,
// 2.5 s) giving the tree and the flat list of documents, kept in a single cache slot for
// under 5 seconds, with the size and identity of every listed document beside it. Safe from
// any thread: published listings and facts are immutable and shared without locks; the slot's
// mutex is held through a whole walk, so concurrent callers wait for one walk.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// What the search needs of a listed document without opening it, as an open beneath the root
// finds it: its size, and the file's identity, by which a save finds every listed path that
// leads to the file it replaced. All zero when the document cannot be examined there.
struct documentFacts {
  int64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

// One walk: the listing, the facts of its documents (parallel to `list.flat`), and whether
// the walk went into a folder through a symbolic link (so that a folder may be listed twice).
struct walkedTree {
  listing list;
  std::vector<documentFacts> facts;
  bool linkedFolders = false;
};

// One walk of `root` (a resolved path); used by the cache slot (and benchmarks).
walkedTree buildListing(const std::string& root);

// The listing of `root` from the cache slot, or freshly built when the slot is stale (another
// root, the root's modification time changed, 5 s old, or invalidated).
std::shared_ptr<const listing> listingCached(const std::string& root);

// The cached listing with the facts of its documents as they stand after the saves noted.
struct listedDocuments {
  std::shared_ptr<const listing> list;
  std::shared_ptr<const std::vector<documentFacts>> facts;
};
listedDocuments documentsCached(const std::string& root);

// Makes the next listingCached call rebuild; called after the tree was changed in a way the
// calls below cannot follow.
void invalidateListing();

// A save replaced the file examined as `before` with the one examined as `after` (same name,
// same folder): the listed paths that led to either keep their place and take the new facts. A
// file the listing knows by neither, of a listable name (`listable`), or one with other hard
// links, makes the next call rebuild.
void noteFileSaved(const struct stat& before, const struct stat& after, bool listable);

// A create made `rel` (relative to the root; a folder when `folder`), with any folders above it
// that were missing. A new document, or anything the walk would now meet differently (a bundle,
// a folder past the depth limit or reached through a linked folder, a listing at its document
// limit), makes the next call rebuild; an empty folder or an unlisted file leaves it as it is.
void noteCreated(std::string_view rel, bool folder);

// First 12 hex digits of the SHA-1 of the paths joined with "\n".
std::string listingVersion(const std::vector<std::string>& flat);

}  // namespace tavlen
