// hashTableFromArray: a hash table holding an array's elements, made with
// the caller's callbacks, so equal elements collapse as those callbacks say.
#include "ovcontrol/OVHashTableFromArray.h"

#include "keelson/collections/KSArray.h"

KSHashTable* hashTableFromArray(KSArray* array, KSHashTableCallBacks callbacks, KSZone* zone) {
  uint32_t count = array->count();
  KSHashTable* table = KSCreateHashTableWithZone(callbacks, count, zone);
  for (uint32_t i = 0; i < count; i++) KSHashInsert(table, array->objectAtIndex(i));
  return table;
}
