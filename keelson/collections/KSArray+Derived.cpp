// Arrays derived from an array (added, applied, excluded, restricted,
// sub-ranged), the joined text of its elements, sending a selector to every
// element, and the enumerators. Results are new autoreleased immutable
// arrays; an empty result, where a case says so, is the shared empty array
// without a reference of its own. The receiver never changes.
#include <algorithm>
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
constexpr uint32_t kChunk = ks::ObjectBuffer::kOnStack;

KSArray* plainCopy(KSArray* array) { return KSArray::class_()->arrayWithArray_copyItems(array, NO); }
KSArray* newArrayOf(const id* objects, uint32_t count) {
  return KSArray::class_()->arrayWithObjects_count(objects, count);
}

// The receiver's elements in a buffer with room for extra more behind them.
struct Elements {
  ks::ObjectBuffer items;
  uint32_t count;
  Elements(KSArray* array, uint32_t extra) : items(array->count() + extra), count(array->count()) {
    array->getObjects_range(items.data(), KSRange{0, count});
  }
};

id arrayByAddingObjectsCount(KSArray* self, SEL, const id* objects, uint32_t count) {
  uint32_t n = self->count();
  if (count == 0) return n == 0 ? ks::emptyArray() : plainCopy(self);
  if (n == 0) return newArrayOf(objects, count);
  Elements all(self, count);
  std::copy(objects, objects + count, all.items.data() + n);
  return newArrayOf(all.items.data(), n + count);
}

id arrayByAddingObject(KSArray* self, SEL _cmd, id object) {
  if (!object) _KSArrayRaiseInsertNilException(_KSMethodExceptionProem(self, _cmd));
  return self->arrayByAddingObjects_count(&object, 1);
}

id arrayByAddingObjectsFromArray(KSArray* self, SEL, KSArray* other) {
  uint32_t theirs = other ? other->count() : 0;
  if (theirs == 0) return plainCopy(self);
  Elements all(self, theirs);
  other->getObjects_range(all.items.data() + all.count, KSRange{0, theirs});
  return newArrayOf(all.items.data(), all.count + theirs);
}

id arrayByApplyingSelector(KSArray* self, SEL, SEL selector) {
  if (self->count() == 0) return ks::emptyArray();
  Elements all(self, 0);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < all.count; i++)
    if (id result = ks::send<id>(all.items[i], selector)) all.items[kept++] = result;
  return newArrayOf(all.items.data(), kept);
}

// The receiver's elements, in order, that a search of other finds (keep)
// or does not find (!keep).
id filtered(KSArray* self, KSArray* other, BOOL identical, bool keep) {
  if (self->count() == 0) return ks::emptyArray();
  uint32_t theirs = other ? other->count() : 0;
  if (theirs == 0) return plainCopy(self);
  Elements all(self, 0);
  ks::ObjectBuffer others(theirs);
  other->getObjects_range(others.data(), KSRange{0, theirs});
  uint32_t kept = 0;
  for (uint32_t i = 0; i < all.count; i++) {
    bool found = _ArrayIndexOfObject(others.data(), theirs, all.items[i], identical, YES) != KSNotFound;
    if (found == keep) all.items[kept++] = all.items[i];
  }
  return newArrayOf(all.items.data(), kept);
}

id arrayByExcludingObjectsInArrayIdentical(KSArray* self, SEL, KSArray* other, BOOL identical) {
  return filtered(self, other, identical, false);
}

id arrayByExcludingObjectsInArray(KSArray* self, SEL, KSArray* other) {
  return self->arrayByExcludingObjectsInArray_identical(other, NO);
}

id arrayByExcludingIdenticalObjectsInArray(KSArray* self, SEL, KSArray* other) {
  return self->arrayByExcludingObjectsInArray_identical(other, YES);
}

id arrayByExcludingToObjectsInArray(KSArray* self, SEL, KSArray* other) { return filtered(self, other, NO, true); }

id subarrayWithRange(KSArray* self, SEL _cmd, KSRange range) {
  uint32_t n = self->count();
  if (!ks::rangeWithin(range, n))
    _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), ks::rangeEnd(range) - 1, n);
  if (range.length == 0) return ks::emptyArray();
  ks::ObjectBuffer items(range.length);
  self->getObjects_range(items.data(), range);
  return newArrayOf(items.data(), range.length);
}

// ---- Joining.

KSString* describe(id object) { return ks::send<KSString*>(object, sel<"description">()); }

