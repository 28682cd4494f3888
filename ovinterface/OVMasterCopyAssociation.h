// OVMasterCopyAssociation: the association that keeps a group's objects a
// copy of another group's. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVMasterCopyAssociation : OVAssociation {
  KS_CLASS_FACE(OVMasterCopyAssociation)
};
