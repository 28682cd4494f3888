// The category KSURLPathUtilities: percent escapes over the file-system
// form of a string, the conversion between native (POSIX) paths and URL
// paths, and the URL path operations the URL classes resolve with. Decoding
// only ever turns "%" and two hexadecimal digits into a byte, and a native
// path never holds a "/" or NUL that an escape put there.
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using Characters = std::vector<unichar>;
using ks::url::Text;

Characters charactersOf(KSString* s) {
  uint32_t n = s ? s->length() : 0;
  Characters c(n);
  if (n) s->getCharacters_range(c.data(), KSMakeRange(0, n));
  return c;
}

// Whether the string holds a or b; a short string is read on the stack,
// which keeps the common case (nothing to decode) free of allocation.
bool holdsEither(KSString* s, unichar a, unichar b) {
  uint32_t n = s->length();
  ks::ScratchBuffer<unichar, 256> c(n);
  if (n) s->getCharacters_range(c.data(), KSMakeRange(0, n));
  for (uint32_t i = 0; i < n; i++)
    if (c[i] == a || c[i] == b) return true;
  return false;
}

bool contains(const unichar* c, uint32_t n, unichar what) {
  for (uint32_t i = 0; i < n; i++)
    if (c[i] == what) return true;
  return false;
}

// The bytes of the characters in the file-system form; a U+0000 is the byte
// 0 here (the form of a path refuses it, an escape may carry it). false when
// a character has no form.
bool bytesOf(const unichar* c, uint32_t n, std::string* out) {
  out->clear();
  uint32_t start = 0;
  for (uint32_t i = 0; i <= n; i++) {
    if (i < n && c[i] != 0) continue;
    std::string run;
    if (!ks::files::fileSystemForm(c + start, i - start, &run)) return false;
    out->append(run);
    if (i < n) out->push_back('\0');
    start = i + 1;
  }
  return true;
}

