// OVPickTextAssociation: the association that qualifies a group by the text
// typed into a control. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVPickTextAssociation : OVAssociation {
  KS_CLASS_FACE(OVPickTextAssociation)
};
