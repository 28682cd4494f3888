// The path rules on character buffers. Every primitive keeps its buffer a
// valid path of at most the capacity it was given: a change that would not
// fit is refused whole, never cut to size.
#include "keelson/files/KSPathPrimitives.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/text/KSString.h"

namespace {

constexpr unichar kSlash = '/';
constexpr unichar kDot = '.';
constexpr unichar kTilde = '~';

std::vector<unichar> charactersOf(KSString* s) {
  uint32_t n = s ? s->length() : 0;
  std::vector<unichar> out(n);
  if (n) s->getCharacters_range(out.data(), KSMakeRange(0, n));
  return out;
}

// Replaces the first `replaced` characters by `with`, when the result fits.
bool replacePrefix(unichar* c, uint32_t* length, uint32_t capacity, uint32_t replaced, const unichar* with,
                   uint32_t withLength) {
  uint64_t result = uint64_t(*length) - replaced + withLength;
  if (result > capacity) return false;
  memmove(c + withLength, c + replaced, (*length - replaced) * sizeof(unichar));
  memcpy(c, with, withLength * sizeof(unichar));
  *length = static_cast<uint32_t>(result);
  return true;
}

bool isParentAt(const unichar* c, uint32_t start, uint32_t end) {
  return end - start == 2 && c[start] == kDot && c[start + 1] == kDot;
}

}  // namespace

