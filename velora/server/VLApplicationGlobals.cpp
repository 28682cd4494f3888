// The exported application instance and the engine's three key variables,
// with their default names.
#include "velora/server/VLApplicationGlobals.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
id VLApp = nil;
KSString* VLPortKey = ks::str<"VLPort">();
KSString* VLListenQueueSizeKey = ks::str<"VLListenQueueSize">();
KSString* VLWorkerThreadCountKey = ks::str<"VLWorkerThreadCount">();
}
