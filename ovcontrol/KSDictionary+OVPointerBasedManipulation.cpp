// The category OVPointerBasedManipulation of KSDictionary: a dictionary of
// null values for a list of keys, and the entries of one dictionary that
// another does not hold equally. Both answer nil rather than an empty result.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "ovcontrol/OVNull.h"

namespace {

KSMutableDictionary* dictionaryWithNullValuesForKeys(Class, SEL, KSArray* keys) {
  uint32_t count = keys->count();
  if (count == 0) return nullptr;
  KSMutableDictionary* result = KSMutableDictionary::class_()->dictionaryWithCapacity(count);
  id null = OVNull::class_()->null();
  for (uint32_t i = 0; i < count; i++) result->setObject_forKey(null, keys->objectAtIndex(i));
  return result;
}

// A key the other dictionary lacks counts as a different value.
KSMutableDictionary* dictionaryExcludingEquivalentValuesInDictionary(KSDictionary* self, SEL,
                                                                     KSDictionary* other) {
  KSMutableDictionary* result = nullptr;
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) {
    id value = self->objectForKey(key);
    if (ks::rootFace(value)->isEqual(other->objectForKey(key))) continue;
    if (!result) result = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
    result->setObject_forKey(value, key);
  }
  return result;
}

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, OVPointerBasedManipulation,
                     {ks::method<dictionaryExcludingEquivalentValuesInDictionary>(
                         "dictionaryExcludingEquivalentValuesInDictionary:")},
                     {ks::method<dictionaryWithNullValuesForKeys>("dictionaryWithNullValuesForKeys:")});
