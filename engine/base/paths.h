// Path confinement for every file route: `safeJoin` resolves a relative path below a base
// and refuses what leads outside; `rel` turns an absolute path back into the page's relative
// form. Both only read the file system; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// Lexical cleaning of an absolute or relative path: repeated "/" collapse, "." vanishes,
// ".." removes the element before it (never above the root of an absolute path).
std::string cleanPath(std::string_view p);

// A path with its symbolic links resolved, or empty when it cannot be resolved.
std::string resolvePath(const std::string& p);

// An absolute path inside `base` (symlinks resolved), or "" when `relPath` leads outside.
// A path that does not exist yet is judged by its deepest existing ancestor; a NUL byte or a
// symbolic link that cannot be resolved gives "".
std::string safeJoin(const std::string& base, std::string_view relPath);

// `abs` relative to the served root (symlinks of the root resolved), "/"-separated; the last
// element of `abs` when no relative path can be formed.
std::string rel(const std::string& root, const std::string& abs);

// The last element of a path ("" for "", "/" for "/").
std::string baseName(std::string_view p);

// The suffix of a path's last element from its last "." on, as written; "" without one.
std::string_view fileExtension(std::string_view path);

// Joins two paths with one "/" and cleans the result.
std::string joinPath(std::string_view a, std::string_view b);

// `rest` below the home directory `home` (the value of HOME), cleaned; "" when there is no
// usable home: HOME empty or not absolute. Joining an empty home would otherwise lead to the
// file-system root ("/Library/...") and a relative one to the working directory.
std::string underHome(std::string_view home, std::string_view rest);

}  // namespace tavlen
