// The exported functions of the control layer's Java binding library,
// libOVControlJava.so: its entry, which the bridge calls once Java has
// loaded the library, the conversions it installs, and the key-value
// binders. The access layer's and the web framework's bindings link this
// library for OVValidationExceptionToJavaHandle.
//
//   jthrowable failure = static_cast<jthrowable>(OVValidationExceptionToJavaHandle(exception));
//   if (failure) ee->Throw(failure);   // the Java caller catches OVValidation.Exception
#pragma once

#include <jni.h>

#include "runtime/obrt_types.h"

struct KSException;
struct KSString;

extern "C" {

// The entry: registers the 30 Java classes with their constructor tables
// and the selector names, then runs _InitializeOVControlJava. Its
// autorelease pool is released on every path; an exception a row raises
// still ends the entry and reaches the bridge's loader.
void OVControlJavaInitialization(void);
// The key-value binders, the fault conversion, the faults' counting
// through the bridge and the validation selectors' names.
void _InitializeOVControlJava(void);
// The fault's conversion to Java: a new wrapper of its target class's Java
// class, the fault left unfired.
jobject _OVFaultToJavaHandle(id fault);

// A new, unthrown brisen.amberlin.ovcontrol.OVValidation$Exception (a
// local reference) carrying the exception's reason and user information.
// A Java error while making it raises as a KSJavaException.
jobject OVValidationExceptionToJavaHandle(KSException* exception);

// Points the bridge's binder hooks at the two binders below and turns the
// bridge's own key-value coding of Java-backed objects off.
void JAVAKVCKeyValueInitialization(void);
// A binding of the key for the Java-backed object (handle its Java
// object), autoreleased, or nil when no candidate binds.
id _JAVAKVCGetBindingForKey(JNIEnv* ee, jobject handle, id object, KSString* key, BOOL useStoredAccessor);
id _JAVAKVCSetBindingForKey(JNIEnv* ee, jobject handle, id object, KSString* key, BOOL useStoredAccessor);
// YES gives the bridge's own key-value coding of Java objects back; NO
// selects the binders again. Bindings already cached stay cached.
void _useStandardBRIDGEKeyValueCoding(BOOL flag);
}
