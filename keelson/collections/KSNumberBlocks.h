// The blocks of freed numbers a thread keeps for its next numbers. Every
// computed value of a script is a new number freed soon after, so a number
// of the default zone goes back onto a short per-thread list instead of
// through the object and zone layers, and the next number of a size comes
// off it. The list holds heap blocks of the default zone whose class is the
// runtime's freed-object class, as the zone's free leaves them; a number
// freed on another thread than the one that made it lands on the freeing
// thread's list. Nothing is kept while zombies are on, while the runtime's
// allocation hooks are not its own, for a number of another zone, or in the
// AddressSanitizer build; the free hook and the allocation events see every
// number as they see any object.
#pragma once

#include "keelson/objects/KSObject.h"

namespace ks::numberBlocks {

// A zero-filled instance of cls (a number class of 16 to 24 bytes) in
// the default zone from the calling thread's list, its allocation
// recorded; nil when the list has none for its size (the caller then
// allocates as usual).
id take(Class cls);

// Frees a number whose count has come to an end: as KSDeallocateObject
// does, or onto the calling thread's list.
void free(id number);

// How many blocks the calling thread keeps, of every size.
uint32_t keptCount();

}  // namespace ks::numberBlocks
