// Searching arrays by equality or identity. Every equality test first
// compares addresses and only then sends isEqual: to the object searched
// for, through its implementation looked up once per search. A search
// never changes the array; a range that does not lie within it raises
// before anything is read.
#include <algorithm>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSRuntimeGlue.h"

namespace {

using ks::sel;
using EqualIMP = BOOL (*)(id, SEL, id);

[[noreturn]] void raiseRange(id self, SEL cmd, KSRange range, uint32_t count) {
  _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, cmd), ks::rangeEnd(range) - 1, count);
}

uint32_t indexOfObjectRangeIdentical(KSArray* self, SEL _cmd, id object, KSRange range, BOOL identical) {
  uint32_t n = self->count();
  if (!ks::rangeWithin(range, n)) raiseRange(self, _cmd, range, n);
  if (!object || n == 0 || range.length == 0) return KSNotFound;
  if (ks::isConcreteArray(self)) {
    uint32_t found =
        _ArrayIndexOfObject(ks::concreteArray(self)->_items + range.location, range.length, object, identical, YES);
    return found == KSNotFound ? KSNotFound : found + range.location;
  }
  return _KSArrayIndexOfObject(self, range.location, range.length, object, identical, YES);
}

uint32_t indexOfObject(KSArray* self, SEL, id object) {
  return self->indexOfObject_range_identical(object, KSRange{0, self->count()}, NO);
}

uint32_t indexOfObjectInRange(KSArray* self, SEL, id object, KSRange range) {
  return self->indexOfObject_range_identical(object, range, NO);
}

uint32_t indexOfObjectIdenticalTo(KSArray* self, SEL, id object) {
  return self->indexOfObject_range_identical(object, KSRange{0, self->count()}, YES);
}

uint32_t indexOfObjectIdenticalToInRange(KSArray* self, SEL, id object, KSRange range) {
  return self->indexOfObject_range_identical(object, range, YES);
}

// An empty array has no index to start from and finds nothing.
uint32_t indexOfStartForward(KSArray* self, SEL _cmd, id object, uint32_t start, BOOL forward) {
  uint32_t n = self->count();
  if (n == 0) return KSNotFound;
  if (start >= n) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), start, n);
  if (!object) return KSNotFound;
  if (forward) return _KSArrayIndexOfObject(self, start, n - start, object, NO, YES);
  return _KSArrayIndexOfObject(self, 0, start + 1, object, NO, NO);
}

BOOL containsObject(KSArray* self, SEL, id object) {
  if (!object || self->count() == 0) return NO;
  return self->indexOfObject(object) != KSNotFound;
}

BOOL containsObjectIdenticalTo(KSArray* self, SEL, id object) {
  if (!object || self->count() == 0) return NO;
  return self->indexOfObjectIdenticalTo(object) != KSNotFound;
}

id firstObjectCommonWithArray(KSArray* self, SEL, KSArray* other) {
  uint32_t theirs = other ? other->count() : 0;
  if (theirs == 0) return nil;
  uint32_t n = self->count();
  ks::ObjectBuffer mine(n), others(theirs);
  self->getObjects_range(mine.data(), KSRange{0, n});
  other->getObjects_range(others.data(), KSRange{0, theirs});
  for (uint32_t i = 0; i < n; i++)
    if (_ArrayIndexOfObject(others.data(), theirs, mine[i], NO, YES) != KSNotFound) return mine[i];
  return nil;
}

uint32_t indexOfAttributeBySelectorEqualToObject(KSArray* self, SEL, SEL selector, id object) {
  if (!object) return KSNotFound;
  uint32_t n = self->count();
  ks::ObjectBuffer items(n);
  self->getObjects_range(items.data(), KSRange{0, n});
  auto isEqual = reinterpret_cast<EqualIMP>(_KSIMPForObjectAndSelector(object, sel<"isEqual:">()));
  for (uint32_t i = 0; i < n; i++) {
    id value = ks::send<id>(items[i], selector);
    if (value == object || isEqual(object, sel<"isEqual:">(), value)) return i;
  }
  return KSNotFound;
}

}  // namespace

extern "C" {

uint32_t _ArrayIndexOfObject(const id* items, uint32_t count, id object, BOOL identical, BOOL forward) {
  if (!object || count == 0) return KSNotFound;
  SEL isEqualSel = sel<"isEqual:">();
  EqualIMP isEqual = identical ? nullptr : reinterpret_cast<EqualIMP>(_KSIMPForObjectAndSelector(object, isEqualSel));
  auto matches = [&](id element) { return element == object || (isEqual && isEqual(object, isEqualSel, element)); };
  if (forward) {
    for (uint32_t i = 0; i < count; i++)
      if (matches(items[i])) return i;
  } else {
    for (uint32_t i = count; i-- > 0;)
      if (matches(items[i])) return i;
  }
  return KSNotFound;
}

uint32_t _KSArrayIndexOfObject(KSArray* array, uint32_t location, uint32_t length, id object, BOOL identical,
                               BOOL forward) {
  if (!object || length == 0) return KSNotFound;
  ks::ObjectBuffer items(length);
  array->getObjects_range(items.data(), KSRange{location, length});
  uint32_t found = _ArrayIndexOfObject(items.data(), length, object, identical, forward);
  return found == KSNotFound ? KSNotFound : found + location;
}

}  // extern "C"

KS_REGISTER_CATEGORY(KSArray, Searching,
                     {
                         ks::method<indexOfObjectRangeIdentical>("indexOfObject:range:identical:"),
                         ks::method<indexOfObject>("indexOfObject:"),
                         ks::method<indexOfObjectInRange>("indexOfObject:inRange:"),
                         ks::method<indexOfObjectIdenticalTo>("indexOfObjectIdenticalTo:"),
                         ks::method<indexOfObjectIdenticalToInRange>("indexOfObjectIdenticalTo:inRange:"),
                         ks::method<indexOfStartForward>("indexOf:::"),
                         ks::method<containsObject>("containsObject:"),
                         ks::method<containsObjectIdenticalTo>("containsObjectIdenticalTo:"),
                         ks::method<firstObjectCommonWithArray>("firstObjectCommonWithArray:"),
                         ks::method<indexOfAttributeBySelectorEqualToObject>(
                             "indexOfAttributeBySelector:equalToObject:"),
                     });
