// Calls into Java: lookups cached for the process (classes as global
// references, methods and fields with their IDs), new objects, strings and
// arrays, and method calls from argument words or from a runtime argument
// frame. Every call runs in a local frame of its own, and a Java exception
// it leaves pending is cleared and raised as a KSJavaException; only the
// array and field helpers leave their error pending (and answer null) for
// a Java caller. The calling thread must be attached.
//
// Words are the layer's: one 64-bit word per Java parameter
// (platform/javavm/JavaCalls.h). A runtime argument frame is the memory
// after the receiver and the selector, one 8-byte slot per argument; it is
// rewritten in place into the word list, which never outgrows it.
#pragma once

#include <jni.h>

#include <cstdint>

#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaReflection.h"
#include "runtime/obrt_types.h"

// Where a converted object result goes: the caller's result address (for
// results returned through memory), then the low and high result words.
struct BRIDGEResultRecord {
  void* resultAddress;
  uint32_t low;
  uint32_t high;
};

extern "C" {

// The class (a global reference kept for the process), or null with the
// Java error cleared and raised. A null name raises
// KSInternalInconsistencyException.
jclass JAVAFindClass(JNIEnv* ee, const char* slashedName);
// Virtual: the first method of the class's method table (inherited
// instance methods included) with that name and, when given, signature.
// Otherwise only the methods the class declares, static ones when
// isStatic is set and instance ones when not. Null for a null class or
// name, or when there is none; nothing stays pending.
const javavm::Method* _JAVAMethodLookup(JNIEnv* ee, jclass cls, const char* name, const char* signature,
                                        BOOL isVirtual, BOOL isStatic);
// The constructor of that argument signature ("(FI)", a trailing V added).
const javavm::Method* JAVAConstructorLookup(JNIEnv* ee, jclass cls, const char* argumentSignature);
// A null class posts java/lang/NullPointerException "Null class specified"
// and answers null.
const javavm::Field* JAVAFieldLookup(JNIEnv* ee, jclass cls, const char* name, const char* signature);

// A new object by the constructor of that signature, from one word per
// parameter: a float is its 4 bytes when packed, else a double.
// ee == javavm::privileged calls on the current thread (JNI reaches a
// non-public constructor too). A malformed signature raises
// KSInvalidArgumentException.
jobject JAVANewObject(JNIEnv* ee, jclass cls, const char* signature, BOOL packed, const javavm::Word* words);
jstring JAVANewString(JNIEnv* ee, const jchar* characters, uint32_t count);
// Type letters B C D F I J S Z; another posts IllegalArgumentException
// "Invalid array type." and answers null.
jarray JAVANewScalarArray(JNIEnv* ee, jsize length, char typeLetter);
jobjectArray JAVANewObjectArray(JNIEnv* ee, jsize length, jclass elementClass);
BOOL JAVAIsSubclassOf(JNIEnv* ee, jclass cls, jclass possibleSuperclass);

// The method called on target (the class for a static one); answers the
// result word, its upper 32 bits also in *highWordOut when given.
javavm::Word __JAVAMethodInvoke(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL isStatic,
                                BOOL floatsAreShort, const javavm::Word* words, javavm::Word* highWordOut);
// The same, handing a pending exception (a local reference) to
// *exceptionOut, cleared, instead of raising it.
javavm::Word __JAVAMethodInvokeNoExceptionConversion(JNIEnv* ee, jobject target, const javavm::Method* method,
                                                     BOOL isStatic, BOOL floatsAreShort, const javavm::Word* words,
                                                     javavm::Word* highWordOut, jthrowable* exceptionOut);
jlong JAVAMethodInvokeLong(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL floatsAreShort,
                           const javavm::Word* words);
float JAVAMethodInvokeFloat(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL floatsAreShort,
                            const javavm::Word* words);
double JAVAMethodInvokeDouble(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL floatsAreShort,
                              const javavm::Word* words);
jlong JAVAStaticMethodInvokeLong(JNIEnv* ee, jclass cls, const javavm::Method* method, BOOL floatsAreShort,
                                 const javavm::Word* words);
float JAVAStaticMethodInvokeFloat(JNIEnv* ee, jclass cls, const javavm::Method* method, BOOL floatsAreShort,
                                  const javavm::Word* words);
double JAVAStaticMethodInvokeDouble(JNIEnv* ee, jclass cls, const javavm::Method* method, BOOL floatsAreShort,
                                    const javavm::Word* words);

// Sends the selector's Java method to the object of handle (or the class's
// static one) with the arguments in frame; answers the 64-bit result (the
// low word in its lower half). An object result is converted to a runtime
// object; an array result is its raw handle. A method the class lacks
// raises KSInvalidArgumentException naming class and selector.
uint64_t _KSInvokeJavaMethod(jobject handle, SEL selector, void* frame, void* resultAddress, BOOL frameReady);
uint64_t _KSInvokeStaticJavaMethod(jclass javaClass, SEL selector, void* frame, void* resultAddress,
                                   BOOL frameReady);
// The same for the one Java method of that name and full signature (a
// virtual lookup for an instance method, the class's own for a static
// one, target then being the class): what a method generated for that
// Java method calls, so that overloads never stand in for each other. A
// missing method raises KSInvalidArgumentException.
uint64_t _BRIDGEInvokeJavaMethodWithSignature(jobject target, BOOL isStatic, const char* name,
                                              const char* signature, void* frame, void* resultAddress);
// Rewrites frame in place into the word list for signature; answers its
// length in bytes. A Java array parameter raises: no runtime object
// converts to one.
uint32_t _BRIDGEMorphObrtArgumentsForJava(const char* signature, void* frame);
// The handle for the runtime argument at argumentPointer (*bytesOut: the
// bytes it took).
jobject _BRIDGEConvertObrtArgToJava(const char* javaClassName, void* argumentPointer, uint32_t* bytesOut);
void _BRIDGEConvertJavaRetvalToObrt(jobject handle, const char* javaClassName, BRIDGEResultRecord* record);
BOOL _KSJavaClassRespondsToSelector(jclass javaClass, id ignored, SEL selector);
BOOL _KSJavaObjectRespondsToSelector(jobject handle, id object, SEL selector);
}
