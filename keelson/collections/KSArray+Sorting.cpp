// Stable sorting of arrays: the merge sort over caller-supplied runs, the
// sorted copies with and without a hint, and sorting a mutable array in
// place. The merge sort only reads its source and writes the destination
// and scratch runs it is handed; equal elements always keep their order.
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

using ks::sel;

// The order check pays from this many elements on.
constexpr uint32_t kCheckOrderFrom = 64;

// A sort buffer: the elements, then room for the destination and scratch runs.
struct SortBuffer {
  ks::ObjectBuffer words;
  uint32_t count;
  explicit SortBuffer(uint32_t n) : words(size_t(n) * 3), count(n) {}
  id* source() { return words.data(); }
  id* sort(KSSortFunction compare, void* context) {
    return _KSMergeSort(count, source(), source() + count, source() + 2 * size_t(count), compare, context,
                        count >= kCheckOrderFrom);
  }
};

id sortedArrayUsingFunctionContext(KSArray* self, SEL, KSSortFunction compare, void* context) {
  uint32_t n = self->count();
  if (n == 0) return ks::emptyArray();
  if (n == 1) return KSArray::class_()->arrayWithArray_copyItems(self, NO);
  SortBuffer buffer(n);
  self->getObjects_range(buffer.source(), KSRange{0, n});
  return KSArray::class_()->arrayWithObjects_count(buffer.sort(compare, context), n);
}

id sortedArrayUsingSelector(KSArray* self, SEL, SEL comparator) {
  return self->sortedArrayUsingFunction_context(_KSUseParamAsSortSelector, const_cast<obrt_selector*>(comparator));
}

KSData* sortedArrayHint(KSArray* self, SEL) {
  uint32_t n = self->count();
  KSMutableData* hint = KSMutableData::class_()->dataWithCapacity(n * 4);
  ks::ObjectBuffer items(n);
  self->getObjects_range(items.data(), KSRange{0, n});
  for (uint32_t i = 0; i < n; i++) hint->serializeInt(int32_t(ks::send<uint32_t>(items[i], sel<"hash">())));
  return hint;
}

// The elements are first laid out in the hinted order: each found by its
// hash in a map of hash to element. Elements whose hash is the map's
// not-a-key marker, or repeats one already mapped, wait at the back. An
// order close to the hinted one then sorts with few comparisons.
id sortedArrayUsingFunctionContextHint(KSArray* self, SEL _cmd, KSSortFunction compare, void* context, KSData* hint) {
  uint32_t n = self->count();
  if (n <= 3) return self->sortedArrayUsingFunction_context(compare, context);
  ks::ObjectBuffer items(n);
  self->getObjects_range(items.data(), KSRange{0, n});
  id* buffer = static_cast<id*>(KSZoneMalloc(nullptr, size_t(n) * 3 * sizeof(id)));
  ks::Undo freeBuffer([buffer] { KSZoneFree(nullptr, buffer); });
  KSMapTable* map = KSCreateMapTableWithZone(KSIntMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, n * 3, nullptr);
  ks::Undo freeMap([map] { KSFreeMapTable(map); });
  auto key = [](uint32_t hash) { return reinterpret_cast<const void*>(intptr_t(int32_t(hash))); };
  uint32_t aside = n;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t hash = ks::send<uint32_t>(items[i], sel<"hash">());
    if (hash == 0x80000000u || KSMapMember(map, key(hash), nullptr, nullptr))
      buffer[--aside] = items[i];
    else
      KSMapInsertKnownAbsent(map, key(hash), items[i]);
  }
  uint32_t placed = 0;
  uint32_t words = hint ? hint->length() / 4 : 0;
  if (words) {
    ks::ScratchBuffer<uint32_t, 256> hashes(words);
    hint->deserializeInts_count_atIndex(hashes.data(), words, 0);
    for (uint32_t i = 0; i < words && placed < aside; i++) {
      void* element = nullptr;
      if (!KSMapMember(map, key(hashes[i]), nullptr, &element)) continue;
      buffer[placed++] = static_cast<id>(element);
      KSMapRemove(map, key(hashes[i]));
    }
  }
  KSMapEnumerator walk = KSEnumerateMapTable(map);
  void *k, *element;
  while (KSNextMapEnumeratorPair(&walk, &k, &element) && placed < aside) buffer[placed++] = static_cast<id>(element);
  if (placed != aside)
    KSLog(ks::str<"%@: broken invariant, %d != %d">(), _KSMethodExceptionProem(self, _cmd), placed, aside);
  id* sorted = _KSMergeSort(n, buffer, buffer + n, buffer + 2 * size_t(n), compare, context, YES);
  return KSArray::class_()->arrayWithObjects_count(sorted, n);
}

