// OVUtilities: the runtime class of the Java class OVUtilities, whose class
// methods fetch and find objects for an editing context. It has no state
// and, until those methods are built, no methods of its own: it exists so
// that its Java class registers.
#pragma once

#include "keelson/objects/KSObject.h"

struct OVUtilities : KSObject {
  KS_CLASS_FACE(OVUtilities)
};
