// The two conversions, the post into Java and the bridge's raise
// functions. Every call into Java made while converting a throwable is a
// guarded one: what it throws is dropped with a complaint, never converted
// in its turn (which could recurse without end).
#include "trestle/TrestleExceptions.h"

#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "trestle/KSJavaException.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleLog.h"

extern "C" {
jclass BRIDGEJavaKSExceptionClass = nullptr;
}

namespace {

constexpr const char* javaKSExceptionName = "brisen/amberlin/keelson/KSException";

// A guarded object call: null after the complaint when it threw.
jobject guardedCall(JNIEnv* ee, jobject target, const char* name, const char* signature) {
  jclass cls = ee->GetObjectClass(target);
  jmethodID method = ee->GetMethodID(cls, name, signature);
  jobject result = method ? ee->CallObjectMethod(target, method) : nullptr;
  ee->DeleteLocalRef(cls);
  if (ee->ExceptionCheck()) {
    ee->ExceptionClear();
    _BRIDGEComplain(0,
                    "BRIDGEJavaExceptionToKSException: an exception was thrown while trying to convert another Java "
                    "exception to an KSException.  It's too dangerous to try to print out that exception, since we "
                    "may loop infinitely.  (Well, not infinitely - just until we run out of stack space.)");
    return nullptr;
  }
  return result;
}

KSString* stringOf(JNIEnv* ee, jobject string) {
  if (!string) return nil;
  KSString* text = _JavaStringToKSString(static_cast<jstring>(string));
  ee->DeleteLocalRef(string);
  return text;
}

}  // namespace

extern "C" KSException* _JavaExceptionToKSException(jthrowable throwable) {
  if (!throwable) return nil;
  JNIEnv* ee = javavm::EE();
  if (!ee) return nil;
  ee->PushLocalFrame(16);
  jclass cls = ee->GetObjectClass(throwable);
  std::string className = cls ? javavm::className(ee, cls) : "";
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  if (className.empty()) className = "<unknown>";
  KSString* reason = stringOf(ee, guardedCall(ee, throwable, "getMessage", "()Ljava/lang/String;"));
  if (reason && reason->isEqualToString(ks::stringFromText("*nil*"))) reason = nil;
  KSString* name = nil;
  id userInfo = nil;
  if (BRIDGEJavaKSExceptionClass && ee->IsInstanceOf(throwable, BRIDGEJavaKSExceptionClass)) {
    KS_DURING
      name = stringOf(ee, guardedCall(ee, throwable, "name", "()Ljava/lang/String;"));
      jobject info = guardedCall(ee, throwable, "userInfo", "()Ljava/lang/Object;");
      userInfo = KSJavaHandleToId(info);
    KS_HANDLER
      _BRIDGEComplain(0, "Trestle: fatal error: exception %@ raised while trying to convert java exception %s to KSException.",
                      localException, className.c_str());
    KS_ENDHANDLER
  }
  if (!name) name = ks::stringFromText(className);
  auto* made = KSJavaException::class_()->alloc()->initWithName_reason_userInfo_javaException(
      name, reason ? reason : ks::stringFromText(""), userInfo, throwable);
  ee->PopLocalFrame(nullptr);
  return KSAutorelease(made);
}

