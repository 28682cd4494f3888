// The runtime's memory zones. Every zone allocates from the C heap, so
// free() is valid for any block of any zone. The default zone is malloc,
// with the calling thread's cache of small freed blocks in front
// (obrt_block_cache.h); a child zone also records its live blocks so that
// the zone of a pointer can be found. While no child zone exists,
// KXZoneFromPtr answers the default zone without looking anything up.
#pragma once

#include <cstddef>

#include "runtime/obrt_encoding.h"

struct KXZone {
  void* (*realloc)(KXZone* zone, void* ptr, size_t size);
  void* (*malloc)(KXZone* zone, size_t size);
  void (*free)(KXZone* zone, void* ptr);
  void (*destroy)(KXZone* zone);
  const char* name;  // owned by the zone
};

KS_ENCODE_STRUCT(KXZone, "{KXZone=^?^?^?^?*}");

extern "C" {

KXZone* KXDefaultMallocZone(void);
// A new zone whose blocks come from the C heap. The sizes are hints.
KXZone* KXCreateZone(size_t startSize, size_t granularity, int canFree);
KXZone* KXCreateChildZone(KXZone* parent, size_t startSize, size_t granularity, int canFree);
// Hands a child zone's live blocks to its parent and destroys the child.
void KXMergeZone(KXZone* zone);
// Frees the zone and, for a child zone, every block still in it.
void KXDestroyZone(KXZone* zone);
// Gives the zone a name (copied).
void KXNameZone(KXZone* zone, const char* name);
// The zone that holds ptr: a child zone that recorded it, else the default
// zone (every heap block belongs to it).
KXZone* KXZoneFromPtr(void* ptr);

void* KXZoneMalloc(KXZone* zone, size_t size);
void* KXZoneCalloc(KXZone* zone, size_t count, size_t size);
void* KXZoneRealloc(KXZone* zone, void* ptr, size_t size);
void KXZoneFree(KXZone* zone, void* ptr);
}
