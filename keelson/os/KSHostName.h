// The machine's host name as the system reports it.
#pragma once

struct KSString;

extern "C" {
// The host name as an autoreleased string; the empty string when the
// system cannot tell it.
KSString* KSHostName(void);
}
