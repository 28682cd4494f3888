// Key-value coding: every object read and written by the name of a property.
// The four primitives (valueForKey:, storedValueForKey:, takeValue:forKey:,
// takeStoredValue:forKey:) are a category of KSObject, whose face members
// live in keelson/objects/KSObject.h; this header holds the exported names
// and the cache's C interface.
#pragma once

#include "runtime/obrt_types.h"

struct KSString;

extern "C" {
// The exception of an unbound key, and the user-info keys of its receiver and key.
extern KSString* const OVUnknownKeyException;
extern KSString* const OVTargetObjectUserInfoKey;
extern KSString* const OVUnknownUserInfoKey;

// Raises OVUnknownKeyException with reason and a user info holding object
// and key (an entry is left out when its value is nil).
[[noreturn]] void _raiseKeyValueException(KSString* reason, id object, KSString* key);
}
