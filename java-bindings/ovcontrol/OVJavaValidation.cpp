// The two styles of validation joined: the control layer's operations
// answer an exception or nil, Java's throw. A validation exception crossing
// to Java becomes an OVValidation$Exception of its reason and user
// information, whose class is looked up once and kept.
#include "java-bindings/ovcontrol/OVJavaValidation.h"

#include <jni.h>

#include <atomic>

#include "java-bindings/ovcontrol/OVControlJava.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"
#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"

namespace {

// Set by the first conversion and never cleared; threads racing into it
// store the same global reference (JAVAFindClass keeps it for the process).
std::atomic<jclass> validationExceptionClass{nullptr};

}  // namespace

extern "C" jobject OVValidationExceptionToJavaHandle(KSException* exception) {
  JNIEnv* ee = javavm::EE();
  jstring reason = _KSStringToJavaString(exception ? exception->reason_ : nil);
  jobject information = KSIdToJavaHandle(exception ? exception->userInfo() : nil);
  jclass cls = validationExceptionClass.load(std::memory_order_acquire);
  if (!cls) {
    cls = JAVAFindClass(ee, "brisen/amberlin/ovcontrol/OVValidation$Exception");
    validationExceptionClass.store(cls, std::memory_order_release);
  }
  javavm::Word words[] = {reinterpret_cast<javavm::Word>(reason), reinterpret_cast<javavm::Word>(information)};
  jobject made = JAVANewObject(ee, cls, "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;)", YES, words);
  if (reason) ee->DeleteLocalRef(reason);
  if (information) ee->DeleteLocalRef(information);
  return made;
}

namespace ovjava {

bool isValidationException(KSException* exception) {
  KSString* name = exception ? exception->name() : nil;
  return name && name->isEqualToString(OVValidationException);
}

id answerValidateValue(id self, id* value, KSString* key) {
  id validated = nil;
  KSException* failure = nil;
  KS_DURING
    validated = ks::send<id>(self, ks::sel<"raisingValidateValue:forKey:">(), *value, key);
  KS_HANDLER
    if (!isValidationException(localException)) localException->raise();
    failure = localException;
  KS_ENDHANDLER
  if (failure) return reinterpret_cast<id>(failure);
  *value = validated;
  return nil;
}

id answerRaising(id self, SEL raising) {
  KSException* failure = nil;
  KS_DURING
    ks::send<void>(self, raising);
  KS_HANDLER
    if (!isValidationException(localException)) localException->raise();
    failure = localException;
  KS_ENDHANDLER
  return reinterpret_cast<id>(failure);
}

void raiseReturned(id self, SEL returning) {
  static Class root = obrt_lookUpClass("KSObject");
  IMP imp = obrt_lookup(self, root, returning);
  auto* answer = reinterpret_cast<KSException*>(ks::callIMP<id>(imp, self, returning));
  if (answer) answer->raise();
}

void postValidationFailure(JNIEnv* ee, KSException* exception) {
  jobject failure = OVValidationExceptionToJavaHandle(exception);
  if (!failure) return;  // the error that stopped it is pending
  ee->Throw(static_cast<jthrowable>(failure));
  ee->DeleteLocalRef(failure);
}

}  // namespace ovjava
