// The runtime class OVAutoMorphedObject (OVAutoMorphedObject.h).
#include "java-bindings/ovaccess/OVAutoMorphedObject.h"

KS_CLASS_DEFINITION(OVAutoMorphedObject, KSObject);
KS_REGISTER_CLASS(OVAutoMorphedObject, {}, {}, {});
