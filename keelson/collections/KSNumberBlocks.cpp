// The per-thread lists of freed number blocks. A thread's record is made at
// its first kept number and emptied into the default zone when the thread
// ends; from then on the thread keeps nothing.
#include "keelson/collections/KSNumberBlocks.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSZone.h"
#include "runtime/obrt.h"
#include "runtime/obrt_block_cache.h"

namespace {

// Instance sizes from 16 to 24 bytes, by size / 8 rounded up. A kept
// block links to the next in its second word, so that its first still
// names the freed-object class and a message sent to it is caught.
constexpr uint32_t kSmallest = 16;
constexpr uint32_t kLargest = 24;
constexpr uint32_t kSizes = kLargest / 8 + 1;
constexpr uint16_t kKeptPerSize = 256;

struct Lists {
  void* heads[kSizes];
  uint16_t counts[kSizes];
  uint16_t limit;  // 0 in the record of a thread that is ending
};

thread_local constinit Lists* threadLists [[gnu::tls_model("initial-exec")]] = nullptr;
constinit Lists keepsNothing{};

// The runtime's own hooks, as the library found them: a number passes
// them by only while they are still the ones installed.
id (*const runtimeZoneAlloc)(Class, uint32_t, KXZone*) = _zoneAlloc;
id (*const runtimeDealloc)(id) = _dealloc;

void*& link(void* block) { return static_cast<void**>(block)[1]; }

// Neither ever changes: asked once, not per number.
KSZone* const defaultZone = KSDefaultMallocZone();
Class const freedClass = obrt_freedObjectClass();

void emptyAtThreadEnd(void* record) {
  auto* lists = static_cast<Lists*>(record);
  threadLists = &keepsNothing;
  for (void* block : lists->heads) {
    while (block) {
      void* next = link(block);
      KSZoneFree(defaultZone, block);
      block = next;
    }
  }
  std::free(lists);
}

[[gnu::noinline]] Lists* makeLists() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, emptyAtThreadEnd);
    return k;
  }();
  auto* lists = static_cast<Lists*>(calloc(1, sizeof(Lists)));
  if (!lists) return &keepsNothing;
  lists->limit = kKeptPerSize;
  pthread_setspecific(key, lists);
  threadLists = lists;
  return lists;
}

}  // namespace

id ks::numberBlocks::take(Class cls) {
  if constexpr (!obrt::blocks::kEnabled) return nil;
  Lists* lists = threadLists;
  uint32_t size = cls->instance_size;
  if (!lists || size < kSmallest || size > kLargest || _zoneAlloc != runtimeZoneAlloc) return nil;
  uint32_t k = (size + 7) / 8;
  void* block = lists->heads[k];
  if (!block) return nil;
  lists->heads[k] = link(block);
  lists->counts[k]--;
  // The two sizes spelled out, so that clearing is a few stores.
  if (size == kSmallest)
    memset(block, 0, kSmallest);
  else if (size == kLargest)
    memset(block, 0, kLargest);
  else
    memset(block, 0, size);
  id object = static_cast<id>(block);
  object->isa = cls;
  ks::recordAllocationEvent(ks::objectAllocated, ks::pointerBits(object), 0);
  return object;
}

void ks::numberBlocks::free(id number) {
  uint32_t size = number->isa->instance_size;
  if (!obrt::blocks::kEnabled || KSZombieEnabled || size < kSmallest || size > kLargest || _dealloc != runtimeDealloc ||
      KSZoneFromPointer(number) != defaultZone) {
    KSDeallocateObject(number);
    return;
  }
  // What KSDeallocateObject does before it frees.
  BOOL (*hook)(id) = __atomic_load_n(&_KSDeallocateObjectHook, __ATOMIC_ACQUIRE);
  if (hook && hook(number)) return;
  ks::recordAllocationEvent(ks::objectFreed, ks::pointerBits(number));
  Lists* lists = threadLists;
  if (__builtin_expect(!lists, 0)) lists = makeLists();
  uint32_t k = (size + 7) / 8;
  if (lists->counts[k] >= lists->limit) {
    _dealloc(number);
    return;
  }
  number->isa = freedClass;
  link(number) = lists->heads[k];
  lists->heads[k] = number;
  lists->counts[k]++;
}

uint32_t ks::numberBlocks::keptCount() {
  Lists* lists = threadLists;
  if (!lists) return 0;
  uint32_t n = 0;
  for (uint16_t c : lists->counts) n += c;
  return n;
}
