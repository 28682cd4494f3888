// The out-of-line steps of the native-stub protocol: the kinds'
// conversions, the receiver and its real class, the static form's class
// and the constructor's steps around its init.
#include "trestle/TrestleStub.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleNumbers.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleSelectorRegistry.h"

extern "C" void _BRIDGERaiseEmptySlot(const char* javaClassName, const char* method) {
  _BRIDGERaiseExceptionByName(NO, "native method", KSInternalInconsistencyException,
                              "%s.%s called on a Java object that stands for no runtime object", javaClassName,
                              method);
}

extern "C" void _BRIDGERaiseNoStaticClass(const char* obrtClassName, const char* javaClassName, const char* method) {
  _BRIDGERaiseExceptionByName(NO, "native method", KSInternalInconsistencyException,
                              "%s.%s: no runtime class %s", javaClassName, method, obrtClassName);
}

extern "C" void _BRIDGESignalNilInit(JNIEnv* ee) {
  jclass npe = ee->FindClass("java/lang/NullPointerException");
  if (!npe) return;  // its own error is pending
  ee->ThrowNew(npe, "alloc or init returned nil");
  ee->DeleteLocalRef(npe);
}

// The association held the Java side's reference and the stub one more.
// An init that raises may keep its receiver or, as a failing init does,
// release it first: the count the stub saw before the send tells which,
// and only a reference the init left goes with the stub's.
extern "C" void _BRIDGEAbandonConstructedObject(jobject handle, id object, uint32_t countBeforeInit) {
  _KSDisassociateJavaObjectNoRelease(handle, object);
  _BRIDGESetObjectInSlot(handle, nil);
  if (ks::rootFace(object)->retainCount() >= countBeforeInit) ks::rootFace(object)->release();
  ks::rootFace(object)->release();
}

namespace trestle::stub {

jthrowable setAsidePending(JNIEnv* ee) {
  // ExceptionCheck makes no local reference: the common path stays cheap.
  if (!ee->ExceptionCheck()) return nullptr;
  jthrowable pending = ee->ExceptionOccurred();
  if (pending) ee->ExceptionClear();
  return pending;
}

void postAgain(JNIEnv* ee, jthrowable pending) {
  if (!pending) return;
  // The exit hook's releases may have left an error of their own: the
  // native's came first.
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  ee->Throw(pending);
  ee->DeleteLocalRef(pending);
}

Object::R Object::in(J value) { return KSJavaHandleToId(value); }
Object::J Object::out(R value) { return KSIdToJavaHandle(value); }
Object::J Object::out(JNIEnv* ee, R value) { return trestle::javaHandleFor(ee, value); }
String::R String::in(J value) { return _JavaStringToKSString(value); }
String::J String::out(R value) { return _KSStringToJavaString(value); }
String::R String::own(JNIEnv* ee, J value) { return trestle::newStringFromJava(ee, value); }
void String::drop(R value) {
  if (value) KSRelease(value);
}
Number::R Number::in(J value) { return _JavaNumberToKSNumber(value); }
Number::J Number::out(R value) { return _KSNumberToJavaNumber(value); }
ClassKind::R ClassKind::in(J value) { return _KSConvertClassFromJava(value); }
ClassKind::J ClassKind::out(R value) { return _KSConvertClassToJava(value); }
Selector::R Selector::in(J value) { return _KSConvertSelFromJava(value); }
Selector::J Selector::out(R value) { return _KSConvertSelToJava(value); }
Throwable::R Throwable::in(J value) { return _JavaExceptionToKSException(value); }
Throwable::J Throwable::out(R value) { return _KSExceptionToJavaException(value); }

id receiverOf(JNIEnv* ee, jobject self, const char* javaClassName, const char* method) {
  id receiver = _BRIDGEReceiverInSlot(ee, self);
  if (!receiver) _BRIDGERaiseEmptySlot(javaClassName, method);
  return receiver;
}

Class realClassOf(id object) { return __KSRealObrtClassForId(object); }

Receiver receiverAndRealClassOf(JNIEnv* ee, jobject self, const char* javaClassName, const char* method) {
  id receiver = receiverOf(ee, self, javaClassName, method);
  return {receiver, __KSRealObrtClassForId(receiver)};
}

Class staticClassNamed(const char* obrtClassName, const char* javaClassName, const char* method) {
  Class cls = obrt_getClass(obrtClassName);
  if (!cls) _BRIDGERaiseNoStaticClass(obrtClassName, javaClassName, method);
  return cls;
}

id allocateFor(jobject self) { return _KSAllocateObrtObjectForJavaHandle(self); }

uint32_t beginInit(jobject self, id object) {
  _KSAssociateJavaObjectNoRetain(self, object);
  ks::rootFace(object)->retain();
  return ks::rootFace(object)->retainCount();
}

void initAnswered(JNIEnv* ee, jobject self, id object, id result) {
  if (!result) {
    _KSDisassociateJavaObjectNoRelease(self, object);
    _BRIDGESetObjectInSlot(self, nil);
    _BRIDGESignalNilInit(ee);
  } else if (result != object) {
    _KSDisassociateJavaObjectNoRelease(self, object);
    _KSAssociateJavaObjectNoRetain(self, result);
  }
  ks::rootFace(object)->release();
}

void registerNatives(JNIEnv* ee, const char* javaClassName, const JNINativeMethod* natives, int count) {
  jclass cls = JAVAFindClass(ee, javaClassName);
  if (!cls) {
    _BRIDGERaisePendingJavaException(ee, "binding natives");
    _BRIDGERaiseExceptionByName(NO, "binding natives", KSInternalInconsistencyException,
                                "can't find Java class %s to bind its natives", javaClassName);
  }
  if (ee->RegisterNatives(cls, natives, count) != JNI_OK) {
    _BRIDGERaisePendingJavaException(ee, "binding natives");
    _BRIDGERaiseExceptionByName(NO, "binding natives", KSInternalInconsistencyException,
                                "the natives of %s were refused", javaClassName);
  }
}

}  // namespace trestle::stub
