// What the attribute, relationship and stored procedure shells share: each
// keeps the property list it was read from and its name, and writes the list
// back with the current name, so a model read and written keeps every key
// of them that nothing here understands yet.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMutableDictionary;

namespace ov {

// Keeps a copy of plist in *kept and a copy of its "name" in *name,
// releasing what both held.
void shellReadPropertyList(KSDictionary* plist, KSDictionary** kept, KSString** name);
// The kept list with "name" set to name, into plist.
void shellEncodePropertyList(KSDictionary* kept, KSString* name, KSMutableDictionary* plist);
// Stores a copy of name in *field, releasing the old one.
void shellSetName(KSString** field, KSString* name);

}  // namespace ov
