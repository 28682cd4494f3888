// The category VLExtensions of KSDictionary and KSMutableDictionary: prefix
// selections and extractions, nil-tolerant setting, a send to every value,
// and the property-list walks. A deep copy is immutable all the way down.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

// The keys that are strings beginning with prefix, taken before any change.
std::vector<id> keysWithPrefix(KSDictionary* self, KSString* prefix) {
  std::vector<id> keys;
  KSArray* all = self->allKeys();
  uint32_t count = all->count();
  for (uint32_t i = 0; i < count; i++) {
    id key = all->objectAtIndex(i);
    if (ks::rootFace(key)->isKindOfClass(KSString::class_()) && ks::as<KSString>(key)->hasPrefix(prefix))
      keys.push_back(key);
  }
  return keys;
}

KSDictionary* subdictionaryForKeysWithPrefix(KSDictionary* self, SEL, KSString* prefix) {
  KSMutableDictionary* found = KSMutableDictionary::class_()->dictionary();
  for (id key : keysWithPrefix(self, prefix)) found->setObject_forKey(self->objectForKey(key), key);
  return found;
}

void makeObjectsPerformSelectorWithObject(KSDictionary* self, SEL, SEL selector, id object) {
  KSEnumerator* values = self->objectEnumerator();
  while (id value = values->nextObject()) ks::send<id>(value, selector, object);
}

// Every key and value is asked, also after one answered YES.
bool anyEntryMutable(KSDictionary* self) {
  bool mutable_ = false;
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) {
    if (ks::rootFace(key)->_vlIsMutable()) mutable_ = true;
    if (ks::rootFace(self->objectForKey(key))->_vlIsMutable()) mutable_ = true;
  }
  return mutable_;
}

BOOL dictionaryIsMutable(KSDictionary* self, SEL) { return anyEntryMutable(self) ? YES : NO; }

id dictionaryDeepCopy(KSDictionary* self, SEL) {
  std::vector<id> keys, values;
  KSEnumerator* enumerator = self->keyEnumerator();
  while (id key = enumerator->nextObject()) {
    keys.push_back(ks::rootFace(key)->_vlDeepCopy());
    values.push_back(ks::rootFace(self->objectForKey(key))->_vlDeepCopy());
  }
  KSDictionary* copy = KSDictionary::class_()->alloc()->initWithObjects_forKeys_count(
      values.data(), keys.data(), static_cast<uint32_t>(keys.size()));
  for (id key : keys) KSRelease(key);
  for (id value : values) KSRelease(value);
  return copy;
}

id extractObjectForKey(KSMutableDictionary* self, SEL, id key) {
  id object = KSRetain(self->objectForKey(key));
  if (object) self->removeObjectForKey(key);
  return KSAutorelease(object);
}

void setObjectOrNilForKey(KSMutableDictionary* self, SEL, id object, id key) {
  if (object) self->setObject_forKey(object, key);
}

KSDictionary* extractObjectsForKeysWithPrefix(KSMutableDictionary* self, SEL, KSString* prefix, BOOL removePrefix) {
  KSMutableDictionary* found = KSMutableDictionary::class_()->dictionary();
  uint32_t cut = prefix->length();
  for (id key : keysWithPrefix(self, prefix)) {
    id newKey = removePrefix ? ks::as<KSString>(key)->substringFromIndex(cut) : key;
    found->setObject_forKey(self->objectForKey(key), newKey);
    self->removeObjectForKey(key);
  }
  return found;
}

BOOL mutableDictionaryIsMutable(KSMutableDictionary* self, SEL) {
  KSLog(str<"%@: is mutable\n%@.">(), self->getClass(), self);
  anyEntryMutable(self);
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, VLExtensions,
                     {ks::method<subdictionaryForKeysWithPrefix>("_subdictionaryForKeysWithPrefix:"),
                      ks::method<makeObjectsPerformSelectorWithObject>("_makeObjectsPerformSelector:withObject:"),
                      ks::method<dictionaryIsMutable>("_vlIsMutable"),
                      ks::method<dictionaryDeepCopy>("_vlDeepCopy")});
KS_REGISTER_CATEGORY(KSMutableDictionary, VLExtensions,
                     {ks::method<extractObjectForKey>("_extractObjectForKey:"),
                      ks::method<setObjectOrNilForKey>("_setObjectOrNil:forKey:"),
                      ks::method<extractObjectsForKeysWithPrefix>("_extractObjectsForKeysWithPrefix:removePrefix:"),
                      ks::method<mutableDictionaryIsMutable>("_vlIsMutable")});
