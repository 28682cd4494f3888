// The selector registry: which Java method name (and, for overloaded
// methods, which argument signature) stands for which selector, both ways,
// and the conversions between selectors, Java method names, Java selector
// objects and signatures. Registrations replace: the newest wins in both
// directions, and conflicts are complaints. Name lookups register what
// they make up, from any attached thread, under the registry lock.
//
//   KSSetJavaMethodForObrtSelector("equals", sel_registerName("isEqual:"));
//   SEL s = KSJavaMethodNameToSelector("moveBy", "(II)V", cls);   // moveBy:: unless mapped
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "runtime/obrt_types.h"

extern "C" {

void KSSetJavaMethodForObrtSelector(const char* javaName, SEL selector);
void KSSetOverloadedJavaMethodForObrtSelector(const char* javaName, const char* javaSignature, SEL selector);
// The selector registered for (name, signature), else for the name alone
// when a signature was given; null when none.
SEL KSLookupJavaMethodName(const char* javaName, const char* javaSignature);
// The registered selector; else the first method of cls or a superclass
// whose selector before its first ':' is the name; else the name with one
// ':' per parameter of the signature.
SEL KSJavaMethodNameToSelector(const char* javaName, const char* javaSignature, Class cls);
// The Java name and signature (null when none) for the selector; a
// selector without a record gets its part before the first ':' registered
// as its name. NO before the registry exists or for a null selector. The
// name lives as long as the process.
BOOL KSGetJavaMethodForSelector(SEL selector, const char** nameOut, const char** signatureOut);
// Obsolete: the name alone, with a complaint.
const char* KSSelectorToJavaMethodName(SEL selector);
// The selector name followed by colonCount ':', built in buffer when it
// fits (else in a temporary one), registered with the runtime.
SEL JavaMethodNameToObrtSelector(const char* name, int colonCount, char* buffer, size_t bufferLength);
// The selector up to its first ':' in buffer, or in a new heap buffer
// (the caller frees it) when buffer is too short.
char* ObrtSelectorToJavaMethodName(SEL selector, char* buffer, size_t bufferLength);
// The selector of the name and one ':' per parameter; null for a
// signature not beginning with '('.
SEL CreateSelectorForJavaMethod(const char* javaName, const char* javaSignature);
// The runtime type string of a Java method signature: result, "@0:0",
// then the arguments, each followed by '0'. A new heap string (free it);
// null for a malformed signature.
char* KSJavaSignatureToObrt(const char* javaSignature);
// Copies the class name at position (up to ';' or the end) into buffer
// and points *nameOut at it, or at a new heap copy when it needs more than
// length characters (free it when it differs from buffer). Answers the
// position after the ';'.
const char* _BRIDGEClassNameInSignature(const char* position, char* buffer, size_t length, char** nameOut);

// Selectors and Java selector objects: a KSObrtSelector carries the full
// selector name; any other KSSelector names a Java method and its
// parameter classes.
SEL _KSConvertSelFromJava(jobject handle);
jobject _KSConvertSelToJava(SEL selector);
// The selector at pointer in an argument frame; *bytesOut the bytes read.
jobject _KSConvertSelToJavaFromStack(void* pointer, uint32_t* bytesOut);

// Start step: the two tables and the selector type mappings.
void SelectorInitialization(void);
}
