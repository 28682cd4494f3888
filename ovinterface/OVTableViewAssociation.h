// OVTableViewAssociation: the association that serves a table view as its
// data source and delegate. For now the class describes itself (aspects,
// signatures, usability, priority, keys taken, classes superseded) so the
// palette can offer it; connecting it binds and observes as every
// association does.
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVTableViewAssociation : OVAssociation {
  KS_CLASS_FACE(OVTableViewAssociation)
};
