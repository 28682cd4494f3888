// The web framework's registration class; it holds nothing.
#include "velora/server/KSFramework_Velora.h"

KS_CLASS_DEFINITION(KSFramework_Velora, KSObject);
KS_REGISTER_CLASS(KSFramework_Velora, {}, {}, {});
