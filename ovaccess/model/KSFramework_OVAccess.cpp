// The persistence access library's registration class; it holds nothing.
#include "ovaccess/model/KSFramework_OVAccess.h"

KS_CLASS_DEFINITION(KSFramework_OVAccess, KSObject);
KS_REGISTER_CLASS(KSFramework_OVAccess, {}, {}, {});
