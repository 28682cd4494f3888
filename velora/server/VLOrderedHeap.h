// The ordered heap: a binary min-heap of opaque pointer-sized items in a
// zone, exported as C functions. Item i has children 2i+1 and 2i+2 and item
// 0 is the minimum under the heap's compare function. Items that compare
// equal never pass each other on the way up or down. The heap never touches
// what its items point to: freeing them is the caller's.
//
//   VLOrderedHeap* heap = VLCreateOrderedHeapFromZone(NULL, 0, KSDefaultMallocZone());
//   VLAddToOrderedHeap(heap, (void*)3);
//   void* smallest = VLRemoveMinimumOfOrderedHeap(heap);
//   VLFreeOrderedHeap(heap);
#pragma once

#include <cstdint>

#include "keelson/os/KSZone.h"

struct VLOrderedHeap;

extern "C" {

// Negative when a comes before b, 0 when equal, positive when after.
typedef int (*VLOrderedHeapCompare)(VLOrderedHeap* heap, void* a, void* b);

struct VLOrderedHeap {
  VLOrderedHeapCompare compare;  // compareInts (the items as integers) when none was given
  uint32_t count;                // items held
  uint32_t capacity;             // item slots allocated
  void** items;                  // NULL while capacity is 0
  KSZone* zone;                  // where the record and its items live
};

// A new empty heap in zone; a capacity above 0 allocates that many slots.
VLOrderedHeap* VLCreateOrderedHeapFromZone(VLOrderedHeapCompare compare, uint32_t capacity, KSZone* zone);
// Frees the item slots and the record, not the items.
void VLFreeOrderedHeap(VLOrderedHeap* heap);
uint32_t VLCountOrderedHeap(VLOrderedHeap* heap);
// Inserts item; a full heap first grows to twice its capacity plus one.
void VLAddToOrderedHeap(VLOrderedHeap* heap, void* item);
// The minimum, or NULL when the heap is empty.
void* VLMinimumOfOrderedHeap(VLOrderedHeap* heap);
// Removes and answers the minimum, or NULL (count unchanged) when empty.
void* VLRemoveMinimumOfOrderedHeap(VLOrderedHeap* heap);
}
