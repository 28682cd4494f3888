// The case-insensitive binding lookups (see KSDictionary+CaseInsensitiveKey.h).
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"

#include "keelson/text/KSString.h"

namespace {

id objectForKey(KSDictionary* self, SEL, KSString* key) {
  if (id found = self->objectForKey(key)) return found;
  return key ? self->objectForKey(key->lowercaseString()) : nil;
}

void removeObjectForKey(KSMutableDictionary* self, SEL, KSString* key) {
  if (!key) return;
  self->removeObjectForKey(key->lowercaseString());
  self->removeObjectForKey(key);
}

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, VLCaseInsensitiveKey,
                     {ks::method<objectForKey>("objectForCaseInsensitiveKey:")}, {});
KS_REGISTER_CATEGORY(KSMutableDictionary, VLCaseInsensitiveKey,
                     {ks::method<removeObjectForKey>("removeObjectForCaseInsensitiveKey:")}, {});
