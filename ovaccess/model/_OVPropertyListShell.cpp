// The shared property-list keeping of the attribute, relationship and stored
// procedure shells: the kept list is an immutable copy, and the name written
// back is always the current one.
#include "ovaccess/model/_OVPropertyListShell.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace ov {

void shellSetName(KSString** field, KSString* name) {
  KSString* old = *field;
  *field = name ? ks::as<KSString>(name->copy()) : nullptr;
  if (old) old->release();
}

void shellReadPropertyList(KSDictionary* plist, KSDictionary** kept, KSString** name) {
  KSDictionary* old = *kept;
  *kept = plist ? ks::as<KSDictionary>(plist->copy()) : nullptr;
  if (old) old->release();
  id value = plist ? plist->objectForKey(ks::str<"name">()) : nullptr;
  shellSetName(name, value && ks::rootFace(value)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value)
                                                                                       : nullptr);
}

void shellEncodePropertyList(KSDictionary* kept, KSString* name, KSMutableDictionary* plist) {
  if (kept) plist->addEntriesFromDictionary(kept);
  if (name)
    plist->setObject_forKey(name, ks::str<"name">());
  else
    plist->removeObjectForKey(ks::str<"name">());
}

}  // namespace ov
