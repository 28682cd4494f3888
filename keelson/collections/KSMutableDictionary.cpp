// The abstract mutable dictionary: creation with a capacity and the
// mutations built on the primitives setObject:forKey: and
// removeObjectForKey:, for subclasses outside the cluster. The concrete
// mutable dictionary overrides what it can do on its store directly.
#include "keelson/collections/KSMutableDictionary.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteDictionary.h"
#include "keelson/collections/KSEnumerator.h"

namespace {

using ks::sel;

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSMutableDictionaryClass) return KSAllocateObject(__KSConcreteMutableDictionaryClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

id dictionaryWithCapacity(Class self, SEL, uint32_t capacity) {
  id dictionary = ks::send<id>(self, sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr));
  return KSAutorelease(ks::as<KSMutableDictionary>(dictionary)->initWithCapacity(capacity));
}

id initWithCapacity(KSMutableDictionary* self, SEL _cmd, uint32_t) {
  _KSRequestConcreteObject(self, _cmd);
  return nil;
}

id initWithObjectsForKeysCount(KSMutableDictionary* self, SEL _cmd, const id* objects, const id* keys,
                               uint32_t count) {
  _KSDictionaryCheckSize(self, _cmd, "count", count);
  self = self->initWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) self->setObject_forKey(objects[i], keys[i]);
  return self;
}

void setObjectForKey(KSMutableDictionary* self, SEL _cmd, id, id) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableDictionary::class_());
}

void removeObjectForKey(KSMutableDictionary* self, SEL _cmd, id) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableDictionary::class_());
}

// The keys are collected first: the dictionary must not change under its
// own enumerator.
void removeAllObjects(KSMutableDictionary* self, SEL) {
  KSArray* keys = self->keyEnumerator()->allObjects();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) self->removeObjectForKey(keys->objectAtIndex(i));
}

void addEntriesFromDictionary(KSMutableDictionary* self, SEL, KSDictionary* other) {
  KSEnumerator* keys = other->keyEnumerator();
  while (id key = keys->nextObject()) self->setObject_forKey(other->objectForKey(key), key);
}

// Setting a dictionary to itself keeps it as it is: emptying it first would
// lose every entry.
void setDictionary(KSMutableDictionary* self, SEL, KSDictionary* other) {
  if (other == self) return;
  self->removeAllObjects();
  self->addEntriesFromDictionary(other);
}

Class classForCoder(KSMutableDictionary*, SEL) { return KSMutableDictionary::class_(); }

}  // namespace

KS_CLASS_DEFINITION(KSMutableDictionary, KSDictionary);
KS_REGISTER_CLASS(KSMutableDictionary, {
        ks::method<initWithCapacity>("initWithCapacity:"),
        ks::method<initWithObjectsForKeysCount>("initWithObjects:forKeys:count:"),
        ks::method<setObjectForKey>("setObject:forKey:"),
        ks::method<removeObjectForKey>("removeObjectForKey:"),
        ks::method<removeAllObjects>("removeAllObjects"),
        ks::method<addEntriesFromDictionary>("addEntriesFromDictionary:"),
        ks::method<setDictionary>("setDictionary:"),
        ks::method<classForCoder>("classForCoder"),
    },
    {
        ks::method<allocWithZone>("allocWithZone:"),
        ks::method<dictionaryWithCapacity>("dictionaryWithCapacity:"),
    });