id componentsJoinedByString(KSArray* self, SEL, KSString* separator) {
  uint32_t n = self->count();
  if (n == 0) return __KSEmptyString;
  if (n == 1) return KSAutorelease(describe(self->objectAtIndex(0))->copyWithZone(nullptr));
  uint32_t sepLength = separator ? separator->length() : 0;
  ks::ScratchBuffer<unichar, 256> sep(sepLength);
  if (sepLength) separator->getCharacters_range(sep.data(), KSRange{0, sepLength});
  // Grown before each batch to hold the batch's texts, each followed by the separator.
  unichar* text = nullptr;
  uint64_t length = 0;
  ks::Undo freeText([&] { KSZoneFree(nullptr, text); });
  constexpr uint32_t kBatch = 64;
  id batch[kBatch];
  KSString* descriptions[kBatch];
  uint32_t lengths[kBatch];
  for (uint32_t start = 0; start < n; start += kBatch) {
    uint32_t size = std::min(kBatch, n - start);
    self->getObjects_range(batch, KSRange{start, size});
    uint64_t adding = 0;
    for (uint32_t i = 0; i < size; i++) {
      descriptions[i] = describe(batch[i]);
      lengths[i] = descriptions[i] ? descriptions[i]->length() : 0;
      adding += uint64_t(lengths[i]) + sepLength;
    }
    text = static_cast<unichar*>(KSZoneRealloc(nullptr, text, size_t(length + adding) * sizeof(unichar)));
    for (uint32_t i = 0; i < size; i++) {
      if (lengths[i]) descriptions[i]->getCharacters_range(text + length, KSRange{0, lengths[i]});
      length += lengths[i];
      std::copy(sep.data(), sep.data() + sepLength, text + length);
      length += sepLength;
    }
  }
  return KSString::class_()->stringWithCharacters_length(text, uint32_t(length - sepLength));
}

// ---- Performing and enumerating.

void makeObjectsPerformSelectorWithObject(KSArray* self, SEL, SEL selector, id argument) {
  uint32_t n = self->count();
  if (n == 0) return;
  if (ks::isConcreteArray(self)) {
    id* items = ks::concreteArray(self)->_items;
    for (uint32_t i = 0; i < n; i++) ks::send<void>(items[i], selector, argument);
    return;
  }
  id chunk[kChunk];
  for (uint32_t start = 0; start < n; start += kChunk) {
    uint32_t length = std::min(kChunk, n - start);
    self->getObjects_range(chunk, KSRange{start, length});
    for (uint32_t i = 0; i < length; i++) ks::send<void>(chunk[i], selector, argument);
  }
}

void makeObjectsPerformSelector(KSArray* self, SEL, SEL selector) {
  self->makeObjectsPerformSelector_withObject(selector, nil);
}

void makeObjectsPerformWithObject(KSArray* self, SEL, SEL selector, id argument) {
  self->makeObjectsPerformSelector_withObject(selector, argument);
}

void makeObjectsPerform(KSArray* self, SEL, SEL selector) { self->makeObjectsPerformSelector(selector); }

// The concrete classes lend the enumerator their block; any other array's
// elements are copied into a block the enumerator owns.
KSEnumerator* enumerator(KSArray* self, BOOL reverse) {
  uint32_t n = self->count();
  id* list = nullptr;
  BOOL owned = NO;
  if (n && ks::isConcreteArray(self)) {
    list = ks::concreteArray(self)->_items;
  } else if (n) {
    list = static_cast<id*>(KSZoneMalloc(nullptr, size_t(n) * sizeof(id)));
    ks::Undo freeList([list] { KSZoneFree(nullptr, list); });
    self->getObjects_range(list, KSRange{0, n});
    freeList.dismiss();
    owned = YES;
  }
  KSIdEnumerator* walk = KSIdEnumerator::class_()->allocWithZone(KSZoneFromPointer(self));
  return KSAutorelease(walk->initWithObjects_count_target_reverse_freeWhenDone(list, n, self, reverse, owned));
}

id objectEnumerator(KSArray* self, SEL) { return enumerator(self, NO); }
id reverseObjectEnumerator(KSArray* self, SEL) { return enumerator(self, YES); }

}  // namespace

KS_REGISTER_CATEGORY(KSArray, Derived,
                     {
                         ks::method<arrayByAddingObjectsCount>("arrayByAddingObjects:count:"),
                         ks::method<arrayByAddingObject>("arrayByAddingObject:"),
                         ks::method<arrayByAddingObjectsFromArray>("arrayByAddingObjectsFromArray:"),
                         ks::method<arrayByApplyingSelector>("arrayByApplyingSelector:"),
                         ks::method<arrayByExcludingObjectsInArrayIdentical>(
                             "arrayByExcludingObjectsInArray:identical:"),
                         ks::method<arrayByExcludingObjectsInArray>("arrayByExcludingObjectsInArray:"),
                         ks::method<arrayByExcludingIdenticalObjectsInArray>(
                             "arrayByExcludingIdenticalObjectsInArray:"),
                         ks::method<arrayByExcludingToObjectsInArray>("arrayByExcludingToObjectsInArray:"),
                         ks::method<subarrayWithRange>("subarrayWithRange:"),
                         ks::method<componentsJoinedByString>("componentsJoinedByString:"),
                         ks::method<makeObjectsPerformSelectorWithObject>("makeObjectsPerformSelector:withObject:"),
                         ks::method<makeObjectsPerformSelector>("makeObjectsPerformSelector:"),
                         ks::method<makeObjectsPerform>("makeObjectsPerform:"),
                         ks::method<makeObjectsPerformWithObject>("makeObjectsPerform:withObject:"),
                         ks::method<objectEnumerator>("objectEnumerator"),
                         ks::method<reverseObjectEnumerator>("reverseObjectEnumerator"),
                     });
