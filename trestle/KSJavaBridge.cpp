// KSJavaBridge has no state: its class methods call the bridge's functions.
#include "trestle/KSJavaBridge.h"

#include "trestle/TrestleMemory.h"
#include "trestle/TrestleRuntimeNatives.h"

namespace {

void purgeObjectsQueuedForRelease(Class, SEL) { _KSJavaStubExit(0); }

void* addressOfSymbolInLibrary(Class, SEL, const char* symbol, const char* library) {
  return _KSAddressOfFunctionInLibrary(library, symbol);
}

}  // namespace

KS_CLASS_DEFINITION(KSJavaBridge, KSObject);
KS_REGISTER_CLASS(KSJavaBridge, {}, {ks::method<purgeObjectsQueuedForRelease>("_purgeObjectsQueuedForRelease"),
                                ks::method<addressOfSymbolInLibrary>("_addressOfSymbol:inLibrary:")}, {});
