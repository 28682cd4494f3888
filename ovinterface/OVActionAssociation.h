// OVActionAssociation: the association that sends an action to the selected
// object of its group when its control or cell acts. For now the class
// describes itself (aspects, signatures, usability, priority, keys taken,
// classes superseded) so the palette can offer it; connecting it binds and
// observes as every association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVActionAssociation : OVAssociation {
  KS_CLASS_FACE(OVActionAssociation)
};
