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
// Whether record (of such a class) holds value under key; a nil value asks
// whether it holds nothing there, which a write of nil would leave so.
// hint carries a guess at where the next key is stored from one question
// to the next; start it at 0.
bool genericRecordHolds(id record, KSString* key, id value, uint32_t& hint);

}  // namespace ov
