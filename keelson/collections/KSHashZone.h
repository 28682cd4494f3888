// The zone operations the hashed collections use, over the library's zone
// functions, so allocation statistics record every record they make and
// free. A block's zone is found from its address and the block freed into
// it; an allocation never answers null (exhausted memory ends the process).
#pragma once

#include <cstddef>
#include <cstdlib>

#include "keelson/os/KSZone.h"

namespace ks::hashzone {

// A block of size bytes from zone (nil: the default zone).
inline void* allocate(KSZone* zone, size_t size) { return KSZoneMalloc(zone, size); }

// The zone that holds block, for allocations that must follow it.
inline KSZone* zoneOf(void* block) { return KSZoneFromPointer(block); }

// Frees block into the zone that holds it.
inline void release(void* block) { KSZoneFree(nullptr, block); }

// Frees a block of the C heap: what owned pointers are handed back with.
inline void genericFree(void* block) { std::free(block); }

}  // namespace ks::hashzone
