// The directory listing of the served root: one bounded walk (3000 documents, depth 8,
// 2.5 s) giving the tree and the flat list of documents, kept in a single cache slot for
// under 5 seconds. Published listings are immutable and shared without locks; the slot's
// mutex is held through a whole walk, so concurrent callers wait for one walk.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct node {
  bool dir = false;       // "t": "d" or "f"
  std::string name;       // "name"
  std::string path;       // "path", relative to the root
  std::string kind;       // "k", left out when empty
  std::vector<node> children;  // "children", left out when empty
};

struct listing {
  std::vector<node> tree;
  std::vector<std::string> flat;  // relative paths of all listed documents, in walk order
  bool truncated = false;
};

listing buildListing(const std::string& root);

std::shared_ptr<const listing> listingCached(const std::string& root);

void invalidateListing();

// First 12 hex digits of the SHA-1 of the paths joined with "\n".
std::string listingVersion(const std::vector<std::string>& flat);
