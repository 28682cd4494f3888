// The unarchiver's say in freeing an object. KSDeallocateObject reads the
// count inline and asks the unarchiver only while some thread's unarchiver
// is decoding, so the tens of thousands of frees of a parse or a page
// make no call for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/obrt.h"

namespace ks {

// Objects that every thread's unarchivers are decoding. A thread's own
// entries are always seen by its own relaxed read, and only its own
// entries can take an object over, so the read needs no ordering.
extern std::atomic<uint32_t> objectsDecodedAnywhere;

// YES when object is one this thread's unarchivers are decoding that
// objects decoded inside it already refer to: it is kept until its
// unarchiver ends and must not be freed now.
BOOL deferFreeingWhileDecoded(id object);

}  // namespace ks
