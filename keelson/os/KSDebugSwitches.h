// The process-wide debugging switches. Each starts at its load-time value
// and is written only by the platform start-up (_KSInitializePlatform),
// which reads it once from the environment variable of the same name;
// everyone else only reads them.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

extern "C" {

// General debugging switch: other libraries log extra diagnostics when set.
extern BOOL KSDebugEnabled;
// Deallocated objects become zombies that log and raise on any later message.
extern BOOL KSZombieEnabled;
// Zombies are freed as well.
extern BOOL KSDeallocateZombies;
// A failed allocation hangs the process (for a debugger to attach) instead of ending it.
extern BOOL KSHangOnMallocError;
// For readers outside this library: an uncaught exception hangs the process.
extern BOOL KSHangOnUncaughtException;
// The allocation-event recorder checks for negative retain counts.
extern BOOL KSNegativeRetainCheckEnabled;
// Every allocation, free, retain, release and page event is recorded.
extern BOOL KSKeepAllocationStatistics;
// Selects, by bit number, which recorded events are written out. Initially all ones.
extern uint32_t KSAllocationStatisticsOutputMask;
}
