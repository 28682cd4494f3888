// KSJavaException: the inherited exception plus a throwable held from
// initialisation to deallocation (global reference and retain table).
#include "trestle/KSJavaException.h"

#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"

namespace {

using ks::sel;

id initWithNameReasonUserInfoJavaException(KSJavaException* self, SEL, KSString* name, KSString* reason,
                                           id userInfo, jthrowable throwable) {
  self = ks::sendSuper<KSJavaException*>(&KSJavaException::_obrt_class, self, sel<"initWithName:reason:userInfo:">(),
                                         name, reason, userInfo);
  if (!self) return nil;
  self->_javaException = nullptr;
  JNIEnv* ee = javavm::EE();
  if (throwable && ee) {
    self->_javaException = static_cast<jthrowable>(ee->NewGlobalRef(throwable));
    KSRetainJavaObject(self->_javaException);
  }
  return self;
}

id initWithNameReasonUserInfo(KSJavaException* self, SEL, KSString* name, KSString* reason, id userInfo) {
  return self->initWithName_reason_userInfo_javaException(name, reason, userInfo, nullptr);
}

jthrowable javaException(KSJavaException* self, SEL) { return self->_javaException; }

KSString* stackTrace(KSJavaException* self, SEL) {
  JNIEnv* ee = javavm::EE();
  if (!BRIDGEJavaKSExceptionClass || !self->_javaException || !ee) return ks::stringFromText("Not available.");
  jmethodID method = ee->GetStaticMethodID(BRIDGEJavaKSExceptionClass, "getStackTrace",
                                           "(Ljava/lang/Throwable;)Ljava/lang/String;");
  jobject trace = method ? ee->CallStaticObjectMethod(BRIDGEJavaKSExceptionClass, method, self->_javaException)
                         : nullptr;
  if (ee->ExceptionCheck()) {
    ee->ExceptionClear();
    return ks::stringFromText("Not available.");
  }
  KSString* text = trace ? _JavaStringToKSString(static_cast<jstring>(trace)) : ks::stringFromText("Not available.");
  if (trace) ee->DeleteLocalRef(trace);
  return text;
}

KSString* inheritedReason(KSJavaException* self) {
  return ks::sendSuper<KSString*>(&KSJavaException::_obrt_class, self, sel<"reason">());
}

KSString* reason(KSJavaException* self, SEL) {
  KSString* inherited = inheritedReason(self);
  if (!inherited || inherited->length() == 0) inherited = ks::stringFromText("No reason provided.");
  return ks::format("%@\nStack Trace:\n%@", inherited, self->stackTrace());
}

KSString* description(KSJavaException* self, SEL) {
  KSString* inherited = inheritedReason(self);
  if (inherited && inherited->length() > 0)
    return ks::format("%@: %@\nStack Trace:\n%@", self->name(), inherited, self->stackTrace());
  return ks::format("%@\nStack Trace:\n%@", self->name(), self->stackTrace());
}

void encodeWithCoder(KSJavaException* self, SEL, id coder) {
  ks::sendSuper<void>(&KSJavaException::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
}

id initWithCoder(KSJavaException* self, SEL, id coder) {
  self = ks::sendSuper<KSJavaException*>(&KSJavaException::_obrt_class, self, sel<"initWithCoder:">(), coder);
  if (self) self->_javaException = nullptr;
  return self;
}

void dealloc(KSJavaException* self, SEL) {
  if (self->_javaException) {
    if (JNIEnv* ee = javavm::EE()) {
      // A dealloc may come while a Java exception is pending (a native's
      // pool popped after posting one): set it aside for the release,
      // which must not be made with it pending, then post it again.
      jthrowable pending = ee->ExceptionOccurred();
      if (pending) ee->ExceptionClear();
      ee->PushLocalFrame(8);
      // Never raise out of a dealloc: a release that throws is dropped.
      KS_DURING
        KSReleaseJavaObject(self->_javaException);
      KS_HANDLER
      KS_ENDHANDLER
      ee->PopLocalFrame(nullptr);
      ee->DeleteGlobalRef(self->_javaException);
      if (pending) {
        ee->Throw(pending);
        ee->DeleteLocalRef(pending);
      }
    }
    self->_javaException = nullptr;
  }
  ks::sendSuper<void>(&KSJavaException::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSJavaException, KSException);
KS_REGISTER_CLASS(KSJavaException,
                  {
                      ks::method<description>("description"),
                      ks::method<reason>("reason"),
                      ks::method<javaException>("javaException"),
                      ks::method<stackTrace>("stackTrace"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<initWithNameReasonUserInfoJavaException>("initWithName:reason:userInfo:javaException:"),
                      ks::method<initWithNameReasonUserInfo>("initWithName:reason:userInfo:"),
                  },
                  {},
                  {
                      ks::ivar<&KSJavaException::_javaException>("_javaException"),
                  });
