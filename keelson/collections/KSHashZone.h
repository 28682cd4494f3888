// The zone type and the few zone operations the hashed collections need,
// over the runtime's zones for now. Every block comes from the C heap, so
// a block's zone is found from its address and the block freed into it; an
// allocation that fails raises rather than answering null.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "runtime/obrt_zone.h"

// The platform layer's zone header defines KSZone for good; it sets this
// macro so that the stand-in below steps aside.
#ifndef KS_ZONE_TYPE_DECLARED
#define KS_ZONE_TYPE_DECLARED
using KSZone = KXZone;
#endif

namespace ks::hashzone {

// A block of size bytes from zone (nil: the default zone). Raises
// KSMallocException naming who when the zone has no memory for it.
void* allocate(KSZone* zone, size_t size, const char* who);

// The zone that holds block, for allocations that must follow it.
inline KSZone* zoneOf(void* block) { return KXZoneFromPtr(block); }

// Frees block into the zone that holds it.
inline void release(void* block) { KXZoneFree(KXZoneFromPtr(block), block); }

// Frees a block of the C heap: what owned pointers are handed back with.
inline void genericFree(void* block) { std::free(block); }

}  // namespace ks::hashzone
