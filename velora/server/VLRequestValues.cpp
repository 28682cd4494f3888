// The exported request value names: constant strings in static data, never
// allocated and never freed.
#include "velora/server/VLRequestValues.h"

#include "keelson/text/KSConstantString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING_TEXT(VLRequestValueSessionID, "vlsid");
KS_DEFINE_CONSTANT_STRING_TEXT(VLRequestValueInstance, "vlinst");
KS_DEFINE_CONSTANT_STRING_TEXT(VLRequestValueContextID, "vlcid");
KS_DEFINE_CONSTANT_STRING_TEXT(VLRequestValueSenderID, "vleid");
KS_DEFINE_CONSTANT_STRING_TEXT(VLRequestValuePageName, "vlpage");
KS_DEFINE_CONSTANT_STRING_TEXT(VLRequestValueData, "vldata");
}
