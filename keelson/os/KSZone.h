// The public zone type and the zone functions that every allocation of the
// library goes through. A KSZone is the runtime's zone record itself, so a
// zone pointer passes to the runtime unchanged; a null zone stands for the
// default zone, which is the runtime's default zone and is never recycled.
// Every zone allocates from the C heap.
#pragma once

#include <cstddef>

#include "runtime/obrt_types.h"
#include "runtime/obrt_zone.h"

typedef KXZone KSZone;
struct KSString;
// Tells stand-in declarations of KSZone elsewhere that the real one is here.
#ifndef KS_ZONE_TYPE_DECLARED
#define KS_ZONE_TYPE_DECLARED
#endif

extern "C" {

// The default zone (named "KSDefaultZone" once the platform has started).
KSZone* KSDefaultMallocZone(void);

// A new child zone of the default zone. A start size or granularity of 0
// stands for the page size. The caller recycles it with KSRecycleZone.
KSZone* KSCreateZone(size_t startSize, size_t granularity, BOOL canFree);
// Merges the zone back into its parent; its blocks stay valid and now belong
// to the parent. A null zone or the default zone is left alone.
void KSRecycleZone(KSZone* zone);

// A new block of size bytes from the zone (null: the default zone). Never
// answers null: when the heap is exhausted the process ends with a message
// on standard error (it hangs instead when KSHangOnMallocError is set).
void* KSZoneMalloc(KSZone* zone, size_t size);
// count * size bytes, cleared. An overflowing product counts as exhausted memory.
void* KSZoneCalloc(KSZone* zone, size_t count, size_t size);
// The block resized, possibly moved, contents kept up to the smaller size.
// A null block allocates a new one from the zone. With a null zone an
// existing block stays in the zone that holds it. Never answers null.
void* KSZoneRealloc(KSZone* zone, void* block, size_t size);
// Frees a block. A null zone means the zone that holds the block (the
// default zone for every block not made by a child zone). A null block is ignored.
void KSZoneFree(KSZone* zone, void* block);
// Frees any heap block, whichever zone made it (or plain malloc).
void _KSGenericFree(void* block);

// Names the zone with the lossy C string of name; the default zone (or a
// null zone) keeps the name start-up gave it.
void KSSetZoneName(KSZone* zone, KSString* name);
// The zone's name (null: the default zone's), empty when it has none; autoreleased.
KSString* KSZoneName(KSZone* zone);

// The zone that holds the block or object: the child zone that made it, the
// default zone for any other heap block; null for a null pointer.
KSZone* KSZoneFromPointer(void* block);
// YES when zone is null or the default zone, or when the object lives in it.
BOOL KSShouldRetainWithZone(id object, KSZone* zone);
}
