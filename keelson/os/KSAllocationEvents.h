// The bridge from the zone and page functions to the allocation-event
// recorder. The recorder is installed by the library that keeps the
// statistics; until then, and whenever KSKeepAllocationStatistics is clear,
// recording an event does nothing.
#pragma once

#include <cstdint>

#include "keelson/os/KSDebugSwitches.h"

namespace ks {

// Event codes, with their further arguments. An event concerns one object
// (0-7), one autorelease level (8, 9), or the zones and pages (16-24).
enum AllocationEvent : uint32_t {
  objectAllocated = 0,           // object, extra bytes
  objectFreed = 1,               // object
  objectCopied = 2,              // original, extra bytes, copy
  objectAutoreleased = 3,        // object
  extraRefCountIncremented = 4,  // object: a retain counted in the side table
  extraRefCountDecremented = 5,  // object: a release counted in the side table
  objectRetained = 6,            // object: a retain counted by the object itself
  objectReleased = 7,            // object: a release counted by the object itself
  autoreleasePopBegins = 8,      // the thread's queue data, level
  autoreleasePopEnds = 9,        // the thread's queue data, level
  blockAllocated = 16,           // block, zone, size, 0
  zeroedBlockAllocated = 17,     // block, zone, total size, 0
  blockReallocated = 18,         // old block, zone, new size, new block
  blockFreed = 19,               // block, 0, 0, 0
  pagesAllocated = 20,           // address, size
  pagesDeallocated = 21,         // address, size
  pagesCopied = 22,              // source, destination, size
  zoneCreated = 23,              // zone, start size, granularity, can-free flag
  zoneRecycled = 24,             // zone, 0, 0, 0
};

// Hands one event to the installed recorder.
void handAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);

// Hands one event to the installed recorder when statistics are kept. The
// switch is tested inline: every allocation, free, retain and release
// passes here, and statistics are off in a normal run.
inline void recordAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0) {
  if (KSKeepAllocationStatistics) handAllocationEvent(code, a, b, c, d);
}

}  // namespace ks

// Receives (code, a, b, c, d) of each event; KSRecordAllocationEvent installs itself here.
typedef void (*KSAllocationEventRecorder)(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);

extern "C" {
// Installs the recorder (null: events are dropped). Answers the one it replaces.
KSAllocationEventRecorder _KSSetAllocationEventRecorder(KSAllocationEventRecorder recorder);
}
