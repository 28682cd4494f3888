// KSJavaBridge has no state: its class methods call the bridge's functions.
#include "trestle/KSJavaBridge.h"

#include "trestle/TrestleMemory.h"

namespace {

void purgeObjectsQueuedForRelease(Class, SEL) { _KSJavaStubExit(0); }

}  // namespace

KS_CLASS_DEFINITION(KSJavaBridge, KSObject);
KS_REGISTER_CLASS(KSJavaBridge, {}, {ks::method<purgeObjectsQueuedForRelease>("_purgeObjectsQueuedForRelease")}, {});
