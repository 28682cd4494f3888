// OVRecursiveBrowserAssociation: the association that fills a browser's
// columns from a tree of the group's objects. For now the class describes
// itself (aspects, signatures, usability, priority, keys taken, classes
// superseded) so the palette can offer it; connecting it binds and observes
// as every association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVRecursiveBrowserAssociation : OVAssociation {
  KS_CLASS_FACE(OVRecursiveBrowserAssociation)
};
