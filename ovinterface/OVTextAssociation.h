// OVTextAssociation: the association that shows and edits one value in a
// text object. For now the class describes itself (aspects, signatures,
// usability, priority, keys taken, classes superseded) so the palette can
// offer it; connecting it binds and observes as every association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVTextAssociation : OVAssociation {
  KS_CLASS_FACE(OVTextAssociation)
};
