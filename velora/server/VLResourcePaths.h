// Path helpers of the resource classes. Resource names reach the bundles
// from URLs (page names, data keys), so a joined path is first normalised
// by its text alone and refused when it would leave the directory it was
// joined to; the Java class files are checked once more on the resolved
// file, symbolic links included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct KSString;

namespace velora {

// relative with "." and empty components dropped and ".." applied, joined
// by "/"; nullopt when it is absolute or a ".." climbs above its start.
std::optional<std::string> containedRelativePath(std::string_view relative);

// The resolved path (symbolic links followed) of path when it names an
// existing file that lies inside the resolved directory; nullopt otherwise.
std::optional<std::string> resolvedPathInside(const std::string& path, const std::string& directory);

// A fresh 8-bit string of s when s is plain ASCII, else s; nil stays nil.
KSString* narrowed(KSString* s);

std::string utf8(KSString* s);

}  // namespace velora
