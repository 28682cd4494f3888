// What the HTTP engine reads of the application before the application
// class exists: the exported application instance and the names of the
// three user defaults an adaptor's arguments use. VLApp is set once, before
// any adaptor starts a thread; the key variables hold their default names
// until the application reads its keys file and replaces them.
#pragma once

#include "runtime/ks_runtime.h"

struct KSString;

extern "C" {
// The single application (what VLApplication's +application answers); nil before one exists.
extern id VLApp;
// "VLPort", "VLListenQueueSize" and "VLWorkerThreadCount" until the keys file is read.
extern KSString* VLPortKey;
extern KSString* VLListenQueueSizeKey;
extern KSString* VLWorkerThreadCountKey;
}
