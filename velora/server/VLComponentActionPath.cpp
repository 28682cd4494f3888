// The component-action path split. The last segment decides: "digits." at
// its start makes it the context and element IDs, and then the segment
// before it is a page name's last segment when it ends in ".vl", else the
// session ID; otherwise the last segment is the page's (".vl") or the
// session ID.
#include "velora/server/VLComponentActionPath.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSPathStore2.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "velora/server/VLRequestValues.h"

namespace vl {

namespace {

bool endsInComponentExtension(KSString* segment) { return segment->hasSuffix(ks::str<".vl">()); }

// The length of the leading digits when they are followed by ".", else -1.
int64_t contextDigits(KSString* segment) {
  uint32_t length = segment->length();
  uint32_t i = 0;
  while (i < length && segment->characterAtIndex(i) >= '0' && segment->characterAtIndex(i) <= '9') i++;
  return i < length && segment->characterAtIndex(i) == '.' ? int64_t(i) : -1;
}

KSString* sessionIDFromRequest(id request) {
  if (!request) return nil;
  id found = ks::send<id>(request, ks::sel<"formValueForKey:">(), VLRequestValueSessionID);
  if (!found) found = ks::send<id>(request, ks::sel<"cookieValueForKey:">(), VLRequestValueSessionID);
  return ks::as<KSString>(found);
}

// Whether cls deletes a path extension with the string class's own method.
bool deletesExtensionAsStrings(Class cls) {
  SEL deleting = ks::sel<"stringByDeletingPathExtension">();
  return class_lookupMethod(cls, deleting) == class_lookupMethod(KSString::class_(), deleting);
}

// The page name of a page path of one segment: what
// stringByDeletingPathExtension answers, a path string. A segment of no
// slash that ends in ".vl" after at least one character loses just those
// three, so it is made from the segment's characters at once, without the
// path method's working copies.
KSString* pageNameOf(KSString* segment) {
  constexpr uint32_t kShortSegment = 256;
  uint32_t length = segment->length();
  if (length > 3 && length <= kShortSegment && deletesExtensionAsStrings(ks::rootFace(segment)->isa)) {
    unichar c[kShortSegment];
    segment->getCharacters_range(c, KSMakeRange(0, length));
    bool plain = c[length - 3] == '.' && c[length - 2] == 'v' && c[length - 1] == 'l';
    for (uint32_t i = 0; plain && i < length - 3; i++) plain = c[i] != '/';
    if (plain) return ks::paths::newPathString(c, length - 3);
  }
  return segment->stringByDeletingPathExtension();
}

}  // namespace

KSMutableDictionary* componentActionValues(KSArray* segments, id request) {
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  uint32_t count = segments->count();
  if (count == 0) return values;
  KSString* last = ks::as<KSString>(segments->objectAtIndex(count - 1));
  KSString* sessionID = nil;
  uint32_t pageSegments = 0;
  int64_t digits = contextDigits(last);
  if (digits >= 0) {
    uint32_t dot = static_cast<uint32_t>(digits);
    values->setObject_forKey(last->substringToIndex(dot), VLRequestValueContextID);
    values->setObject_forKey(last->substringFromIndex(dot + 1), VLRequestValueSenderID);
    if (count >= 2) {
      KSString* before = ks::as<KSString>(segments->objectAtIndex(count - 2));
      if (endsInComponentExtension(before)) {
        pageSegments = count - 1;
      } else {
        sessionID = before;
        pageSegments = count - 2;
      }
    }
  } else if (endsInComponentExtension(last)) {
    pageSegments = count;
  } else {
    sessionID = last;
    pageSegments = count - 1;
  }
  if (pageSegments == 1) {
    values->setObject_forKey(pageNameOf(ks::as<KSString>(segments->objectAtIndex(0))), VLRequestValuePageName);
  } else if (pageSegments > 1) {
    KSString* page = segments->subarrayWithRange(KSRange{0, pageSegments})->componentsJoinedByString(ks::str<"/">());
    values->setObject_forKey(page->stringByDeletingPathExtension(), VLRequestValuePageName);
  }
  if (!sessionID) sessionID = sessionIDFromRequest(request);
  if (sessionID) values->setObject_forKey(sessionID, VLRequestValueSessionID);
  return values;
}

}  // namespace vl
