// Path texts as the app handles them: taken as given, never resolved against the disk.
// Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The path without its last component: "/a/b" gives "/a", "/a" gives "/", "a" gives "".
// Trailing slashes are dropped first.
std::string parentPath(std::string_view path);

// The last component, trailing slashes dropped first: "/a/b.md/" gives "b.md".
std::string_view lastComponent(std::string_view path);

// The lower-cased text after the last "." of the last component, empty when there is none.
std::string lowerExtension(std::string_view path);

// `base` joined with `relative`, with "." and ".." resolved and repeated slashes collapsed,
// without looking at the disk. ".." at the top of an absolute path stays at "/".
std::string standardJoin(std::string_view base, std::string_view relative);

// Whether `path` is `root` or lies below it, both standardised by standardJoin; a trailing "/"
// of `root` does not count, and the empty root is the current directory.
bool isInside(std::string_view path, std::string_view root);

// A path the page names relative to `root`, standardised; none when it leaves the root or holds
// a NUL. Symbolic links are not followed: the texts decide.
std::optional<std::string> confinedPath(std::string_view root, std::string_view relative);

}  // namespace kivo
