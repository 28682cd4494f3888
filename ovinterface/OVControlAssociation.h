// OVControlAssociation: the association that shows and edits one value in a
// control, the default of a text field. For now the class describes itself
// (aspects, signatures, usability, priority, keys taken, classes superseded)
// so the palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVGenericControlAssociation.h"

struct OVControlAssociation : OVGenericControlAssociation {
  KS_CLASS_FACE(OVControlAssociation)
};