extern "C" {

BOOL _KSIsAbsolutePath(const unichar* c, uint32_t length) {
  return length > 0 && (c[0] == kSlash || c[0] == kTilde);
}

BOOL _KSStripTrailingPathSlashes(unichar* c, uint32_t* length) {
  uint32_t n = *length;
  while (n >= 2 && c[n - 1] == kSlash) n--;
  BOOL changed = n != *length;
  *length = n;
  return changed;
}

BOOL _KSTransmutePathSlashes(unichar* c, uint32_t* length, unichar separator) {
  uint32_t out = 0;
  bool previousWasSeparator = false;
  for (uint32_t i = 0; i < *length; i++) {
    bool separates = c[i] == kSlash;
    if (!separates || !previousWasSeparator) c[out++] = separates ? separator : c[i];
    previousWasSeparator = separates;
  }
  BOOL changed = out != *length;
  *length = out;
  return changed;
}

uint32_t _KSStartOfLastPathComponent(const unichar* c, uint32_t length) {
  if (length < 2) return 0;
  for (uint32_t i = length - 1; i-- > 0;)
    if (c[i] == kSlash) return i + 1;
  return 0;
}

uint32_t _KSLengthAfterDeletingLastPathComponent(const unichar* c, uint32_t length) {
  if (length < 2) return 0;
  for (uint32_t i = length - 1; i-- > 0;)
    if (c[i] == kSlash) return i == 0 ? 1 : i;
  return 0;
}

BOOL _KSAppendPathComponent(unichar* c, uint32_t* length, uint32_t capacity, const unichar* component,
                            uint32_t componentLength) {
  if (componentLength == 0) return YES;
  uint32_t n = *length;
  bool separated = n > 0 && !(n == 1 && c[0] == kSlash);
  if (uint64_t(n) + componentLength + (separated ? 1 : 0) > capacity) return NO;
  if (separated) c[n++] = kSlash;
  memcpy(c + n, component, componentLength * sizeof(unichar));
  *length = n + componentLength;
  return YES;
}

uint32_t _KSStartOfPathExtension(const unichar* c, uint32_t length) {
  uint32_t start = _KSStartOfLastPathComponent(c, length);
  for (uint32_t i = length; i-- > start + 1;)
    if (c[i] == kDot) return i;
  return 0;
}

uint32_t _KSLengthAfterDeletingPathExtension(const unichar* c, uint32_t length) {
  uint32_t dot = _KSStartOfPathExtension(c, length);
  return dot ? dot : length;
}

BOOL _KSAppendPathExtension(unichar* c, uint32_t* length, uint32_t capacity, const unichar* extension,
                            uint32_t extensionLength) {
  if (uint64_t(*length) + extensionLength + 1 > capacity) return NO;
  if (extensionLength == 0 || extension[0] == kSlash) return NO;
  uint32_t n = *length;
  _KSStripTrailingPathSlashes(c, &n);
  if (n == 0 || (n == 1 && (c[0] == kSlash || c[0] == kTilde))) return NO;
  if (c[0] == kTilde) {
    bool hasSlash = false;
    for (uint32_t i = 0; i < n && !hasSlash; i++) hasSlash = c[i] == kSlash;
    if (!hasSlash) return NO;
  }
  c[n++] = kDot;
  memcpy(c + n, extension, extensionLength * sizeof(unichar));
  *length = n + extensionLength;
  return YES;
}

BOOL _KSAbbreviatePathWithTilde(unichar* c, uint32_t* length) {
  if (*length == 0 || (*length == 1 && c[0] == kSlash)) return NO;
  std::vector<unichar> home = charactersOf(KSHomeDirectory());
  uint32_t h = static_cast<uint32_t>(home.size());
  // A home of "/" would turn every absolute path into "~..." : left alone.
  if (h < 2 || h > *length || memcmp(c, home.data(), h * sizeof(unichar)) != 0) return NO;
  if (h < *length && c[h] != kSlash) return NO;
  const unichar tilde = kTilde;
  return replacePrefix(c, length, *length, h, &tilde, 1) ? YES : NO;
}

BOOL _KSExpandTildeInPath(unichar* c, uint32_t* length, uint32_t capacity) {
  if (*length == 0 || c[0] != kTilde) return NO;
  uint32_t end = 1;
  while (end < *length && c[end] != kSlash) end++;
  KSString* home = end == 1 ? KSHomeDirectory()
                            : KSHomeDirectoryForUser(KSString::class_()->stringWithCharacters_length(c + 1, end - 1));
  if (!home) return NO;
  std::vector<unichar> h = charactersOf(home);
  return replacePrefix(c, length, capacity, end, h.data(), static_cast<uint32_t>(h.size())) ? YES : NO;
}

void _KSStandardizePath(unichar* c, uint32_t* length) {
  uint32_t n = *length;
  _KSTransmutePathSlashes(c, &n, kSlash);
  _KSStripTrailingPathSlashes(c, &n);
  // Trailing "/." pairs.
  while (n > 2 && c[n - 1] == kDot && c[n - 2] == kSlash) {
    n -= 2;
    _KSStripTrailingPathSlashes(c, &n);
  }
  if (n == 2 && c[0] == kSlash && c[1] == kDot) n = 1;
  // Leading "./" pairs.
  uint32_t skip = 0;
  while (n - skip >= 2 && c[skip] == kDot && c[skip + 1] == kSlash) skip += 2;
  if (skip) {
    memmove(c, c + skip, (n - skip) * sizeof(unichar));
    n -= skip;
  }
  // Every "/./" becomes "/".
  uint32_t out = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (c[i] == kDot && out > 0 && c[out - 1] == kSlash && i + 1 < n && c[i + 1] == kSlash) {
      i++;  // the dot goes, and the slash after it joins the one before
      continue;
    }
    c[out++] = c[i];
  }
  n = out;
  // Parent references of a path from the root: each goes with the component
  // before it; one right below the root goes alone. A relative path keeps them.
  bool hasParent = false;
  if (n > 2 && c[0] == kSlash) {
    for (uint32_t start = 1, i = 1; i <= n && !hasParent; i++) {
      if (i == n || c[i] == kSlash) {
        hasParent = isParentAt(c, start, i);
        start = i + 1;
      }
    }
  }
  if (hasParent) {
    std::vector<std::pair<uint32_t, uint32_t>> kept;  // component ranges, from the root
    for (uint32_t start = 1, i = 1; i <= n; i++) {
      if (i == n || c[i] == kSlash) {
        if (isParentAt(c, start, i)) {
          if (!kept.empty()) kept.pop_back();
        } else if (i > start) {
          kept.push_back({start, i});
        }
        start = i + 1;
      }
    }
    // Components only move left, so they can be copied down in place.
    out = 1;
    for (auto [start, end] : kept) {
      if (out > 1) c[out++] = kSlash;
      memmove(c + out, c + start, (end - start) * sizeof(unichar));
      out += end - start;
    }
    n = out;
  }
  _KSTransmutePathSlashes(c, &n, kSlash);
  _KSStripTrailingPathSlashes(c, &n);
  *length = n;
}

BOOL _KSResolveSymbolicLinksInPath(unichar* c, uint32_t* length, uint32_t capacity) {
  if (*length == 0 || c[0] != kSlash) return NO;
  std::string path;
  if (!ks::files::fileSystemForm(c, *length, &path)) return NO;
  // The longest leading part that exists is resolved; the rest is kept.
  std::string rest;
  char resolved[PATH_MAX];
  while (!realpath(path.c_str(), resolved)) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path.size() <= 1) return NO;
    std::string last = path.substr(slash + 1);
    rest = rest.empty() ? last : last + "/" + rest;
    path.resize(slash == 0 ? 1 : slash);  // the root stays
  }
  std::string result = resolved;
  if (!rest.empty()) result += (result == "/" ? "" : "/") + rest;
  std::vector<unichar> characters = ks::files::charactersOfFileSystemForm(result.data(), result.size());
  if (characters.size() > capacity) return NO;
  memcpy(c, characters.data(), characters.size() * sizeof(unichar));
  *length = static_cast<uint32_t>(characters.size());
  return YES;
}

}  // extern "C"
