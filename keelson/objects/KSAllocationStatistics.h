// The allocation-event recorder: with KSKeepAllocationStatistics set, each
// allocation, free, retain, release, autorelease, pool pop and zone or page
// operation whose code has its bit in KSAllocationStatisticsOutputMask is
// sent as one message to the statistics port, with the sender's stack. The
// port is set here or found at the first event by the name in the
// environment variable KSAllocationStatisticsOutputPortName ("name", or
// "mach-port://host/name") through the network name server; a failed
// look-up is not tried again until the port is set again.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSPort;

extern "C" {

// One received event, unpacked.
struct KSAllocationEventRecord {
  uint32_t sequence;     // events sent before this one
  uint32_t code;         // the ks::AllocationEvent
  double time;           // when it was sent (seconds since the reference date)
  int64_t thread;        // the sender's thread
  uint64_t zone;         // the zone concerned, or 0
  uint64_t object;       // the event's first argument: the object or block
  uint64_t extra;        // the retain count, the copy, the new block...
  uint32_t size;         // bytes concerned, or 0
  char className[128];   // the object's class, "" when none
};

// The message: 248 bytes of header and fields, then 8 bytes per frame.
enum : uint32_t { KSAllocationEventFixedSize = 248, KSAllocationEventMaxFrames = 408,
                  KSAllocationEventMaxSize = 248 + 8 * 408 };

// Records one event (what _KSSetAllocationEventRecorder is given).
void KSRecordAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
void _KSRecordAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);

// The port events go to, as a port object (a port of 0 when none is set).
KSPort* KSGetAllocationStatisticsOutputPort(void);
// Events go to port from now on; nil: to no port, until the name in the
// environment is looked up again at the next event.
void KSSetAllocationStatisticsOutputPort(KSPort* port);
// Waits up to seconds for one event on port. NO on a time-out or a bad
// port. With buffer, *buffer is resized in its zone (the default zone when
// null) to KSAllocationEventMaxSize bytes and receives the message.
BOOL KSWaitForAllocationEvent(KSPort* port, void** buffer, double seconds);
// Unpacks a message into record; *count receives the number of frames and
// *frames (resized in its zone) their return addresses. A count that the
// message's size cannot hold is cut to what it holds.
void KSParseAllocationEvent(const void* message, KSAllocationEventRecord* record, uint64_t** frames,
                            uint32_t* count);

// Taken while an event is sent, once the process is multithreaded.
extern uint32_t __KSDebugRecordLock;
}
