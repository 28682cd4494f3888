// OVUtilities: the runtime class of the Java class OVUtilities, whose 29
// static natives reach the editing-context utilities. Each class method
// takes the editing context first and forwards to that context's
// utilities (OVEditingContext.h, category OVUtilities), putting the
// arguments in the order of the context's selector. Three build their
// qualifier and fetch specification themselves from a format and an
// argument array: the context's own format operations take a C++
// argument pack, which a Java array cannot give.
//
//   KSArray* rows = ks::send<KSArray*>(ks::classAsObject(OVUtilities::class_()),
//       ks::sel<"editingContext:rawRowsForEntityName:qualifierFormat:args:">(), ec, name, format, args);
//
// A nil editing context answers nil (row 8 raises its not-found error);
// every exception on the way passes through unchanged.
#pragma once

#include "keelson/objects/KSObject.h"

struct OVUtilities : KSObject {
  KS_CLASS_FACE(OVUtilities)
};
