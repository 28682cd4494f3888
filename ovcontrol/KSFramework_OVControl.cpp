// The persistence control library's registration class; it holds nothing.
#include "ovcontrol/KSFramework_OVControl.h"

KS_CLASS_DEFINITION(KSFramework_OVControl, KSObject);
KS_REGISTER_CLASS(KSFramework_OVControl, {}, {}, {});