int hexDigit(unichar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool needsNoEscape(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || strchr("-.+$_!*'(),", b);
}

// 1 for ".", 2 for "..", each dot written as itself or as "%2e"/"%2E"; 0
// for any other component.
int dotSegment(const unichar* c, uint32_t n) {
  int dots = 0;
  for (uint32_t i = 0; i < n; dots++) {
    if (c[i] == '.') {
      i++;
    } else if (c[i] == '%' && i + 2 < n && c[i + 1] == '2' && (c[i + 2] == 'e' || c[i + 2] == 'E')) {
      i += 3;
    } else {
      return 0;
    }
  }
  return dots <= 2 ? dots : 0;
}

// The ranges of the components of a path split at "/" (an empty path is one
// empty component).
std::vector<KSRange> split(const unichar* c, uint32_t n) {
  std::vector<KSRange> parts;
  uint32_t start = 0;
  for (uint32_t i = 0; i <= n; i++) {
    if (i < n && c[i] != '/') continue;
    parts.push_back(KSMakeRange(start, i - start));
    start = i + 1;
  }
  return parts;
}

// ---- Percent escapes.

KSString* stringByAddingPercentEscapes(KSString* self, SEL) {
  Characters c = charactersOf(self);
  std::string bytes;
  if (!bytesOf(c.data(), static_cast<uint32_t>(c.size()), &bytes)) return nil;
  std::string escaped;
  static const char kDigits[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    if (needsNoEscape(b)) {
      escaped.push_back(static_cast<char>(b));
    } else {
      escaped.push_back('%');
      escaped.push_back(kDigits[b >> 4]);
      escaped.push_back(kDigits[b & 0xF]);
    }
  }
  if (escaped.size() == bytes.size()) return self;
  return ks::files::stringWithFileSystemForm(escaped);
}

// Only "%" followed by two hexadecimal digits is an escape; any other "%"
// stays as written.
KSString* stringByRemovingPercentEscapes(KSString* self, SEL) {
  if (!holdsEither(self, '%', '%')) return self;
  Characters c = charactersOf(self);
  uint32_t n = static_cast<uint32_t>(c.size());
  std::string bytes;
  if (!bytesOf(c.data(), n, &bytes)) return nil;
  std::string decoded;
  bool changed = false;
  for (size_t i = 0; i < bytes.size(); i++) {
    int high, low;
    if (bytes[i] == '%' && i + 2 < bytes.size() && (high = hexDigit(bytes[i + 1])) >= 0 &&
        (low = hexDigit(bytes[i + 2])) >= 0) {
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
      changed = true;
    } else {
      decoded.push_back(bytes[i]);
    }
  }
  if (!changed) return self;
  return ks::files::stringWithFileSystemForm(decoded);
}

// ---- Native paths and URL paths.

KSString* standardizedURLPath(KSString* self, SEL) {
  uint32_t length = self->length();
  KSArray* components = length ? self->pathComponents() : nil;
  uint32_t count = components->count();
  if (count == 0) return ks::str<"">();
  bool absolute = ks::as<KSString>(components->objectAtIndex(0))->isEqualToString(ks::str<"/">());
  bool trailing = self->characterAtIndex(length - 1) == '/';
  Text url;
  if (absolute) url.append('/');
  uint32_t first = absolute ? 1 : 0;
  for (uint32_t i = first; i < count; i++) {
    KSString* escaped = ks::as<KSString>(components->objectAtIndex(i))->stringByAddingPercentEscapes();
    if (!escaped) return nil;
    if (i > first) url.append('/');
    url.append(escaped);
  }
  if (trailing && count > first) url.append('/');
  uint32_t n = static_cast<uint32_t>(url.characters.size());
  Characters mine = charactersOf(self);
  if (n == length && std::equal(mine.begin(), mine.end(), url.characters.begin())) return self;
  return url.string();
}

// On POSIX a URL path and a native path share their separators: only the
// escapes are removed, component by component.
KSString* standardizedNativePath(KSString* self, SEL) {
  if (!holdsEither(self, '%', 0)) return self;
  Characters c = charactersOf(self);
  uint32_t n = static_cast<uint32_t>(c.size());
  if (contains(c.data(), n, 0)) return nil;
  Text native;
  for (KSRange part : split(c.data(), n)) {
    if (part.location) native.append('/');
    KSString* component = KSString::class_()->stringWithCharacters_length(c.data() + part.location, part.length);
    KSString* decoded = component->stringByRemovingPercentEscapes();
    if (!decoded) return nil;
    Characters d = charactersOf(decoded);
    if (contains(d.data(), static_cast<uint32_t>(d.size()), '/') || contains(d.data(), static_cast<uint32_t>(d.size()), 0))
      return nil;
    native.append(d.data(), static_cast<uint32_t>(d.size()));
  }
  return native.string();
}

// The receiver (a native path) as a URL path relative to base. Only
// components before the last of each path count as shared: the last of
// the base is the one a relative path replaces, and a receiver that ends
// inside the base still has to name its own last component.
KSString* urlPathRelativeToPath(KSString* self, SEL, KSString* base) {
  KSString* mine = self->standardizedURLPath();
  KSString* theirs = base->standardizedURLPath();
  if (!mine || !theirs || theirs->length() == 0) return mine;
  Characters a = charactersOf(mine), b = charactersOf(theirs);
  std::vector<KSRange> as = split(a.data(), static_cast<uint32_t>(a.size()));
  std::vector<KSRange> bs = split(b.data(), static_cast<uint32_t>(b.size()));
  auto same = [&](size_t i) {
    return as[i].length == bs[i].length &&
           std::equal(a.begin() + as[i].location, a.begin() + as[i].location + as[i].length,
                      b.begin() + bs[i].location);
  };
  if (a == b) return mine;
  size_t common = 0;
  while (common + 1 < as.size() && common + 1 < bs.size() && same(common)) common++;
  if (common == 0) return mine;
  if (common == 1 && as[0].length == 0 && b.size() == 1) return mine;
  Text relative;
  for (size_t i = common; i + 1 < bs.size(); i++) relative.append(ks::str<"../">());
  for (size_t i = common; i < as.size(); i++) {
    if (i > common) relative.append('/');
    relative.append(a.data() + as[i].location, as[i].length);
  }
  if (relative.characters.empty()) relative.append(ks::str<"./">());
  return relative.string();
}

KSString* urlPathByDeletingLastComponent(KSString* self, SEL) {
  Characters c = charactersOf(self);
  size_t n = c.size();
  if (n && c[n - 1] == '/') n--;
  while (n && c[n - 1] != '/') n--;
  return KSString::class_()->stringWithCharacters_length(c.data(), static_cast<uint32_t>(n));
}

KSString* urlPathByAppendingComponent(KSString* self, SEL, KSString* component) {
  KSString* path = self;
  if (!path->hasSuffix(ks::str<"/">())) path = path->urlPathByDeletingLastComponent();
  Characters c = charactersOf(component);
  size_t start = 0;
  while (c.size() - start >= 2 && c[start] == '.' && c[start + 1] == '.') {
    if (c.size() - start <= 3) {
      c = {'/'};
      start = 0;
    } else {
      start += 3;
    }
    path = path->urlPathByDeletingLastComponent();
  }
  for (int slashes = 0; slashes < 2 && start < c.size() && c[start] == '/'; slashes++) start++;
  Text result;
  result.append(path).append(c.data() + start, static_cast<uint32_t>(c.size() - start));
  return result.string();
}

}  // namespace

