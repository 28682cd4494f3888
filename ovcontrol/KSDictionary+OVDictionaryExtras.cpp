// The category OVDictionaryExtras of KSDictionary: tests over the values,
// yes/no defaults read from text, the null object read as nil, and the
// entries another dictionary changed. The receiver never changes.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"

namespace {

BOOL containsObjectsNotIdenticalTo(KSDictionary* self, SEL, id object) {
  KSEnumerator* values = self->objectEnumerator();
  while (id value = values->nextObject()) {
    if (value != object) return YES;
  }
  return NO;
}

// Case matters: "yes" is neither Y nor N.
BOOL boolValueForKeyDefault(KSDictionary* self, SEL, id key, BOOL fallback) {
  id value = self->objectForKey(key);
  if (!value || !ks::rootFace(value)->isKindOfClass(KSString::class_())) return fallback;
  auto* text = ks::as<KSString>(value);
  if (text->hasPrefix(ks::str<"Y">())) return YES;
  if (text->hasPrefix(ks::str<"N">())) return NO;
  return fallback;
}

id nilEnabledValueForKey(KSDictionary* self, SEL, id key) {
  id value = self->objectForKey(key);
  return value == OVNull::class_()->null() ? nil : value;
}

id shallowMutableCopy(KSDictionary* self, SEL) {
  return KSMutableDictionary::class_()->alloc()->initWithDictionary(self);
}

id changedValuesInDictionary(KSDictionary* self, SEL, KSDictionary* other, KSArray* keys) {
  KSMutableDictionary* changed = nullptr;
  uint32_t count = keys->count();
  for (uint32_t i = 0; i < count; i++) {
    id key = keys->objectAtIndex(i);
    id now = other->objectForKey(key);
    if (ks::rootFace(self->objectForKey(key))->isEqual(now)) continue;
    if (!changed) changed = KSMutableDictionary::class_()->dictionaryWithCapacity(count);
    if (now) changed->setObject_forKey(now, key);
  }
  return changed;
}

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, OVDictionaryExtras,
                     {ks::method<containsObjectsNotIdenticalTo>("containsObjectsNotIdenticalTo:"),
                      ks::method<boolValueForKeyDefault>("boolValueForKey:default:"),
                      ks::method<nilEnabledValueForKey>("nilEnabledValueForKey:"),
                      ks::method<shallowMutableCopy>("shallowMutableCopy"),
                      ks::method<changedValuesInDictionary>("changedValuesInDictionary:withKeys:")});
