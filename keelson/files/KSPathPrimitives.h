// The path rules on buffers of 16-bit characters: the single implementation
// every path operation is built from. Paths are POSIX paths: "/" separates,
// a path is absolute when it begins with "/" or "~", names compare with
// case. A rewriting primitive never writes past its capacity and never
// shortens a path to make it fit: it refuses (NO) instead.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

typedef uint16_t unichar;

namespace ks::paths {
// The most characters a path may have: PATH_MAX less its terminating zero,
// which is also what a path store's 12-bit length can say.
inline constexpr uint32_t kMostPathCharacters = 4095;
}  // namespace ks::paths

extern "C" {

// YES when the path begins with "/" or "~".
BOOL _KSIsAbsolutePath(const unichar* characters, uint32_t length);
// Removes trailing separators while the length is at least 2, so a lone
// "/" survives; answers whether it removed any.
BOOL _KSStripTrailingPathSlashes(unichar* characters, uint32_t* length);
// Replaces every run of separators by one separator character; answers
// whether the length changed.
BOOL _KSTransmutePathSlashes(unichar* characters, uint32_t* length, unichar separator);
// The index after the last separator before the final character; 0 without
// one, and for lengths 0 and 1.
uint32_t _KSStartOfLastPathComponent(const unichar* characters, uint32_t length);
// The length left without the last component and its separator: 1 when
// that separator is the leading one, 0 without a separator (and for
// lengths 0 and 1).
uint32_t _KSLengthAfterDeletingLastPathComponent(const unichar* characters, uint32_t length);
// Appends component with a "/" between unless the path is empty or is "/".
// An empty component changes nothing. NO, changing nothing, when the path,
// the separator and the component exceed capacity.
BOOL _KSAppendPathComponent(unichar* characters, uint32_t* length, uint32_t capacity, const unichar* component,
                            uint32_t componentLength);
// The index of the dot that starts the last component's extension (its last
// dot that is not its first character); 0 when there is none.
uint32_t _KSStartOfPathExtension(const unichar* characters, uint32_t length);
// That dot's index, or the whole length without an extension.
uint32_t _KSLengthAfterDeletingPathExtension(const unichar* characters, uint32_t length);
// Appends "." and extension. Refused (NO, nothing changed) when it does not
// fit, when the extension is empty or begins with "/", or when the path
// (without trailing separators) is empty, "/", "~" or "~name" alone.
BOOL _KSAppendPathExtension(unichar* characters, uint32_t* length, uint32_t capacity, const unichar* extension,
                            uint32_t extensionLength);
// Replaces a leading home directory (the whole path, or followed by "/")
// with "~"; answers whether it did.
BOOL _KSAbbreviatePathWithTilde(unichar* characters, uint32_t* length);
// Replaces a leading "~" or "~name" (up to the first "/") with that user's
// home directory; leaves the path alone (NO) when the home directory is
// unknown or the result would exceed capacity.
BOOL _KSExpandTildeInPath(unichar* characters, uint32_t* length, uint32_t capacity);
// Removes "." components, doubled and trailing separators, and, in a path
// that begins with "/", every ".." with the component before it (a ".."
// right below the root goes alone). A relative path keeps its "..".
void _KSStandardizePath(unichar* characters, uint32_t* length);
// Replaces the part of an absolute path that exists by its real path, every
// symbolic link in it resolved, keeping the rest as it is. NO, changing
// nothing, for a relative path, a path without a file-system form, or a
// result beyond capacity.
BOOL _KSResolveSymbolicLinksInPath(unichar* characters, uint32_t* length, uint32_t capacity);
}
