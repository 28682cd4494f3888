// A key global ID keeps its reference number across messages and
// directions: the client names the server's objects by it.
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

BOOL recordsReferences(Class, SEL) { return YES; }

}  // namespace

KS_REGISTER_CATEGORY(OVKeyGlobalID, OVReferenceRecordingCoding, {},
                     {ks::method<recordsReferences>("shouldRecordCodingReferences")});
