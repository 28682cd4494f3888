// KSJavaException, the runtime exception that carries a Java throwable.
// While it holds one, the throwable is pinned in the Java-side retain table
// and kept as a global reference, so it outlives the local frame it came
// from. An archive carries only the inherited state: a throwable never
// travels, and a decoded exception has none.
#pragma once

#include <jni.h>

#include "keelson/objects/KSException.h"
#include "runtime/obrt_encoding.h"

struct KSString;

// A throwable handle passes through messages as an opaque pointer.
KS_ENCODE_STRUCT(_jthrowable, "{_jthrowable=}");

struct KSJavaException : KSException {
  template <class Self>
  struct Meta : KSException::Meta<Self> {};
  KS_CLASS_FACE(KSJavaException)

  jthrowable _javaException;  // a global reference, or null

  KSJavaException* initWithName_reason_userInfo_javaException(KSString* name, KSString* reason, id userInfo,
                                                             jthrowable throwable) {
    return ks::send<KSJavaException*>(this, ks::sel<"initWithName:reason:userInfo:javaException:">(), name, reason,
                                      userInfo, throwable);
  }
  jthrowable javaException() { return ks::send<jthrowable>(this, ks::sel<"javaException">()); }
  // The throwable's Java stack trace, or "Not available.".
  KSString* stackTrace() { return ks::send<KSString*>(this, ks::sel<"stackTrace">()); }
  KSString* description() { return ks::send<KSString*>(this, ks::sel<"description">()); }
};
