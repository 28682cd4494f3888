// A growable array of ranges (the record is in keelson/objects/KSRange.h),
// used through C functions: the line tables of texts are made of them.
// Indices out of bounds raise KSRangeException "range index (%d) out of
// bounds (%d)".
#pragma once

#include "keelson/objects/KSRange.h"

extern "C" {

// An empty array from the default zone with room for hint rounded down to
// a multiple of 4, plus 4.
KSRangeArray* KSCreateRangeArray(uint32_t hint);
// Frees the storage and the record.
void KSFreeRangeArray(KSRangeArray* array);
uint32_t KSCountRangeArray(KSRangeArray* array);
KSRange KSRangeArrayRangeAtIndex(KSRangeArray* array, uint32_t index);
// Inserts range before index (index == count appends), doubling the
// capacity when the array is full.
void KSRangeArrayInsertRangeAtIndex(KSRangeArray* array, KSRange range, uint32_t index);
}
