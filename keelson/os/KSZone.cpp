// Zones over the runtime's zone records. Blocks are always freed and resized
// through the zone that holds them, so a child zone's record of its live
// blocks never keeps an address that the heap has handed to someone else.
#include "keelson/os/KSZone.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_zone_flags.h"

namespace {

// Callers of the zone functions never test for null, so running out of
// memory ends the process here rather than in some later dereference.
[[noreturn]] void allocationFailed(const char* function, size_t size) {
  _KSBasicStdErrLog("*** %s: out of memory allocating %zu bytes\n", function, size);
  if (KSHangOnMallocError) {
    _KSBasicStdErrLog("*** waiting for a debugger (KSHangOnMallocError)\n");
    for (;;) pause();
  }
  abort();
}

uintptr_t word(const void* p) { return ks::pointerBits(p); }

}  // namespace

namespace {
// The default zone's address never changes: asked once. Null when asked
// from another file's initialisation before this one's, which then goes
// to the runtime.
KSZone* const theDefaultZone = KXDefaultMallocZone();
}  // namespace

extern "C" {

KSZone* KSDefaultMallocZone(void) { return KXDefaultMallocZone(); }

KSZone* KSCreateZone(size_t startSize, size_t granularity, BOOL canFree) {
  if (startSize == 0) startSize = KSPageSize();
  if (granularity == 0) granularity = KSPageSize();
  KSZone* zone = KXCreateChildZone(KSDefaultMallocZone(), startSize, granularity, canFree);
  ks::recordAllocationEvent(ks::zoneCreated, word(zone), startSize, granularity, static_cast<uintptr_t>(canFree));
  return zone;
}

void KSRecycleZone(KSZone* zone) {
  ks::recordAllocationEvent(ks::zoneRecycled, word(zone));
  if (zone && zone != KSDefaultMallocZone()) KXMergeZone(zone);
}

void* KSZoneMalloc(KSZone* zone, size_t size) {
  if (!zone) zone = KSDefaultMallocZone();
  void* block = zone->malloc(zone, size);
  if (!block) allocationFailed("KSZoneMalloc", size);
  ks::recordAllocationEvent(ks::blockAllocated, word(block), word(zone), size, 0);
  return block;
}

void* KSZoneCalloc(KSZone* zone, size_t count, size_t size) {
  if (!zone) zone = KSDefaultMallocZone();
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) allocationFailed("KSZoneCalloc", SIZE_MAX);
  void* block = zone->malloc(zone, total);
  if (!block) allocationFailed("KSZoneCalloc", total);
  memset(block, 0, total);
  ks::recordAllocationEvent(ks::zeroedBlockAllocated, word(block), word(zone), total, 0);
  return block;
}

void* KSZoneRealloc(KSZone* zone, void* block, size_t size) {
  if (!zone) zone = block ? KXZoneFromPtr(block) : KSDefaultMallocZone();
  void* moved = zone->realloc(zone, block, size);
  if (!moved) allocationFailed("KSZoneRealloc", size);
  ks::recordAllocationEvent(ks::blockReallocated, word(block), word(zone), size, word(moved));
  return moved;
}

void KSZoneFree(KSZone* zone, void* block) {
  if (!block) return;
  ks::recordAllocationEvent(ks::blockFreed, word(block));
  if (!zone) zone = KXZoneFromPtr(block);
  zone->free(zone, block);
}

void _KSGenericFree(void* block) {
  if (!block) return;
  ks::recordAllocationEvent(ks::blockFreed, word(block));
  KSZone* zone = KXZoneFromPtr(block);
  zone->free(zone, block);
}

void KSSetZoneName(KSZone* zone, KSString* name) {
  const char* text = name->lossyCString();
  if (zone && zone != KSDefaultMallocZone()) KXNameZone(zone, text);
}

KSString* KSZoneName(KSZone* zone) {
  if (!zone) zone = KSDefaultMallocZone();
  return KSString::class_()->stringWithCString(zone->name ? zone->name : "");
}

KSZone* KSZoneFromPointer(void* block) {
  // Asked by every object's zone, mostly while no child zone exists.
  if (block && theDefaultZone && obrt_onlyDefaultZone()) return theDefaultZone;
  return KXZoneFromPtr(block);
}

BOOL KSShouldRetainWithZone(id object, KSZone* zone) {
  if (!zone || zone == KSDefaultMallocZone()) return YES;
  return KXZoneFromPtr(object) == zone ? YES : NO;
}

}  // extern "C"
