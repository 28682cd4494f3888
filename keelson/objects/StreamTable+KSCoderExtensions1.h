// StreamTable's values in the base library: getObject_new decodes a
// pickle's object the first time it is asked for and keeps it there.
#pragma once

#include "keelson/objects/KSObject.h"
#include "runtime/StreamTable.h"

extern "C" {
// The pickle's object, decoded from its bytes by an unarchiver made in zone
// (objects made in zone too) that asks the process-wide class allow-list
// and the pickle's own; the pickle keeps the object (one reference). nil for
// a null pickle, and while the bytes are not an archive: each call then
// tries again. What the unarchiver raises for a damaged archive passes on.
id getObject_new(StreamTablePickle* pickle, KSZone* zone);
}
