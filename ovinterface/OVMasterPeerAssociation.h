// OVMasterPeerAssociation: the master-detail association for a detail
// group with an ordinary data source of its own (a database data source,
// say), which qualifyWithRelationshipKey:ofObject: restricts to what the
// master's selected object names. It behaves as its superclass; only its
// name and the groups it is offered for differ.
#pragma once

#include "ovinterface/OVMasterDetailAssociation.h"

struct OVMasterPeerAssociation : OVMasterDetailAssociation {
  KS_CLASS_FACE(OVMasterPeerAssociation)
};
