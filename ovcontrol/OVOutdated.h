// The log line of the control layer's outdated operations: each says once
// per process that it is outdated and then forwards to its replacement.
#pragma once

#include "runtime/obrt_types.h"

struct KSString;

// Logs "*** [cls sel] is deprecated OVF API. text" the first time *once is
// passed (it is set then); later calls with the same flag log nothing.
void _OVLogOutdatedOnce(bool* once, Class cls, SEL sel, KSString* text);
