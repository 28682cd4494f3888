// The ordered heap's functions. Insertion moves the new item up past
// parents that compare strictly greater; removal moves the last item down
// past children that compare strictly smaller, taking the right child only
// when it is strictly smaller than the left. Strict comparisons keep equal
// items in their order of arrival along each path.
#include "velora/server/VLOrderedHeap.h"

#include <cstdint>

namespace {

int compareInts(VLOrderedHeap*, void* a, void* b) {
  intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);  // the items are numbers here
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

extern "C" {

VLOrderedHeap* VLCreateOrderedHeapFromZone(VLOrderedHeapCompare compare, uint32_t capacity, KSZone* zone) {
  if (!zone) zone = KSDefaultMallocZone();
  auto* heap = static_cast<VLOrderedHeap*>(KSZoneMalloc(zone, sizeof(VLOrderedHeap)));
  heap->compare = compare ? compare : compareInts;
  heap->count = 0;
  heap->capacity = capacity;
  heap->items = capacity ? static_cast<void**>(KSZoneMalloc(zone, capacity * sizeof(void*))) : nullptr;
  heap->zone = zone;
  return heap;
}

void VLFreeOrderedHeap(VLOrderedHeap* heap) {
  if (!heap) return;
  if (heap->items) KSZoneFree(heap->zone, heap->items);
  KSZoneFree(heap->zone, heap);
}

uint32_t VLCountOrderedHeap(VLOrderedHeap* heap) { return heap->count; }

void VLAddToOrderedHeap(VLOrderedHeap* heap, void* item) {
  if (heap->count == heap->capacity) {
    uint32_t grown = heap->capacity * 2 + 1;
    heap->items = static_cast<void**>(KSZoneRealloc(heap->zone, heap->items, grown * sizeof(void*)));
    heap->capacity = grown;
  }
  uint32_t at = heap->count++;
  while (at > 0) {
    uint32_t parent = (at - 1) / 2;
    // Only a strictly greater parent moves down.
    if (heap->compare(heap, heap->items[parent], item) <= 0) break;
    heap->items[at] = heap->items[parent];
    at = parent;
  }
  heap->items[at] = item;
}

void* VLMinimumOfOrderedHeap(VLOrderedHeap* heap) { return heap->count ? heap->items[0] : nullptr; }

void* VLRemoveMinimumOfOrderedHeap(VLOrderedHeap* heap) {
  if (!heap->count) return nullptr;
  void* minimum = heap->items[0];
  uint32_t count = --heap->count;
  if (!count) return minimum;
  void* placed = heap->items[count];
  uint32_t at = 0;
  for (;;) {
    uint32_t child = 2 * at + 1;
    if (child >= count) break;
    // The right child only when strictly smaller than the left.
    if (child + 1 < count && heap->compare(heap, heap->items[child + 1], heap->items[child]) < 0) child++;
    if (heap->compare(heap, heap->items[child], placed) >= 0) break;
    heap->items[at] = heap->items[child];
    at = child;
  }
  heap->items[at] = placed;
  return minimum;
}
}
