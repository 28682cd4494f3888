// What the fault thread tests share, whichever adaptor serves the rows.
#pragma once

#include "keelson/objects/KSObject.h"

struct OVDatabaseContext;
struct OVEditingContext;

namespace faultthreads {

// Touches fault on a second thread, under ec's lock, while a first thread
// holds the global object-store lock through dbc: the touch must not fire
// before the first thread lets go, and must have fired by the end.
void expectTouchWaitsForTheGlobalLock(OVDatabaseContext* dbc, OVEditingContext* ec, id fault);

}  // namespace faultthreads
