// Exceptions across the bridge: a pending Java throwable becomes a raised
// KSJavaException after every call into Java, and a runtime exception
// caught under a native method becomes the thread's pending Java exception
// (a brisen.amberlin.keelson.KSException, or the very throwable a
// KSJavaException carries). Nothing unwinds through Java frames.
#pragma once

#include <jni.h>

#include "keelson/objects/KSLogFormat.h"
#include "runtime/ks_arglist.h"
#include "runtime/obrt_types.h"

struct KSException;
struct KSString;

extern "C" {

// The Java class brisen/amberlin/keelson/KSException (a global reference),
// null before the start step found it.
extern jclass BRIDGEJavaKSExceptionClass;

// An autoreleased KSJavaException for the throwable (nil for null): its
// name is the Java KSException's name() or the slashed class name, its
// reason getMessage(). Calls made here never convert what they throw.
KSException* _JavaExceptionToKSException(jthrowable throwable);
// A local reference to the throwable that stands for the exception (null
// for nil): the one a KSJavaException carries, else a new Java
// KSException of its name, reason and user info.
jthrowable _KSExceptionToJavaException(KSException* exception);
// Posts the converted exception as ee's pending exception; never raises,
// and falls back to java/lang/UnknownError when conversion fails.
void _KSRaiseExceptionInJava(JNIEnv* ee, KSException* exception);

// Logs (when forceLog or BRIDGELogExceptionsOnRaise) and raises.
[[noreturn]] void _BRIDGERaiseException(BOOL forceLog, const char* context, KSException* exception);
[[noreturn]] void _BRIDGERaiseExceptionByNamev(BOOL forceLog, const char* context, KSString* name,
                                               const char* format, KSArgList arguments);
[[noreturn]] void _BRIDGERaiseJavaExceptionByNamev(BOOL forceLog, const char* context, KSString* name,
                                                   const char* format, KSArgList arguments);
// When ee has a pending exception: clears it and raises it as a
// KSJavaException (context only reaches the log). Returns otherwise.
void _BRIDGERaisePendingJavaException(JNIEnv* ee, const char* context);

// Start step: finds the Java KSException class.
void ExceptionInitialization(void);
}

template <class... A>
[[noreturn]] inline void _BRIDGERaiseExceptionByName(BOOL forceLog, const char* context, KSString* name,
                                                     const char* format, A... args) {
  _BRIDGERaiseExceptionByNamev(forceLog, context, name, format, ks::FormatArgs<A...>(args...).list());
}
template <class... A>
[[noreturn]] inline void _BRIDGERaiseJavaExceptionByName(BOOL forceLog, const char* context, KSString* name,
                                                         const char* format, A... args) {
  _BRIDGERaiseJavaExceptionByNamev(forceLog, context, name, format, ks::FormatArgs<A...>(args...).list());
}
