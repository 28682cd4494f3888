// Strings and objects across the bridge, and the Java-side retain table.
// A Java handle here is a JNI reference; the functions answer local
// references in the caller's frame. Converting other runtime objects
// (proxies, wrappers, type mappings) is not built yet: only nil, null and
// strings convert, anything else raises KSInvalidArgumentException.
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

jobject KSIdToJavaHandle(id object);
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
