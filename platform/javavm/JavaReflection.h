// What the older interface read from its class, method and field blocks,
// answered through reflection: a class's name, access flags and declared
// methods, its method table (the instance methods it declares and
// inherits), and its field table (declared and inherited fields).
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "platform/javavm/JavaCalls.h"

namespace javavm {

struct Field {
  jfieldID id = nullptr;  // the older field block's offset
  std::string name;
  std::string signature;  // "J", "Ljava/lang/String;"
  int accessFlags = 0;
};

// The class's name in slashed form ("java/lang/String"); "" for null or on
// failure (the error pending).
std::string className(JNIEnv* ee, jclass cls);

// java.lang.reflect.Modifier's bits of the class (accessInterface for an
// interface); 0 for null.
int classAccessFlags(JNIEnv* ee, jclass cls);

// The methods the class declares, static and instance, constructors not
// among them, kinds read. False with the error pending on failure.
bool declaredMethods(JNIEnv* ee, jclass cls, std::vector<Method>* methods);

// The instance methods a call on the class's objects can reach: its own,
// then each superclass's that no class below it declares with the same
// name and signature (private ones of superclasses left out), nearest
// first. False with the error pending on failure.
bool methodTable(JNIEnv* ee, jclass cls, std::vector<Method>* methods);

// Every field of the class, static and instance, its own first, then each
// superclass's. False with the error pending on failure.
bool fieldTable(JNIEnv* ee, jclass cls, std::vector<Field>* fields);

}  // namespace javavm
