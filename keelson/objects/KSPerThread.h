// The per-thread state of the object model: the handler stack, the
// autorelease data and the objects a thread keeps for itself. There is one
// record per thread, reached through _KSCurrentThreadRecord (inside this
// library, through ks::currentThreadRecord); a field is
// nil until its first use on that thread and is owned by the thread alone,
// so nothing in it is locked. When the thread ends, its assertion handler
// and its pools are released and then its handler stack is freed.
#pragma once

#include "runtime/obrt_types.h"

struct KSHandlerStack;
struct KSAPData;

struct KSThreadRecord {
  // The thread's handler stack (KSHandler.h); nil before the first push.
  KSHandlerStack* excHandlers;
  // The thread's autorelease levels and pages (KSAPData.h); nil before the first need.
  KSAPData* autoreleasePool;
  // The thread's assertion handler, owned (one retain) by the record.
  id assertionHandler;
  // The _KSAutoreleasedMallocMemory holder that serves small requests; not retained.
  id autoreleaseMallocHolder;
};

extern "C" {

// The calling thread's record; never null. Valid until the thread ends.
KSThreadRecord* _KSCurrentThreadRecord(void);
}

namespace ks {

// The record itself, in the default thread-local model (docs/runtime.md):
// each reach asks the dynamic loader for this library's block, so a
// function that touches several fields reads the pointer once. Hidden, so
// only this library reaches it directly; everyone else calls the function
// above.
extern thread_local constinit KSThreadRecord threadRecord
    [[gnu::visibility("hidden")]];

inline KSThreadRecord* currentThreadRecord() { return &threadRecord; }

// Makes sure the calling thread's state is freed when the thread ends.
// Whoever first stores into a field of the record calls it.
void armThreadEnd();

}  // namespace ks
