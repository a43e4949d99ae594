// Opening files of the served tree so that the object opened lies inside it, whatever happens
// to the names between a check and the use (a process that can write into the tree may swap a
// folder for a link to anywhere at any moment). Every open is resolved beneath a descriptor of
// the root taken once at start-up: in the kernel with openat2 and RESOLVE_BENEATH, or, where
// that is missing, by an ordinary open whose descriptor's real path is checked afterwards.
// Safe from any thread. What leads out of the tree fails as not found; other failures carry
// the code of the system's error (refused for a file that may not be opened).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tavlen {

// The served root: its resolved path and a descriptor of that directory.
struct treeRoot {
  std::string_view path;  // absolute, symbolic links resolved
  int fd = -1;
};

// A descriptor of the directory at `path` for the opens below (O_PATH: it reads nothing).
result<uniqueFd> openRootDir(const std::string& path);

// Opens `rel` (relative; "" is the directory itself) beneath `dirFd`: resolution never leaves
// the directory, neither by ".." nor through a symbolic link, absolute links are refused, and
// no /proc magic link is followed. `flags` as for open(2), without O_CREAT; O_CLOEXEC is
// always added, and O_NOCTTY unless the open is O_PATH.
result<uniqueFd> openBeneath(int dirFd, std::string_view rel, int flags);

// What openBeneath does where the kernel has no openat2: an open by name, kept only when the
// real path of the descriptor it gave lies in the directory's. Declared for its tests.
result<uniqueFd> openBeneathChecked(int dirFd, std::string_view rel, int flags);

// The part of `resolved` below `root.path` ("" for the root itself), to open beneath the root;
// none when it lies elsewhere.
std::optional<std::string_view> pathBelow(treeRoot root, std::string_view resolved);

// Opens `resolved`, a safeJoin result below `root.path`, beneath the root: that path's object
// when nothing changed since safeJoin looked, and something inside the tree whatever changed.
result<uniqueFd> openResolved(treeRoot root, std::string_view resolved, int flags);

// Opens a document's relative path as the file routes admit it (safeJoin's rule: symbolic
// links are followed as long as where they lead lies in the tree): directly beneath the root,
// and through safeJoin only when the direct way passes a link that is absolute or leaves the
// tree on the way.
result<uniqueFd> openInTree(treeRoot root, std::string_view rel, int flags);

// A file of the tree opened to be read and examined: the descriptor and its facts.
struct examinedFile {
  uniqueFd fd;
  struct stat st {};
  bool readable = true;  // false: reading is not permitted, the descriptor serves its facts alone
};

// Opens what openResolved or openInTree opens, for reading without waiting on a named pipe
// (O_NONBLOCK), or for its facts alone where reading is not permitted, and takes its facts.
result<examinedFile> examineResolved(treeRoot root, std::string_view resolved);
result<examinedFile> examineInTree(treeRoot root, std::string_view rel);

}  // namespace tavlen
