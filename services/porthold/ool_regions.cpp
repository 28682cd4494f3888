// Out-of-line regions: handles from a counter that skips 0 and live ones,
// kept in a map table under a lock of their own. A region either stays its
// registrant's memory or belongs to the table, which frees it on release.
#include "services/porthold/ool_regions.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "services/porthold/map_table.h"
#include "services/porthold/system_calls.h"

namespace {

enum Ownership : uint8_t { callers, copied, pages };

struct region {
  void* address;
  uint32_t length;
  Ownership owner;
};

constexpr uint32_t mostRegions = 1u << 20;

pthread_mutex_t regionLock = PTHREAD_MUTEX_INITIALIZER;
map_table* regions = nullptr;
uint32_t lastHandle = 0;

uint32_t hashHandle(const void*, const void* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }
const table_callbacks handleKeys = {hashHandle, __pointer_equal, __no_free};

void* keyOf(uint32_t handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

// Under the lock.
region* find(uint32_t handle) {
  return regions && handle ? static_cast<region*>(__map_get(regions, keyOf(handle))) : nullptr;
}

uint32_t enter(void* address, uint32_t length, Ownership owner) {
  if (!regions) regions = __map_create(&handleKeys, 64);
  if (!regions || __map_count(regions) >= mostRegions) return 0;
  region* r = static_cast<region*>(malloc(sizeof(region)));
  if (!r) return 0;
  *r = {address, length, owner};
  do {
    lastHandle++;
  } while (lastHandle == 0 || find(lastHandle));
  __map_insert(regions, keyOf(lastHandle), r);
  return lastHandle;
}

void freeMemory(region* r) {
  if (r->owner == copied) free(r->address);
  if (r->owner == pages && r->address && r->length) __vm_deallocate_self(r->address, r->length);
}

}  // namespace

extern "C" {

uint32_t msg_ool_register(const void* address, uint32_t length) {
  if (!address && length) return 0;
  pthread_mutex_lock(&regionLock);
  uint32_t handle = enter(const_cast<void*>(address), length, callers);
  pthread_mutex_unlock(&regionLock);
  return handle;
}

kern_return_t msg_ool_region(uint32_t handle, void** address, uint32_t* length) {
  pthread_mutex_lock(&regionLock);
  region* r = find(handle);
  if (r) {
    if (address) *address = r->address;
    if (length) *length = r->length;
  }
  pthread_mutex_unlock(&regionLock);
  return r ? KERN_SUCCESS : KERN_INVALID_NAME;
}

kern_return_t msg_ool_release(uint32_t handle) {
  pthread_mutex_lock(&regionLock);
  region* r = find(handle);
  if (r) __map_remove(regions, keyOf(handle));
  pthread_mutex_unlock(&regionLock);
  if (!r) return KERN_INVALID_NAME;
  freeMemory(r);
  free(r);
  return KERN_SUCCESS;
}

}  // extern "C"

uint32_t __ool_copy(uint32_t handle, uint32_t length) {
  pthread_mutex_lock(&regionLock);
  region* r = find(handle);
  uint32_t made = 0;
  if (r && r->length >= length) {
    void* copy = length ? malloc(length) : nullptr;
    if (copy || !length) {
      if (length) memcpy(copy, r->address, length);
      made = enter(copy, length, copied);
      if (!made) free(copy);
    }
  }
  pthread_mutex_unlock(&regionLock);
  return made;
}

bool __ool_take_over(uint32_t handle, uint32_t length) {
  pthread_mutex_lock(&regionLock);
  region* r = find(handle);
  bool ok = r && r->length >= length;
  if (ok && r->owner == callers) r->owner = pages;
  pthread_mutex_unlock(&regionLock);
  return ok;
}

uint32_t __ool_adopt(void* memory, uint32_t length) {
  pthread_mutex_lock(&regionLock);
  uint32_t handle = enter(memory, length, copied);
  pthread_mutex_unlock(&regionLock);
  if (!handle) free(memory);
  return handle;
}

bool __ool_covers(uint32_t handle, uint32_t length) {
  pthread_mutex_lock(&regionLock);
  region* r = find(handle);
  bool ok = r && r->length >= length;
  pthread_mutex_unlock(&regionLock);
  return ok;
}
