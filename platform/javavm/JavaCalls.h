// Calls into Java by the older interface's names, over JNI. A handle is a
// JNI reference: two handles are the same object when IsSameObject says
// so, never by address. Every call takes the calling thread's environment
// (EE()) and leaves a Java exception pending where the machine or the
// layer raised one; nothing here clears one.
//
// Argument and result words: one 64-bit word per parameter of any kind.
// int, short, byte and char sit in the low bits (the int kinds
// sign-extended), boolean is its low byte, long and double are the word's
// 8 bytes, a reference is the jobject, and a float is its 4 bytes in the
// low half when the words come packed ("floats are short") or a double
// when they come as C variadic arguments, already widened.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>

namespace javavm {

using Word = uint64_t;

// java.lang.reflect.Modifier's bits, as the older interface's access flags.
constexpr int accessStatic = 0x8;
constexpr int accessInterface = 0x200;

// A method as the older interface's method block describes it, with the
// kinds of its parameters (one letter each: Z B C S I J F D, and L for a
// reference, arrays included) and of its result (V for none), read once
// from its signature so that a call does not parse it again.
struct Method {
  jmethodID id = nullptr;
  std::string name;
  std::string signature;  // "(II)I"
  int accessFlags = 0;
  std::string parameterKinds;
  char resultKind = 'V';
  bool isStatic() const { return (accessFlags & accessStatic) != 0; }
};

// The parameter kinds and result kind of a method signature; false (the
// outputs unchanged) when it is not one.
bool signatureKinds(const char* signature, std::string* parameterKinds, char* resultKind);

// The method of cls with that name and signature (static or not), kinds
// read: false with NoSuchMethodError pending when there is none, with
// IllegalArgumentException pending for a malformed signature.
bool lookupMethod(JNIEnv* ee, jclass cls, const char* name, const char* signature, bool isStatic, Method* method);

// The older interface's call: method on target (the object, or the class
// for a static method), its arguments read from words by the method's
// parameter kinds. Answers the result word; *highWordOut, when given, gets
// its upper 32 bits (a long's or double's high word). The two unnamed
// pointers are kept from the older form and unused. A null target or
// method, or isStatic disagreeing with the method, posts
// IllegalArgumentException and answers 0.
Word do_execute_java_method_vararg(JNIEnv* ee, jobject target, const char*, const char*, const Method* method,
                                   bool isStatic, const Word* words, Word* highWordOut, bool floatsAreShort);

// The environment a privileged constructor call passes; JNI calls any
// constructor, public or not, so it stands for the calling thread's.
inline JNIEnv* const privileged = reinterpret_cast<JNIEnv*>(intptr_t{-1});

// A new object of cls by the constructor of that signature ("(ZJ)V"), its
// C variadic arguments read by the signature's kinds: the int kinds and
// boolean as int, long as int64_t (jlong), float and double as double, a
// reference as jobject. Null with the exception pending on failure.
jobject execute_java_constructor(JNIEnv* ee, const char*, jclass cls, const char* signature, ...);

// The static method of cls by name and signature, arguments as for the
// constructor; answers the result word (0 with the exception pending on
// failure).
Word execute_java_static_method(JNIEnv* ee, jclass cls, const char* name, const char* signature, ...);

// The class of that slashed name through the system class loader; null
// with the error pending when there is none. Classes are linked when
// found; resolve is kept from the older form.
jclass FindClass(JNIEnv* ee, const char* slashedName, bool resolve);

// Posts a new exception of that slashed class name with the message.
void SignalError(JNIEnv* ee, const char* slashedClassName, const char* message);

// Defines a class from its class-file bytes in the system class loader
// (the older form's null loader), so that FindClass finds it. Null with
// the error pending when the bytes are no class or the class exists.
jclass DefineClass(JNIEnv* ee, const char* slashedName, const jbyte* bytes, jsize length);

bool is_instance_of(jobject object, jclass cls, JNIEnv* ee);
// Whether cls is or extends the interface.
bool ImplementsInterface(jclass cls, jclass interface, JNIEnv* ee);

// The older machine built a class's field table on request; this one builds
// it when it links the class, so there is nothing to do.
inline void makeslottable(jclass) {}

// The older machine's conservative scan needed each thread's stack base;
// this one knows every attached thread's stack itself, so there is nothing
// to record.
inline void setStackBaseForCurrentThread() {}

}  // namespace javavm
