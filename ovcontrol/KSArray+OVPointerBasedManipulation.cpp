// The array part of the category OVPointerBasedManipulation: differences
// and comparisons by identity (the very object), for KSArray and
// KSMutableArray. A large difference looks the excluded objects up in a
// pointer hash table instead of searching the argument for each element.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"

namespace {

// Taken from the receiver's last element to its first; nil when none is left.
id arrayExcludingObjectsInArray(KSArray* self, SEL, KSArray* other) {
  uint32_t otherCount = other->count();
  if (otherCount == 0) return self;
  uint32_t count = self->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  KSHashTable* excluded = nullptr;
  if (static_cast<uint64_t>(count) * otherCount > 99) {
    excluded = KSCreateHashTable(KSNonOwnedPointerHashCallBacks, otherCount);
    for (uint32_t i = 0; i < otherCount; i++) KSHashInsert(excluded, other->objectAtIndex(i));
  }
  for (uint32_t i = count; i > 0; i--) {
    id element = self->objectAtIndex(i - 1);
    bool present = excluded ? KSHashGet(excluded, element) != nullptr : other->containsObjectIdenticalTo(element);
    if (!present) result->addObject(element);
  }
  if (excluded) KSFreeHashTable(excluded);
  return result->count() ? result : nil;
}

id arrayByRemovingObject(KSArray* self, SEL, id object) {
  uint32_t count = self->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id element = self->objectAtIndex(i);
    if (!ks::rootFace(element)->isEqual(object)) result->addObject(element);
  }
  return result;
}

BOOL isIdentical(KSArray* self, SEL, KSArray* other) {
  if (other == self) return YES;
  uint32_t count = self->count();
  if (!other || other->count() != count) return NO;
  for (uint32_t i = 0; i < count; i++) {
    if (self->objectAtIndex(i) != other->objectAtIndex(i)) return NO;
  }
  return YES;
}

BOOL containsIdenticalObjectsInArray(KSArray* self, SEL, KSArray* other) {
  uint32_t count = other->count();
  if (count != self->count()) return NO;
  for (uint32_t i = 0; i < count; i++) {
    if (!self->containsObjectIdenticalTo(other->objectAtIndex(i))) return NO;
  }
  return YES;
}

id mutableShallowCopy(KSMutableArray* self, SEL) { return KSArray::class_()->alloc()->initWithArray(self); }

BOOL addObjectIfAbsent(KSMutableArray* self, SEL, id object) {
  if (self->containsObjectIdenticalTo(object)) return NO;
  self->addObject(object);
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, OVPointerBasedManipulation,
                     {ks::method<arrayExcludingObjectsInArray>("arrayExcludingObjectsInArray:"),
                      ks::method<arrayByRemovingObject>("arrayByRemovingObject:"),
                      ks::method<isIdentical>("isIdentical:"),
                      ks::method<containsIdenticalObjectsInArray>("_containsIdenticalObjectsInArray:")});
KS_REGISTER_CATEGORY(KSMutableArray, OVPointerBasedManipulation,
                     {ks::method<mutableShallowCopy>("shallowCopy"),
                      ks::method<addObjectIfAbsent>("addObjectIfAbsent:")});
