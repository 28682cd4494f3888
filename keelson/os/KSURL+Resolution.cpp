// Resolution of a URL against its base: the absolute string, the merged
// path, the standardised URL, and the reverse, a URL made relative to
// another. Every step works on one parsed copy of each string and its
// ranges; the base is always an absolute URL.
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::url::ParsedString;
using ks::url::Text;

KSString* absoluteString(KSURL* self, SEL) {
  KSString* relative = self->relativeString();
  KSURL* base = self->_baseURL;
  if (!base) return relative;
  ParsedString r(relative, false);
  ParsedString s(base->relativeString(), true);
  uint32_t n = r.length();
  KSRange path = r[KSURLPathComponent];
  Text text;
  if (path.location != 0) {
    KSRange scheme = s[KSURLSchemeComponent];
    if (!scheme.length) return relative;
    text.append(s, 0, scheme.length).append(':');
  } else if (path.length && r.characters()[path.location] == '/') {
    text.append(s, 0, s[KSURLPathComponent].location);
  } else if (path.length) {
    text.append(s, 0, s[KSURLPathComponent].location);
    KSString* merged = self->_absoluteURLPath();
    if (!s.hasAuthority() && merged->hasPrefix(ks::str<"//">())) text.append(ks::str<"/.">());
    text.append(merged);
    return text.append(r, path.location + path.length, n).string();
  } else if (r[KSURLParametersComponent].length) {
    text.append(s, 0, s.end(KSURLPathComponent)).append(';');
    return text.append(r, r[KSURLParametersComponent].location, n).string();
  } else if (r[KSURLQueryComponent].length) {
    text.append(s, 0, s.end(KSURLParametersComponent)).append('?');
    return text.append(r, r[KSURLQueryComponent].location, n).string();
  } else {
    text.append(s, 0, s.end(KSURLQueryComponent));
  }
  return text.append(r, 0, n).string();
}

KSString* absoluteURLPath(KSURL* self, SEL) {
  KSURL* base = self->_baseURL;
  KSString* mine = self->_relativeURLPath();
  if (!base) return mine;
  ParsedString r(self->_urlString, false);
  if (r[KSURLPathComponent].location != 0) return mine;
  if (mine->length() == 0) return base->_relativeURLPath();
  if (mine->characterAtIndex(0) == '/') return mine;
  Text joined;
  joined.append(base->_relativeURLPath());
  while (!joined.characters.empty() && joined.characters.back() != '/') joined.characters.pop_back();
  joined.append(mine);
  Text merged;
  ks::url::appendStandardizedPath(joined.characters.data(), static_cast<uint32_t>(joined.characters.size()), &merged);
  return merged.string();
}

KSURL* standardizedURL(KSURL* self, SEL) {
  ParsedString whole(self->absoluteString(), true);
  KSRange path = whole[KSURLPathComponent];
  Text text;
  text.append(whole, 0, path.location);
  ks::url::appendStandardizedPath(whole.characters() + path.location, path.length, whole.hasAuthority(), &text);
  text.append(whole, path.location + path.length, whole.length());
  return KSURL::class_()->URLWithString(text.string());
}

// Whether two schemes or hosts differ: one missing, or unequal ignoring case.
bool differ(KSString* a, KSString* b) {
  if ((a == nil) != (b == nil)) return true;
  return a && a->caseInsensitiveCompare(b) != KSOrderedSame;
}

KSURL* URLRelativeToBaseURL(KSURL* self, SEL, KSURL* base) {
  KSURL* a = self->absoluteURL();
  KSURL* b = base->absoluteURL();
  if (differ(a->scheme(), b->scheme()) || differ(a->host(), b->host())) return a;
  if (a->relativeString()->isEqualToString(b->relativeString())) return a;
  KSString* relative = a->path()->urlPathRelativeToPath(b->path());
  if (!relative) return a;
  ParsedString specifier(a->_urlString, false);
  Text text;
  text.append(relative).append(specifier, specifier.end(KSURLPathComponent), specifier.length());
  return KSURL::class_()->URLWithString_relativeToURL(text.string(), base);
}

}  // namespace

KS_REGISTER_CATEGORY(KSURL, KSURLResolution,
                     {ks::method<absoluteString>("absoluteString"),
                      ks::method<absoluteURLPath>("_absoluteURLPath"),
                      ks::method<standardizedURL>("standardizedURL"),
                      ks::method<URLRelativeToBaseURL>("URLRelativeToBaseURL:")});
