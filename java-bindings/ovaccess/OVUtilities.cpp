// The runtime class OVUtilities (OVUtilities.h).
#include "java-bindings/ovaccess/OVUtilities.h"

KS_CLASS_DEFINITION(OVUtilities, KSObject);
KS_REGISTER_CLASS(OVUtilities, {}, {}, {});
