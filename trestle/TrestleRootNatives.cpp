// The natives of brisen.amberlin.keelson.KSObject written by hand (the
// others are generated from trestle/stubs/KSObject.stubs). Each runs in the
// stub guard, or for nukeObrtObject, which the finalizer calls, in a frame
// and pool of its own without the hooks: nothing raised in any of them
// unwinds into the machine.
#include <jni.h>

#include <cstdint>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaNativeGuard.h"
#include "runtime/obrt.h"
#include "runtime/obrt_encoding.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleMemory.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/TrestleStub.h"

void _BRIDGERegisterOwnNatives(JNIEnv* ee);
void _BRIDGERegisterRuntimeNatives(JNIEnv* ee);

namespace {

constexpr const char* rootName = "brisen.amberlin.keelson.KSObject";

void throwUnsupported(JNIEnv* ee, const char* what) {
  jclass cls = ee->FindClass("java/lang/UnsupportedOperationException");
  if (!cls) return;
  ee->ThrowNew(cls, what);
  ee->DeleteLocalRef(cls);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_brisen_amberlin_keelson_KSObject_nukeObrtObject_stub(JNIEnv* ee,
                                                                                         jobject handle) {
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

// The copy's reference belongs to the new Java object: associated without
// a retain.
extern "C" JNIEXPORT jlong JNICALL Java_brisen_amberlin_keelson_KSObject_copyObrtObject_stub(JNIEnv* ee,
                                                                                          jobject self,
                                                                                          jobject copy,
                                                                                          jboolean mutableCopy) {
  return trestle::stub::guarded<jlong>(ee, [&]() -> jlong {
    id receiver = trestle::stub::receiverOf(ee, self, rootName, "copyObrtObject");
    Class start = __KSRealObrtClassForId(receiver);
    SEL sel = mutableCopy ? ks::sel<"mutableCopyWithZone:">() : ks::sel<"copyWithZone:">();
    id made = ks::callIMP<id>(obrt_lookup(receiver, start, sel), receiver, sel, static_cast<void*>(nullptr));
    if (!made) return 0;
    _KSAssociateJavaObjectNoRetain(copy, made);
    return static_cast<jlong>(reinterpret_cast<intptr_t>(made));
  });
}

// An object whose counterpart is gone describes itself as "".
extern "C" JNIEXPORT jstring JNICALL Java_brisen_amberlin_keelson_KSObject_toString_stub(JNIEnv* ee, jobject self) {
  return trestle::stub::guarded<jstring>(ee, [&]() -> jstring {
    id receiver = _BRIDGEReceiverInSlot(ee, self);
    KSString* description = nil;
    if (receiver) {
      Class start = __KSRealObrtClassForId(receiver);
      SEL sel = ks::sel<"description">();
      description = ks::callIMP<KSString*>(obrt_lookup(receiver, start, sel), receiver, sel);
    }
    return _KSStringToJavaString(description ? description : ks::stringFromText(""));
  });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_brisen_amberlin_keelson_KSObject_respondsToMethod_stub(JNIEnv* ee, jobject self, jobject selector) {
  return trestle::stub::guarded<jboolean>(ee, [&]() -> jboolean {
    id receiver = trestle::stub::receiverOf(ee, self, rootName, "respondsToMethod");
    return _KSJavaObjectRespondsToSelector(self, receiver, _KSConvertSelFromJava(selector)) ? JNI_TRUE : JNI_FALSE;
  });
}

// Ordinary dispatch, so that an override made for a Java subclass answers.
extern "C" JNIEXPORT jobject JNICALL Java_brisen_amberlin_keelson_KSObject_performMethodWithObjects_stub(
    JNIEnv* ee, jobject self, jobject selector, jobject first, jobject second) {
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    id receiver = trestle::stub::receiverOf(ee, self, rootName, "performMethodWithObjects");
    SEL sel = _KSConvertSelFromJava(selector);
    if (!sel) {
      _BRIDGERaiseExceptionByName(NO, "performMethodWithObjects", KSInvalidArgumentException,
                                  "performMethodWithObjects needs a selector");
    }
    // The send answers what the method answers: read as an object only
    // when it is one, since a void method leaves a stray register behind.
    KSMethodSignature* signature = ks::rootFace(receiver)->methodSignatureForSelector(sel);
    const char* type = signature ? signature->methodReturnType() : nullptr;
    char answers = type ? ks::typeCode(type) : '@';
    if (answers != '@' && answers != '#' && answers != 'v' && answers != '\0') {
      _BRIDGERaiseExceptionByName(NO, "performMethodWithObjects", KSInvalidArgumentException,
                                  "performMethodWithObjects answers objects, and %s answers the type %s",
                                  sel_getName(sel), type);
    }
    if (answers == 'v' || answers == '\0') {
      ks::send<void>(receiver, sel, KSJavaHandleToId(first), KSJavaHandleToId(second));
      return nullptr;
    }
    return KSIdToJavaHandle(ks::send<id>(receiver, sel, KSJavaHandleToId(first), KSJavaHandleToId(second)));
  });
}

extern "C" JNIEXPORT void JNICALL Java_brisen_amberlin_keelson_KSObject_serializeObrtObject_stub(JNIEnv* ee, jobject,
                                                                                              jobject) {
  throwUnsupported(ee, "archiving runtime objects through Java streams is not built");
}

extern "C" JNIEXPORT void JNICALL Java_brisen_amberlin_keelson_KSObject_deserializeObrtObject_stub(JNIEnv* ee,
                                                                                                jobject, jobject) {
  throwUnsupported(ee, "archiving runtime objects through Java streams is not built");
}

// The bridge's own tables (trestle/stubs), generated at build time.
void trestle::registerRootNatives(JNIEnv* ee) {
  _BRIDGERegisterRuntimeNatives(ee);
  _BRIDGERegisterOwnNatives(ee);
}
