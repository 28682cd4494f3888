// The range-array functions.
#include "lexorin/KSRangeArray.h"

#include <cstring>

#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"

namespace {

[[noreturn]] void outOfBounds(uint32_t index, uint32_t count) {
  ks::raise(KSRangeException, "range index (%d) out of bounds (%d)", int(index), int(count));
}

}  // namespace

extern "C" {

KSRangeArray* KSCreateRangeArray(uint32_t hint) {
  KSZone* zone = KSDefaultMallocZone();
  auto* array = static_cast<KSRangeArray*>(KSZoneMalloc(zone, sizeof(KSRangeArray)));
  array->count = 0;
  array->capacity = hint / 4 * 4 + 4;
  array->ranges = static_cast<KSRange*>(KSZoneMalloc(zone, sizeof(KSRange) * array->capacity));
  return array;
}

void KSFreeRangeArray(KSRangeArray* array) {
  if (!array) return;
  array->count = 0;
  KSZoneFree(nullptr, array->ranges);
  KSZoneFree(nullptr, array);
}

uint32_t KSCountRangeArray(KSRangeArray* array) { return array->count; }

KSRange KSRangeArrayRangeAtIndex(KSRangeArray* array, uint32_t index) {
  if (index >= array->count) outOfBounds(index, array->count);
  return array->ranges[index];
}

void KSRangeArrayInsertRangeAtIndex(KSRangeArray* array, KSRange range, uint32_t index) {
  if (index > array->count) outOfBounds(index, array->count);
  if (array->count == array->capacity) {
    array->capacity *= 2;
    array->ranges =
        static_cast<KSRange*>(KSZoneRealloc(nullptr, array->ranges, sizeof(KSRange) * size_t(array->capacity)));
  }
  std::memmove(array->ranges + index + 1, array->ranges + index, sizeof(KSRange) * (array->count - index));
  array->ranges[index] = range;
  array->count++;
}
}
