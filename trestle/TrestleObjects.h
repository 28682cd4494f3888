// Objects and classes across the bridge: a runtime object becomes the
// Java object associated with it, its class's conversion, or a new Java
// wrapper; a Java object becomes its associated runtime object, its
// class's conversion or a proxy. Classes convert through the registry.
#pragma once

#include <jni.h>

#include "platform/javavm/JavaCalls.h"
#include "runtime/obrt_types.h"

extern "C" {

// The Java class of the nearest mapped class; brisen/amberlin/keelson/KSObject
// with a complaint when none is mapped. Null for nil.
jclass KSObrtClassToJavaClass(Class cls);
// The runtime class of the Java class's own record; with create, a class
// made for a Java class nobody mapped (a proxy class for a plain Java
// class; nil when none can be made).
Class KSJavaClassToObrtClass(jclass javaClass, BOOL create);
jclass _KSConvertClassToJava(Class cls);
jclass BRIDGEConvertClassToJava(Class cls);
Class _KSConvertClassFromJava(jclass javaClass);
Class BRIDGEConvertClassFromJava(jclass javaClass);
jclass KSJavaLookupClassName(const char* javaClassName);
const char* _BRIDGELookupJavaClassNameForObrtClass(Class cls);
jclass _BRIDGELookupJavaClassForObrtClass(Class cls);
Class _BRIDGELookupObrtClassForJavaClassName(const char* javaClassName);

// A new Java wrapper of the object's mapped Java class, associated with
// it (one retain) and pinned.
jobject KSCreateJavaWrapper(id object);
jobject KSCreateExplicitJavaWrapper(id object, jclass javaClass);
// A new Java object of the class by a constructor signature such as
// "(Ljava/lang/String;I)", from runtime argument slots, as a runtime object.
id KSCreateJavaObject(const char* javaClassName, const char* signature, ...);
id KSCreateJavaObjectV(const char* javaClassName, const char* signature, BOOL packed, void* argumentWords);
id _KSCreateJavaObjectV(jclass javaClass, const char* signature, BOOL packed, jobject* handleOut,
                        void* argumentWords);
// The first step of a Java constructor of a bound class: the associated
// object, else a new uninitialized instance of the mapped runtime class.
id _KSAllocateObrtObjectForJavaHandle(jobject handle);
}
