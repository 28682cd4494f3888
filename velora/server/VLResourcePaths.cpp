// The path helpers of the resource classes, over std::string: what they
// compute is only ever a text, never a look at the disk, except for
// resolvedPathInside, which asks realpath.
#include "velora/server/VLResourcePaths.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace velora {

std::optional<std::string> containedRelativePath(std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  while (!relative.empty()) {
    size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string joined;
  for (std::string_view part : parts) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined;
}

std::optional<std::string> resolvedPathInside(const std::string& path, const std::string& directory) {
  char file[PATH_MAX];
  char dir[PATH_MAX];
  if (!realpath(path.c_str(), file) || !realpath(directory.c_str(), dir)) return std::nullopt;
  std::string resolved(file);
  std::string base(dir);
  if (base != "/") base += '/';
  if (resolved.compare(0, base.size(), base) != 0) return std::nullopt;
  return resolved;
}

KSString* narrowed(KSString* s) {
  if (!s || !s->canBeConvertedToEncoding(KSASCIIStringEncoding)) return s;
  return KSString::class_()->stringWithCString_length(s->cString(), s->cStringLength());
}

std::string utf8(KSString* s) {
  if (!s) return {};
  KSData* bytes = s->dataUsingEncoding(KSUTF8StringEncoding);
  return bytes ? std::string(static_cast<const char*>(bytes->bytes()), bytes->length()) : std::string();
}

}  // namespace velora
