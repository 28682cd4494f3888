// OVMasterCopyAssociation: the association that keeps two display groups
// over one data source in step. Its object is the detail group, its parent
// aspect the master group: at each notice the detail gets the master's
// data source, a fetch of either fetches the other, and a selection made
// in either selects the identical objects in the other. The association
// observes the detail group too, from establishConnection to
// breakConnection, so changes on both sides reach it.
//
// connectionMadeToAspect:document: is sent by the layout palette when the
// parent aspect is connected in a layout document: the detail group gets
// a detail data source over the master's, attached and connected in the
// document. The document's operations are sent by selector, so no layout
// editor library is linked.
#pragma once

#include <cstdint>

#include "ovinterface/OVAssociation.h"

struct OVMasterCopyAssociation : OVAssociation {
  KS_CLASS_FACE(OVMasterCopyAssociation)

  id _currentMasterValue;  // read by no operation
  id _currentMasterEO;     // read by no operation
  OVDisplayGroup* _nonRetainedObject;  // the detail group observed while connected
  BOOL _doneInit;          // cleared at connection
  uint32_t _lastCount;     // read by no operation

  void connectionMadeToAspect_document(KSString* aspect, id document) {
    ks::send<void>(this, ks::sel<"connectionMadeToAspect:document:">(), aspect, document);
  }
};
