// The mutable-dictionary part of the category OVPointerBasedManipulation:
// moving entries to other keys (so that keys can be exchanged), overriding
// entries from another dictionary, and keeping only listed keys, by identity.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"

namespace {

// Every value is taken out before any is stored, so (a, b) to (b, a) swaps.
void translateFromKeysToKeys(KSMutableDictionary* self, SEL _cmd, KSArray* from, KSArray* to) {
  uint32_t count = from->count();
  if (count != to->count()) {
    KSException::class_()->raise_format(KSInternalInconsistencyException,
                                        ks::str<"%s - key arrays must contain equal number of keys">(),
                                        sel_getName(_cmd));
  }
  std::vector<id> values(count);
  for (uint32_t i = 0; i < count; i++) {
    id key = from->objectAtIndex(i);
    values[i] = KSRetain(self->objectForKey(key));
    self->removeObjectForKey(key);
  }
  for (uint32_t i = 0; i < count; i++) {
    if (!values[i]) continue;
    self->setObject_forKey(values[i], to->objectAtIndex(i));
    KSRelease(values[i]);
  }
}

void overrideEntries(KSMutableDictionary* self, SEL, KSDictionary* other, KSArray* keys) {
  uint32_t count = keys->count();
  for (uint32_t i = 0; i < count; i++) {
    id key = keys->objectAtIndex(i);
    if (id value = other->objectForKey(key)) self->setObject_forKey(value, key);
  }
}

void removeKeysNotIn(KSMutableDictionary* self, SEL, KSArray* keys) {
  KSArray* present = self->allKeys();
  uint32_t count = present->count();
  for (uint32_t i = 0; i < count; i++) {
    id key = present->objectAtIndex(i);
    if (!keys->containsObjectIdenticalTo(key)) self->removeObjectForKey(key);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableDictionary, OVPointerBasedManipulation,
                     {ks::method<translateFromKeysToKeys>("translateFromKeys:toKeys:"),
                      ks::method<overrideEntries>("overrideEntriesWithObjectsFromDictionary:keys:"),
                      ks::method<removeKeysNotIn>("removeKeysNotIn:")});
