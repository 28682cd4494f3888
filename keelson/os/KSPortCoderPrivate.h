// What the port coder's sources share: the logging switch and the class
// the coder reaches its connections through.
#pragma once

#include "runtime/ks_runtime.h"

namespace ks::portcoder {

// Whether coder logging is on (its counter is not 0).
bool logging();
// The class named KSConnection; nil while none is loaded.
Class connectionClass();
// The class named name, kept in *slot once found: the classes of the
// distributed-objects layer are looked up by name until they exist.
Class classNamedOnce(Class* slot, const char* name);

}  // namespace ks::portcoder
