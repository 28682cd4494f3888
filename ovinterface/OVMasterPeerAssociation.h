// OVMasterPeerAssociation: the association that fetches into a group with
// its own data source what the selection of another group names. For now the
// class describes itself (aspects, signatures, usability, priority, keys
// taken, classes superseded) so the palette can offer it; connecting it
// binds and observes as every association does.
#pragma once

#include "ovinterface/OVMasterDetailAssociation.h"

struct OVMasterPeerAssociation : OVMasterDetailAssociation {
  KS_CLASS_FACE(OVMasterPeerAssociation)
};