extern "C" jthrowable _KSExceptionToJavaException(KSException* exception) {
  if (!exception) return nullptr;
  JNIEnv* ee = javavm::EE();
  if (!ee) return nullptr;
  if (auto* carrying = ks::asIfInstance<KSJavaException>(exception)) {
    if (carrying->_javaException) return static_cast<jthrowable>(ee->NewLocalRef(carrying->_javaException));
    _BRIDGEComplain(0,
                    "KSExceptionToJavaException: lost the Java exception of class %@.  Wrapping the exception in a "
                    "brisen.amberlin.keelson.KSException.",
                    exception->name());
  }
  if (!BRIDGEJavaKSExceptionClass) return nullptr;
  jmethodID constructor = ee->GetMethodID(BRIDGEJavaKSExceptionClass, "<init>",
                                          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;)V");
  if (!constructor) {
    ee->ExceptionClear();
    return nullptr;
  }
  // The inherited reason: a KSJavaException's own adds the stack trace.
  auto* inheritedReason = exception->reason_;
  jstring name = _KSStringToJavaString(exception->name());
  jstring reason = _KSStringToJavaString(inheritedReason);
  jobject userInfo = KSIdToJavaHandle(exception->userInfo());
  jobject made = ee->NewObject(BRIDGEJavaKSExceptionClass, constructor, name, reason, userInfo);
  if (ee->ExceptionCheck()) {
    ee->ExceptionClear();
    made = nullptr;
  }
  if (name) ee->DeleteLocalRef(name);
  if (reason) ee->DeleteLocalRef(reason);
  if (userInfo) ee->DeleteLocalRef(userInfo);
  return static_cast<jthrowable>(made);
}

extern "C" void _KSRaiseExceptionInJava(JNIEnv* ee, KSException* exception) {
  if (!ee) return;
  jthrowable throwable = nullptr;
  KS_DURING
    throwable = _KSExceptionToJavaException(exception);
  KS_HANDLER
    ks::AutoreleasePool pool;
    ks::logText(ks::formatText("Exception occurred while attempting to convert an Obrt exception to a Java exception. "
                               "Attempting to raise a generic Java exception instead.\nException was: %@\nThe "
                               "exception that could not be converted was: %@\n",
                               localException, exception));
    throwable = nullptr;
  KS_ENDHANDLER
  if (!throwable) {
    javavm::SignalError(ee, "java/lang/UnknownError",
                        "Failed to convert Obrt exception to Java exception. Refer to log output for more information.");
    return;
  }
  ee->Throw(throwable);
  ee->DeleteLocalRef(throwable);
}

extern "C" void _BRIDGERaiseException(BOOL forceLog, const char* context, KSException* exception) {
  if (forceLog || BRIDGELogExceptionsOnRaise) {
    if (context) _BRIDGELog("%s", context);
    _BRIDGELog("RAISING EXCEPTION name: %@", exception->name());
    _BRIDGELog("                reason: %@", exception->reason());
    _BRIDGELog("           description: %@", ks::send<KSString*>(exception, ks::sel<"description">()));
  }
  exception->raise();
  __builtin_unreachable();
}

extern "C" void _BRIDGERaiseExceptionByNamev(BOOL forceLog, const char* context, KSString* name, const char* format,
                                             KSArgList arguments) {
  KSString* reason = ks::formatWithCString(format, arguments);
  _BRIDGERaiseException(forceLog, context, KSException::class_()->exceptionWithName_reason_userInfo(name, reason, nil));
}

extern "C" void _BRIDGERaiseJavaExceptionByNamev(BOOL forceLog, const char* context, KSString* name,
                                                 const char* format, KSArgList arguments) {
  KSString* reason = ks::formatWithCString(format, arguments);
  _BRIDGERaiseException(forceLog, context,
                        KSJavaException::class_()->exceptionWithName_reason_userInfo(name, reason, nil));
}

extern "C" void _BRIDGERaisePendingJavaException(JNIEnv* ee, const char* context) {
  if (!ee || !ee->ExceptionCheck()) return;
  jthrowable thrown = ee->ExceptionOccurred();
  ee->ExceptionClear();
  KSException* exception = _JavaExceptionToKSException(thrown);
  ee->DeleteLocalRef(thrown);
  _BRIDGERaiseException(NO, context, exception);
}

extern "C" void ExceptionInitialization(void) {
  JNIEnv* ee = javavm::EE();
  if (!ee || BRIDGEJavaKSExceptionClass) return;
  jclass local = ee->FindClass(javaKSExceptionName);
  if (!local) {
    ee->ExceptionClear();
    _BRIDGEComplain(0, "can't find exception class %s", javaKSExceptionName);
    return;
  }
  BRIDGEJavaKSExceptionClass = static_cast<jclass>(ee->NewGlobalRef(local));
  ee->DeleteLocalRef(local);
}
