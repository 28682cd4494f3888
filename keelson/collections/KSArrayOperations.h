// The C-level pieces the array operations share: searches over a C array of
// objects or a range of any array, the stable merge sort and the sort order
// that sends a selector. None of them retains, allocates for itself (the
// range search aside, which copies into a scratch buffer) or changes what
// it is given, except the merge sort writing into the runs it is handed.
#pragma once

#include "keelson/collections/KSArray.h"

extern "C" {

// The index of object among items[0..count): forward the lowest, backward
// the highest index whose element is the object (identical) or is the
// object or equal to it (isEqual: sent to the object, its implementation
// looked up once). KSNotFound for nil or count 0.
uint32_t _ArrayIndexOfObject(const id* items, uint32_t count, id object, BOOL identical, BOOL forward);
// The same over array's elements location to location + length - 1, which
// must lie within it; the index answered is absolute.
uint32_t _KSArrayIndexOfObject(KSArray* array, uint32_t location, uint32_t length, id object, BOOL identical,
                               BOOL forward);

// Sorts source[0..count) stably by compare and answers the C array holding
// the sorted run: source itself or destination. scratch, like destination,
// must have room for count elements; source is only read. With
// checkOrder, two halves already in order are not merged.
id* _KSMergeSort(uint32_t count, id* source, id* destination, id* scratch, KSSortFunction compare, void* context,
                 BOOL checkOrder);
// The sort order of [a selector: b], selector being the context.
int _KSUseParamAsSortSelector(id a, id b, void* selector);

}  // extern "C"

namespace ks {

// Copies array's first count elements into items: one objectAtIndex: at a
// time from a proxy (each is a message to another process), in one
// getObjects:range: from anything else.
inline void getElements(KSArray* array, id* items, uint32_t count) {
  if (count == 0) return;
  if (array->isProxy()) {
    for (uint32_t i = 0; i < count; i++) items[i] = array->objectAtIndex(i);
    return;
  }
  array->getObjects_range(items, KSRange{0, count});
}

}  // namespace ks
