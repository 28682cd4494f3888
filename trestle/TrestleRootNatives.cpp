// The native of brisen.amberlin.keelson.KSObject that its finalizer calls:
// the association ends and the Java side's reference is given up, at once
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

namespace {

void JNICALL nukeObrtObject(JNIEnv* ee, jobject handle) {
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

}  // namespace

void trestle::registerRootNatives(JNIEnv* ee) {
  jclass root = JAVAFindClass(ee, "brisen/amberlin/keelson/KSObject");
  if (!root) return;
  JNINativeMethod natives[] = {
      {const_cast<char*>("nukeObrtObject"), const_cast<char*>("()V"), reinterpret_cast<void*>(&nukeObrtObject)},
  };
  if (ee->RegisterNatives(root, natives, 1) != JNI_OK) _BRIDGERaisePendingJavaException(ee, "JavaGCInitialization");
}