namespace ks::url {

// A ".." right below the root goes alone, so the root stays; a relative
// path keeps the ".." it cannot resolve.
void appendStandardizedPath(const unichar* c, uint32_t n, Text* out) {
  if (n == 0) return;
  std::vector<KSRange> parts = split(c, n);
  bool absolute = parts.front().length == 0;
  bool trailing = parts.size() > 1 && parts.back().length == 0;
  std::vector<KSRange> kept;
  for (size_t i = absolute ? 1 : 0; i < parts.size() - (trailing ? 1 : 0); i++) {
    KSRange part = parts[i];
    int dots = dotSegment(c + part.location, part.length);
    if (dots == 1) continue;
    if (dots == 2) {
      if (!kept.empty() && dotSegment(c + kept.back().location, kept.back().length) != 2) {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    kept.push_back(part);
  }
  if (absolute) out->append('/');
  for (size_t i = 0; i < kept.size(); i++) {
    if (i) out->append('/');
    out->append(c + kept[i].location, kept[i].length);
  }
  if (!absolute && kept.empty()) out->append('.');
  if (trailing && (!absolute || !kept.empty())) out->append('/');
}

void appendStandardizedPath(const unichar* c, uint32_t n, bool authority, Text* out) {
  size_t start = out->characters.size();
  appendStandardizedPath(c, n, out);
  std::vector<unichar>& t = out->characters;
  if (!authority && t.size() - start >= 2 && t[start] == '/' && t[start + 1] == '/') {
    const unichar dot[] = {'/', '.'};
    t.insert(t.begin() + static_cast<ptrdiff_t>(start), dot, dot + 2);
  }
}

}  // namespace ks::url

KS_REGISTER_CATEGORY(KSString, KSURLPathUtilities,
                     {ks::method<standardizedURLPath>("standardizedURLPath"),
                      ks::method<standardizedNativePath>("standardizedNativePath"),
                      ks::method<stringByRemovingPercentEscapes>("stringByRemovingPercentEscapes"),
                      ks::method<stringByAddingPercentEscapes>("stringByAddingPercentEscapes"),
                      ks::method<urlPathRelativeToPath>("urlPathRelativeToPath:"),
                      ks::method<urlPathByAppendingComponent>("urlPathByAppendingComponent:"),
                      ks::method<urlPathByDeletingLastComponent>("urlPathByDeletingLastComponent")});
