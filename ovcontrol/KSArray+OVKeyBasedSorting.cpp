// The category OVKeyBasedSorting of KSArray and KSMutableArray: a stable
// sort by an array of sort orderings. Each element's value for each key
// path is read at most once per sort, when a comparison first needs it, and
// kept in the element's record; the records and the merge sort's runs live
// in one block for the call, so comparing allocates nothing.
#include <vector>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVSortOrdering.h"

namespace {

using ks::sel;

// The merge sort's shortcut for halves already in order pays from here on.
constexpr uint32_t kPresortedFrom = 64;

// One element's record: the element, then one cached value per ordering
// (nil until read). Records are words of the block, so a record is
// element[0], values at element[1...].
struct SortContext {
  uint32_t orderings;
  KSString** keys;
  SEL* selectors;
  id null;
};

// The merge sort moves records as object-sized words: a record's address
// travels as an id and is turned back here; nothing ever messages it.
id* recordOf(id word) { return reinterpret_cast<id*>(word); }
id asWord(id* record) { return reinterpret_cast<id>(record); }

id cachedValue(id* record, uint32_t i, const SortContext& context) {
  id& slot = record[1 + i];
  if (!slot) {
    slot = ks::rootFace(record[0])->valueForKeyPath(context.keys[i]);
    if (!slot) slot = context.null;
  }
  return slot;
}

int compareRecords(id a, id b, void* contextPointer) {
  const SortContext& context = *static_cast<const SortContext*>(contextPointer);
  id* first = recordOf(a);
  id* second = recordOf(b);
  for (uint32_t i = 0; i < context.orderings; i++) {
    // An ordering decoded without a selector has no comparison to offer.
    if (!context.selectors[i]) continue;
    id left = cachedValue(first, i, context);
    id right = cachedValue(second, i, context);
    int32_t order = ks::send<int32_t>(left, context.selectors[i], right);
    if (order != 0) return order;
  }
  return 0;
}

KSArray* sortedArrayUsingKeyOrderArray(KSArray* self, SEL, KSArray* orderings) {
  uint32_t k = orderings->count();
  if (k == 0) return self;
  uint32_t n = self->count();
  std::vector<KSString*> keys(k);
  std::vector<SEL> selectors(k);
  for (uint32_t i = 0; i < k; i++) {
    OVSortOrdering* ordering = ks::as<OVSortOrdering>(orderings->objectAtIndex(i));
    keys[i] = ordering->key();
    selectors[i] = ordering->selector();
  }
  // The block: the n records, then the three runs of the merge sort
  // (source, destination, scratch).
  size_t recordWords = size_t(n) * (1 + k);
  ks::ObjectBuffer block(recordWords + 3 * size_t(n));
  id* records = block.data();
  id* runs = records + recordWords;
  id* elements = runs + 2 * size_t(n);  // the scratch run holds the elements first
  ks::getElements(self, elements, n);
  for (uint32_t i = 0; i < n; i++) {
    id* record = records + size_t(i) * (1 + k);
    record[0] = elements[i];
    for (uint32_t j = 1; j <= k; j++) record[j] = nil;
    runs[i] = asWord(record);
  }
  SortContext context{k, keys.data(), selectors.data(), OVNull::class_()->null()};
  id* sorted = _KSMergeSort(n, runs, runs + n, runs + 2 * size_t(n), compareRecords, &context, n >= kPresortedFrom);
  // The run the sort did not answer is free again: it takes the elements.
  id* result = sorted == runs ? runs + n : runs;
  for (uint32_t i = 0; i < n; i++) result[i] = recordOf(sorted[i])[0];
  return KSMutableArray::class_()->arrayWithObjects_count(result, n);
}

void sortUsingKeyOrderArray(KSMutableArray* self, SEL, KSArray* orderings) {
  if (orderings->count() == 0) return;
  KSArray* sorted = self->sortedArrayUsingKeyOrderArray(orderings);
  self->removeAllObjects();
  self->addObjectsFromArray(sorted);
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, OVKeyBasedSorting,
                     {ks::method<sortedArrayUsingKeyOrderArray>("sortedArrayUsingKeyOrderArray:")});
KS_REGISTER_CATEGORY(KSMutableArray, OVKeyBasedSorting,
                     {ks::method<sortUsingKeyOrderArray>("sortUsingKeyOrderArray:")});
