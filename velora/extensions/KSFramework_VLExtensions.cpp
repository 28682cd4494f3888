// The component extension library: for now only its registration class.
// It holds no pages, so an error finds no exception page here and the
// built-in one answers.
#include "velora/extensions/KSFramework_VLExtensions.h"

KS_CLASS_DEFINITION(KSFramework_VLExtensions, KSObject);
KS_REGISTER_CLASS(KSFramework_VLExtensions, {}, {}, {});
