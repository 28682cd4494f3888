// Validation and relationships of persistent objects: the exported names of
// validation exceptions and their user-info keys, and the selector a key
// gives to its per-key methods (validateAge:, addToEmployees:). The
// operations themselves are categories of KSObject and KSException, whose
// face members live in those classes' headers.
#pragma once

#include "runtime/obrt_types.h"

struct KSString;

extern "C" {
// The name of every validation exception, and the user-info keys of the
// object and key validated and of the exceptions gathered into one.
extern KSString* const OVValidationException;
extern KSString* const OVValidatedObjectUserInfoKey;
extern KSString* const OVValidatedPropertyUserInfoKey;
extern KSString* const OVAdditionalExceptionsKey;
}

namespace ov {
// prefix + key + suffix with the key's first character raised when it is a
// lower-case letter a to z: ("addTo", "employees", ":") gives addToEmployees:.
SEL selectorWithCapitalizedKey(const char* prefix, KSString* key, const char* suffix);

// A class description's quick look at the values of one list of keys, which
// it may answer to _valueCheckForKeys: (the list an object gave for its
// attribute keys, say) for the one object about to be validated: passes
// tells whether the description's validateValue:forKey: is known to answer
// nil for the value under the key at that index of the list and to leave
// the value as it is, without sending it. False only means the description
// must be asked.
struct KeyListCheck {
  bool (*passes)(KeyListCheck* check, id description, uint32_t index, KSString* key, id value);
};
}  // namespace ov
