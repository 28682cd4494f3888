// What the bulk writes (KSObject+KeyPaths) ask of a generic record: whether
// a write of a value the record already holds may be left out. A save
// writes every inserted row back into its object, and a generic record
// already holds those very values.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

namespace ov {

// Whether objects of cls, running write for a write of a value, do exactly
// what OVGenericRecord's own write does, and announce it with KSObject's own
// willChange. While the thread suppresses announcements such a write of the
// value already held changes nothing anyone can see.
bool writesAsGenericRecord(Class cls, IMP write);
// The first of the entries from `from` on (keys[i] with objects[i], the
// null object standing for nil) whose value record (of such a class) does
// not hold under its key, or n when it holds them all; a nil value is held
// where the record holds nothing, which a write of nil would leave so.
// places[i], for i below kept, is a guess at the slot of entry i's key,
// used only when that slot holds the very key and left naming the slot it
// was found in, so a caller reading rows of one shape keeps a guess per
// position.
uint32_t firstEntryNotHeld(id record, const id* keys, const id* objects, uint32_t from, uint32_t n, id null,
                           uint32_t* places, uint32_t kept);

}  // namespace ov
