// The category OVArrayWithObjectsNotInArray of KSArray: differences by
// identity, index lists as arrays of numbers, and searches by key path.
// Each answers a new array (or an index); the receiver never changes.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id arrayWithObjectsNotInArray(KSArray* self, SEL, KSArray* other) {
  uint32_t count = self->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id element = self->objectAtIndex(i);
    if (!other->containsObjectIdenticalTo(element)) result->addObject(element);
  }
  return result;
}

id indexesForObjectsIdenticalTo(KSArray* self, SEL, KSArray* other) {
  uint32_t count = other->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t index = self->indexOfObjectIdenticalTo(other->objectAtIndex(i));
    if (index != KSNotFound) result->addObject(KSNumber::class_()->numberWithUnsignedInt(index));
  }
  return result;
}

id objectsAtIndexes(KSArray* self, SEL, KSArray* indexes) {
  uint32_t count = indexes->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    int index = ks::as<KSNumber>(indexes->objectAtIndex(i))->intValue();
    result->addObject(self->objectAtIndex(static_cast<uint32_t>(index)));
  }
  return result;
}

id closestMatchingIndexesLessThan(KSArray* self, SEL, uint32_t limit, BOOL selectFirst) {
  uint32_t count = self->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id index = self->objectAtIndex(i);
    if (ks::as<KSNumber>(index)->unsignedIntValue() < limit) result->addObject(index);
  }
  if (result->count() == 0 && count > 0 && limit > 0) {
    result->addObject(KSNumber::class_()->numberWithUnsignedInt(selectFirst ? 0 : limit - 1));
  }
  return result;
}

id valueAtPath(id element, KSString* path) { return ks::send<id>(element, sel<"valueForKeyPath:">(), path); }

id arrayWithValuesForKey(KSArray* self, SEL, KSString* path) {
  uint32_t count = self->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    if (id value = valueAtPath(self->objectAtIndex(i), path)) result->addObject(value);
  }
  return result;
}

uint32_t indexOfObjectMatchingValue(KSArray* self, SEL, id value, KSString* path) {
  uint32_t count = self->count();
  for (uint32_t i = 0; i < count; i++) {
    if (ks::rootFace(valueAtPath(self->objectAtIndex(i), path))->isEqual(value)) return i;
  }
  return KSNotFound;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, OVArrayWithObjectsNotInArray,
                     {ks::method<arrayWithObjectsNotInArray>("arrayWithObjectsNotInArray:"),
                      ks::method<indexesForObjectsIdenticalTo>("indexesForObjectsIndenticalTo:"),
                      ks::method<objectsAtIndexes>("objectsAtIndexes:"),
                      ks::method<closestMatchingIndexesLessThan>("closestMatchingIndexesLessThan:selectFirstOnNoMatch:"),
                      ks::method<arrayWithValuesForKey>("arrayWithValuesForKey:"),
                      ks::method<indexOfObjectMatchingValue>("indexOfObjectMatchingValue:forKey:")});
