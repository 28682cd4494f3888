// The category OVSnapshots of KSObject: an object's state as a dictionary
// and back, breaking reference cycles, the debugging descriptions, and the
// merge hooks of editing contexts. In a snapshot the null object stands for
// nil, attributes are copies, to-one values the destinations themselves and
// to-many values shallow copies of the arrays.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

id nullForNil(id value) { return value ? value : OVNull::class_()->null(); }

// The receiver's value under each key, stored as made by capture (which
// answers an owned reference), from the last key to the first.
template <class Capture>
void storeKeys(KSArray* keys, KSMutableDictionary* into, Capture capture) {
  for (uint32_t i = keys->count(); i > 0; i--) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i - 1));
    id value = capture(key);
    into->setObject_forKey(nullForNil(value), key);
    KSRelease(value);
  }
}

id snapshot(KSObject* self, SEL) {
  KSArray* attributes = self->attributeKeys();
  KSArray* toOne = self->toOneRelationshipKeys();
  KSArray* toMany = self->toManyRelationshipKeys();
  KSMutableDictionary* result =
      KSMutableDictionary::class_()->dictionaryWithCapacity(attributes->count() + toOne->count() + toMany->count());
  storeKeys(attributes, result, [&](KSString* key) { return ks::rootFace(self->storedValueForKey(key))->copy(); });
  storeKeys(toOne, result, [&](KSString* key) { return KSRetain(self->storedValueForKey(key)); });
  storeKeys(toMany, result, [&](KSString* key) {
    return static_cast<id>(ks::as<KSArray>(self->storedValueForKey(key))->shallowCopy());
  });
  return result;
}

void updateFromSnapshot(KSObject* self, SEL, KSDictionary* snapshot) {
  id null = OVNull::class_()->null();
  KSEnumerator* keys = snapshot->keyEnumerator();
  while (id key = keys->nextObject()) {
    id value = snapshot->objectForKey(key);
    if (value == null) {
      value = nil;
    } else if (ks::rootFace(value)->isKindOfClass(KSArray::class_())) {
      value = ks::as<KSArray>(value)->_mutableCopyFromSnapshot()->autorelease();
    }
    self->takeStoredValue_forKey(value, ks::as<KSString>(key));
  }
}

void clearKeys(KSObject* self, KSArray* keys) {
  uint32_t count = keys->count();
  for (uint32_t i = 0; i < count; i++) self->takeStoredValue_forKey(nil, ks::as<KSString>(keys->objectAtIndex(i)));
}

// The receiver may be freed by the very writes that break its cycles.
void clearProperties(KSObject* self, SEL) {
  KSRetain(self);
  clearKeys(self, self->toOneRelationshipKeys());
  clearKeys(self, self->toManyRelationshipKeys());
  KSRelease(self);
}

id ovShallowDescription(KSObject* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"<%@[%@](0x%x)>">(), ks::classAsObject(self->getClass()),
                                              self->entityName(), static_cast<void*>(self));
}

// A to-many fault is described as it stands, so describing never fires it.
bool isFault(id value) {
  Class faults = obrt_getClass("OVFault");
  return faults && ks::send<BOOL>(faults, sel<"isFault:">(), value);
}

id ovDescription(KSObject* self, SEL) {
  auto* values = ks::as<KSDictionary>(ks::send<id>(self, sel<"valuesForKeys:">(), self->attributeKeys()));
  KSMutableDictionary* all = values ? values->mutableCopy()->autorelease() : KSMutableDictionary::class_()->dictionary();
  KSString* nilText = ks::str<"nil">();
  KSArray* toOne = self->toOneRelationshipKeys();
  for (uint32_t i = 0, n = toOne->count(); i < n; i++) {
    id key = toOne->objectAtIndex(i);
    id value = self->valueForKey(ks::as<KSString>(key));
    all->setObject_forKey(value ? ks::rootFace(value)->ovShallowDescription() : nilText, key);
  }
  KSArray* toMany = self->toManyRelationshipKeys();
  for (uint32_t i = 0, n = toMany->count(); i < n; i++) {
    id key = toMany->objectAtIndex(i);
    id value = self->valueForKey(ks::as<KSString>(key));
    id text = nilText;
    if (value && isFault(value)) {
      text = ks::rootFace(value)->ovShallowDescription();
    } else if (value) {
      text = ks::as<KSArray>(value)->resultsOfPerformingSelector(sel<"ovShallowDescription">());
    }
    all->setObject_forKey(text, key);
  }
  KSDictionary* described = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      self->ovShallowDescription(), ks::str<"self">(), all, ks::str<"values">());
  return described->description();
}

// A to-many value is the pair (added, removed) of a change list: removals
// go first so a member both removed and added ends up present.
void mergeValueForKey(KSObject* self, SEL, id value, KSString* key) {
  if (value && ks::rootFace(value)->isKindOfClass(KSArray::class_())) {
    KSArray* pair = ks::as<KSArray>(value);
    auto* added = ks::as<KSArray>(pair->objectAtIndex(0));
    auto* removed = ks::as<KSArray>(pair->objectAtIndex(1));
    for (uint32_t i = removed->count(); i-- > 0;) self->removeObject_fromPropertyWithKey(removed->objectAtIndex(i), key);
    for (uint32_t i = added->count(); i-- > 0;) self->addObject_toPropertyWithKey(added->objectAtIndex(i), key);
    return;
  }
  self->takeStoredValue_forKey(value == OVNull::class_()->null() ? nil : value, key);
}

void reapplyChangesFromDictionary(KSObject* self, SEL, KSDictionary* changes) {
  KSEnumerator* keys = changes->keyEnumerator();
  while (id key = keys->nextObject()) {
    self->_mergeValue_forKey(changes->objectForKey(key), ks::as<KSString>(key));
  }
}

// The editing context answers an owned array of keys and values in turn.
id changesFromSnapshot(KSObject* self, SEL, KSDictionary* snapshot) {
  // Every object answers editingContext once editing contexts are linked in.
  id context = self->respondsToSelector(sel<"editingContext">()) ? ks::send<id>(self, sel<"editingContext">()) : nil;
  auto* pairs = ks::as<KSArray>(
      ks::send<id>(context, sel<"_newUncommittedChangesForObject:fromSnapshot:">(), self, snapshot));
  uint32_t count = pairs->count();
  KSMutableDictionary* changes = KSMutableDictionary::class_()->dictionaryWithCapacity(count / 2);
  for (uint32_t i = 0; i + 1 < count; i += 2) changes->setObject_forKey(pairs->objectAtIndex(i + 1), pairs->objectAtIndex(i));
  KSRelease(pairs);
  return changes;
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVSnapshots,
                     {ks::method<snapshot>("snapshot"), ks::method<updateFromSnapshot>("updateFromSnapshot:"),
                      ks::method<clearProperties>("clearProperties"),
                      ks::method<ovShallowDescription>("ovShallowDescription"),
                      ks::method<ovDescription>("ovDescription"),
                      ks::method<mergeValueForKey>("_mergeValue:forKey:"),
                      ks::method<reapplyChangesFromDictionary>("reapplyChangesFromDictionary:"),
                      ks::method<changesFromSnapshot>("changesFromSnapshot:")});