id sortedArrayUsingSelectorHint(KSArray* self, SEL, SEL comparator, KSData* hint) {
  return self->sortedArrayUsingFunction_context_hint(_KSUseParamAsSortSelector, const_cast<obrt_selector*>(comparator), hint);
}

// ---- In place.

// Any other kind of mutable array gets the sorted order back through its
// primitive, holding every element meanwhile so none goes away half way.
void sortUsingFunctionContext(KSMutableArray* self, SEL, KSSortFunction compare, void* context) {
  uint32_t n = self->count();
  if (n <= 1) return;
  SortBuffer buffer(n);
  self->getObjects_range(buffer.source(), KSRange{0, n});
  id* sorted = buffer.sort(compare, context);
  if (ks::isConcreteMutableArray(self)) {
    memcpy(ks::concreteArray(self)->_items, sorted, size_t(n) * sizeof(id));
    return;
  }
  for (uint32_t i = 0; i < n; i++) KSRetain(sorted[i]);
  ks::Undo releaseAll([&] {
    for (uint32_t i = 0; i < n; i++) KSRelease(sorted[i]);
  });
  for (uint32_t i = 0; i < n; i++) self->replaceObjectAtIndex_withObject(i, sorted[i]);
}

void sortUsingSelector(KSMutableArray* self, SEL, SEL comparator) {
  self->sortUsingFunction_context(_KSUseParamAsSortSelector, const_cast<obrt_selector*>(comparator));
}

// Three elements in at most three comparisons, equal ones kept in order.
id* sortThree(id* s, id* d, KSSortFunction compare, void* context) {
  bool first = compare(s[0], s[1], context) > 0;
  bool second = compare(s[1], s[2], context) > 0;
  if (!first && !second) return s;
  id a = s[0], b = s[1], c = s[2];
  auto put = [d](id x, id y, id z) {
    d[0] = x;
    d[1] = y;
    d[2] = z;
  };
  if (first && second)
    put(c, b, a);
  else if (first)
    compare(a, c, context) > 0 ? put(b, c, a) : put(b, a, c);
  else
    compare(a, c, context) > 0 ? put(c, a, b) : put(a, c, b);
  return d;
}

}  // namespace

extern "C" {

id* _KSMergeSort(uint32_t count, id* source, id* destination, id* scratch, KSSortFunction compare, void* context,
                 BOOL checkOrder) {
  if (count <= 1) return source;
  if (count == 2) {
    if (compare(source[0], source[1], context) <= 0) return source;
    destination[0] = source[1];
    destination[1] = source[0];
    return destination;
  }
  if (count == 3) return sortThree(source, destination, compare, context);
  uint32_t h = count / 2, r = count - h;
  id* first = _KSMergeSort(h, source, scratch, destination, compare, context, checkOrder);
  id* second = _KSMergeSort(r, source + h, scratch + h, destination, compare, context, checkOrder);
  if (checkOrder && compare(first[h - 1], second[0], context) <= 0) {
    if (first == source && second == source + h) return source;
    memcpy(destination, first, size_t(h) * sizeof(id));
    memcpy(destination + h, second, size_t(r) * sizeof(id));
    return destination;
  }
  // An equal pair gives up only the first run's head: taking both heads in
  // one step would put the second run's element before the first run's
  // later equal ones, and the sort would not be stable.
  uint32_t i = 0, j = 0, k = 0;
  while (i < h && j < r) {
    if (compare(first[i], second[j], context) <= 0)
      destination[k++] = first[i++];
    else
      destination[k++] = second[j++];
  }
  if (i < h) memcpy(destination + k, first + i, size_t(h - i) * sizeof(id));
  if (j < r) memcpy(destination + k, second + j, size_t(r - j) * sizeof(id));
  return destination;
}

int _KSUseParamAsSortSelector(id a, id b, void* selector) {
  return ks::send<int>(a, static_cast<SEL>(selector), b);
}

}  // extern "C"

KS_REGISTER_CATEGORY(KSArray, Sorting,
                     {
                         ks::method<sortedArrayUsingFunctionContext>("sortedArrayUsingFunction:context:"),
                         ks::method<sortedArrayUsingSelector>("sortedArrayUsingSelector:"),
                         ks::method<sortedArrayHint>("sortedArrayHint"),
                         ks::method<sortedArrayUsingFunctionContextHint>("sortedArrayUsingFunction:context:hint:"),
                         ks::method<sortedArrayUsingSelectorHint>("sortedArrayUsingSelector:hint:"),
                     });
KS_REGISTER_CATEGORY(KSMutableArray, Sorting,
                     {
                         ks::method<sortUsingFunctionContext>("sortUsingFunction:context:"),
                         ks::method<sortUsingSelector>("sortUsingSelector:"),
                     });
