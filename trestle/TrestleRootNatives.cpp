// The native of brisen.amberlin.keelson.KSObject that its finalizer calls
// (its own frame and pool, without the hooks of the other natives): the
// association ends and the Java side's reference is given up, at once
// or on the death row. It runs on the machine's finalizer thread; nothing
// raised in it may unwind into the machine, so a runtime exception becomes
// the pending Java exception (which the finalizer drops) and any other
// C++ exception a Java one.
#include <jni.h>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "platform/javavm/JavaNativeGuard.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleMemory.h"

void _BRIDGERegisterOwnNatives(JNIEnv* ee);

extern "C" JNIEXPORT void JNICALL Java_brisen_amberlin_keelson_KSObject_nukeObrtObject_stub(JNIEnv* ee, jobject handle) {
  javavm::catchIntoJava(ee, [&] {
    ks::AutoreleasePool pool;
    KS_DURING
      if (id object = _BRIDGEObjectInSlot(handle)) {
        KSJavaRemoveMapping(handle, object, NO);
        _KSJavaSafeRelease(object);
      }
      _BRIDGESetObjectInSlot(handle, nil);
    KS_HANDLER
      _KSRaiseExceptionInJava(ee, localException);
    KS_ENDHANDLER
  });
}

// The bridge's own tables (trestle/stubs), generated at build time.
void trestle::registerRootNatives(JNIEnv* ee) { _BRIDGERegisterOwnNatives(ee); }
