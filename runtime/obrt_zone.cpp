// Zones. Child zones keep their live blocks in one process-wide map from
// block to zone, guarded by a mutex; the map stays empty, and is never
// consulted, until the first child zone is made. The default zone's small
// blocks go through the calling thread's block cache (obrt_block_cache.h).
#include "runtime/obrt_zone.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "runtime/obrt_block_cache.h"
#include "runtime/obrt_zone_flags.h"

std::atomic<bool> obrt_childZonesExist{false};

namespace {

struct ChildZone {
  KXZone zone;
  KXZone* parent;
};

std::atomic<bool>& childZonesExist = obrt_childZonesExist;

std::mutex& blockLock() {
  static std::mutex m;
  return m;
}

std::unordered_map<void*, KXZone*>& blockOwners() {
  static auto* owners = new std::unordered_map<void*, KXZone*>();
  return *owners;
}

namespace blocks = obrt::blocks;

void* defaultMalloc(KXZone*, size_t size) {
  if (void* p = blocks::take(size)) return p;
  return malloc(size ? size : 1);
}
void* defaultRealloc(KXZone*, void* p, size_t size) { return realloc(p, size ? size : 1); }
void defaultFree(KXZone*, void* p) {
  if (p && !blocks::give(p)) free(p);
}
void defaultDestroy(KXZone*) {}

KXZone defaultZone = {defaultRealloc, defaultMalloc, defaultFree, defaultDestroy, nullptr};

void* childMalloc(KXZone* z, size_t size) {
  void* p = malloc(size ? size : 1);
  if (p) {
    std::lock_guard<std::mutex> g(blockLock());
    blockOwners()[p] = z;
  }
  return p;
}

void* childRealloc(KXZone* z, void* p, size_t size) {
  std::lock_guard<std::mutex> g(blockLock());
  void* q = realloc(p, size ? size : 1);
  if (!q) return nullptr;
  if (p) blockOwners().erase(p);
  blockOwners()[q] = z;
  return q;
}

void childFree(KXZone*, void* p) {
  if (!p) return;
  {
    std::lock_guard<std::mutex> g(blockLock());
    blockOwners().erase(p);
  }
  free(p);
}

void childDestroy(KXZone* z) {
  std::lock_guard<std::mutex> g(blockLock());
  auto& owners = blockOwners();
  for (auto it = owners.begin(); it != owners.end();) {
    if (it->second == z) {
      free(it->first);
      it = owners.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

extern "C" {

KXZone* KXDefaultMallocZone(void) { return &defaultZone; }

KXZone* KXCreateZone(size_t startSize, size_t granularity, int canFree) {
  return KXCreateChildZone(&defaultZone, startSize, granularity, canFree);
}

KXZone* KXCreateChildZone(KXZone* parent, size_t, size_t, int) {
  ChildZone* c = static_cast<ChildZone*>(calloc(1, sizeof(ChildZone)));
  c->zone = KXZone{childRealloc, childMalloc, childFree, childDestroy, nullptr};
  c->parent = parent ? parent : &defaultZone;
  childZonesExist.store(true, std::memory_order_release);
  return &c->zone;
}

void KXMergeZone(KXZone* zone) {
  if (!zone || zone == &defaultZone) return;
  ChildZone* c = reinterpret_cast<ChildZone*>(zone);  // every zone but the default is a ChildZone record
  KXZone* parent = c->parent;
  {
    std::lock_guard<std::mutex> g(blockLock());
    auto& owners = blockOwners();
    for (auto it = owners.begin(); it != owners.end();) {
      if (it->second != zone) {
        ++it;
      } else if (parent == &defaultZone) {
        it = owners.erase(it);  // default-zone blocks are not recorded
      } else {
        it->second = parent;
        ++it;
      }
    }
  }
  free(const_cast<char*>(zone->name));
  free(c);
}

void KXDestroyZone(KXZone* zone) {
  if (!zone || zone == &defaultZone) return;
  zone->destroy(zone);
  free(const_cast<char*>(zone->name));
  free(reinterpret_cast<ChildZone*>(zone));  // the record malloc gave, as a ChildZone
}

void KXNameZone(KXZone* zone, const char* name) {
  if (!zone) zone = &defaultZone;
  char* copy = name ? strdup(name) : nullptr;
  // The default zone's name lives for the process; others free theirs.
  if (zone != &defaultZone) free(const_cast<char*>(zone->name));
  zone->name = copy;
}

}  // extern "C"

namespace {

// Out of line, so that the usual answer (no child zone: the default zone)
// needs no stack frame for the lock.
[[gnu::noinline]] KXZone* recordedZone(void* ptr) {
  std::lock_guard<std::mutex> g(blockLock());
  auto it = blockOwners().find(ptr);
  return it == blockOwners().end() ? &defaultZone : it->second;
}

}  // namespace

extern "C" {

KXZone* KXZoneFromPtr(void* ptr) {
  if (!ptr) return nullptr;
  if (!childZonesExist.load(std::memory_order_acquire)) return &defaultZone;
  return recordedZone(ptr);
}

void* KXZoneMalloc(KXZone* zone, size_t size) {
  if (!zone) zone = &defaultZone;
  return zone->malloc(zone, size);
}

// The largest block the default zone clears itself (above it, calloc).
constexpr size_t kSmallZeroedBlock = 256;

void* KXZoneCalloc(KXZone* zone, size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  // Every object is made here. The C library's calloc zeroes large blocks
  // without a second pass, but it skips the per-thread cache of freed
  // blocks that malloc takes first: a small block is cheaper from the
  // zone's block cache or from malloc, cleared here.
  if (!zone || zone == &defaultZone) {
    void* p = blocks::take(total);
    if (!p) {
      if (total == 0) return calloc(1, 1);
      if (total > kSmallZeroedBlock) return calloc(count, size);
      p = malloc(total);
      // Keeps the compiler from folding the pair back into calloc.
      asm("" : "+r"(p));
      if (!p) return p;
    }
    if (total <= 64)
      blocks::clearSmall(p, total);
    else
      memset(p, 0, total);
    return p;
  }
  void* p = KXZoneMalloc(zone, total);
  if (p) memset(p, 0, total);
  return p;
}

void* KXZoneRealloc(KXZone* zone, void* ptr, size_t size) {
  if (!zone) zone = ptr ? KXZoneFromPtr(ptr) : &defaultZone;
  return zone->realloc(zone, ptr, size);
}

void KXZoneFree(KXZone* zone, void* ptr) {
  if (!ptr) return;
  // Every freed object comes here without a zone: before the first child
  // zone, its zone is the default one, known without a call.
  if (!zone) zone = childZonesExist.load(std::memory_order_acquire) ? KXZoneFromPtr(ptr) : &defaultZone;
  if (zone == &defaultZone)
    defaultFree(zone, ptr);  // without the indirect call
  else
    zone->free(zone, ptr);
}

}  // extern "C"
