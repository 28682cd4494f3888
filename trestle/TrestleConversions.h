// Strings and objects across the bridge, and the Java-side retain table.
// A Java handle here is a JNI reference; the functions answer local
// references in the caller's frame. Objects convert through the
// association tables, the class registry and wrappers (TrestleObjects.cpp).
#pragma once

#include <jni.h>

#include "runtime/obrt_types.h"

struct KSString;

extern "C" {

// The Java string of the same UTF-16 characters; null for nil. The empty
// string is one shared Java string.
jstring _KSStringToJavaString(KSString* string);
// The runtime string of the Java string's characters (autoreleased); nil
// for null.
KSString* _JavaStringToKSString(jstring string);

// The Java object associated with the object, its class's conversion, or
// a new wrapper; a class becomes its Java class.
jobject KSIdToJavaHandle(id object);
// The runtime object associated with the handle, the mapped class of a
// Java class, its class's conversion or a proxy; an object Java alone held
// is kept by the caller's autorelease pool.
id KSJavaHandleToId(jobject handle);

// The retain table of brisen.amberlin.keelson.KSRuntime: pinning keeps the
// Java object from the collector while runtime code holds it. Pinning is
// idempotent; a Java exception raised by a call is raised as a
// KSJavaException.
jobject KSRetainJavaObject(jobject handle);
void KSReleaseJavaObject(jobject handle);
BOOL KSJavaObjectIsRetained(jobject handle);
// Keeps the string referenced for the process; answers it.
jstring KSRetainJavaString(jstring string);
}

namespace trestle {
// _JavaStringToKSString with the caller's environment, answering a string
// the caller owns (nil for null).
KSString* newStringFromJava(JNIEnv* ee, jstring string);
// KSIdToJavaHandle with the caller's environment.
jobject javaHandleFor(JNIEnv* ee, id object);
// Pins or unpins the Java object without raising: a Java exception the
// call leaves stays pending for the caller, who raises it once its locks
// are let go. NO when one is pending.
BOOL setRetainTablePin(JNIEnv* ee, jobject handle, bool pinned);
}  // namespace trestle
