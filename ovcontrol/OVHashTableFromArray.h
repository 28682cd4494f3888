// A hash table filled from an array, for the control layer's callers that
// look many objects up by pointer or by their own callbacks.
#pragma once

#include "keelson/collections/KSHashTable.h"

struct KSArray;

extern "C" {
// A new table in zone (nil: the default zone) with callbacks and a capacity
// of the array's count, holding every element of array. The caller frees it.
KSHashTable* hashTableFromArray(KSArray* array, KSHashTableCallBacks callbacks, KSZone* zone);
}
