// OVGenericControlAssociation: the association that is the common base of
// the control and the action cell associations, never chosen itself. For now
// the class describes itself (aspects, signatures, usability, priority, keys
// taken, classes superseded) so the palette can offer it; connecting it
// binds and observes as every association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVGenericControlAssociation : OVAssociation {
  KS_CLASS_FACE(OVGenericControlAssociation)
};
