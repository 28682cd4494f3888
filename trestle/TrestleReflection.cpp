// Reading a Java class's declared members for class generation, through
// the static methods of KSVMBugWorkarounds that ReflectionInitialization
// finds once. Every read runs in a local frame of its own.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "keelson/objects/KSException.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassgen.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"

namespace {

constexpr const char* workaroundsName = "brisen/amberlin/keelson/_private/KSVMBugWorkarounds";

struct ReflectionEntries {
  jclass workarounds = nullptr;  // global
  jmethodID declaredFields = nullptr, declaredMethods = nullptr, declaredConstructors = nullptr;
  jmethodID methodParameterTypes = nullptr, constructorParameterTypes = nullptr, done = nullptr;
  // Of the reflection objects themselves.
  jmethodID fieldModifiers = nullptr, fieldName = nullptr, fieldType = nullptr;
  jmethodID methodModifiers = nullptr, methodName = nullptr, returnType = nullptr;
  jmethodID constructorModifiers = nullptr, descriptor = nullptr;
};
ReflectionEntries entries;

struct LocalFrame {
  LocalFrame(JNIEnv* e, jint capacity) : ee(e) { ee->PushLocalFrame(capacity); }
  ~LocalFrame() { ee->PopLocalFrame(nullptr); }
  JNIEnv* ee;
};

[[noreturn]] void missing(JNIEnv* ee, const std::string& text) {
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException, "%s", text.c_str());
}

jmethodID instanceMethod(JNIEnv* ee, const char* cls, const char* name, const char* signature) {
  jclass found = ee->FindClass(cls);
  jmethodID id = found ? ee->GetMethodID(found, name, signature) : nullptr;
  if (found) ee->DeleteLocalRef(found);
  if (!id) missing(ee, std::string("__BRIDGEInvokeMethodByName: can't lookup method ") + name + signature +
                           " on target of class " + cls);
  return id;
}

std::string utf(JNIEnv* ee, jstring text) {
  if (!text) return "";
  const char* chars = ee->GetStringUTFChars(text, nullptr);
  std::string copy = chars ? chars : "";
  if (chars) ee->ReleaseStringUTFChars(text, chars);
  return copy;
}

// A member call answering an object; a failure raises.
jobject callObject(JNIEnv* ee, jobject target, jmethodID method, const char* failure) {
  jobject answer = ee->CallObjectMethod(target, method);
  if (ee->ExceptionCheck() || !answer) missing(ee, failure);
  return answer;
}

// A type's signature: its descriptor ("I", "[J", "Ljava/lang/String;").
std::string typeSignature(JNIEnv* ee, jobject type, const char* failure) {
  return utf(ee, static_cast<jstring>(callObject(ee, type, entries.descriptor, failure)));
}

std::string parameters(JNIEnv* ee, jobject member, jmethodID reader, const char* failure) {
  auto types = static_cast<jobjectArray>(ee->CallStaticObjectMethod(entries.workarounds, reader, member));
  if (!types || ee->ExceptionCheck()) missing(ee, failure);
  std::string signature = "(";
  for (jsize i = 0, n = ee->GetArrayLength(types); i < n; ++i) {
    jobject type = ee->GetObjectArrayElement(types, i);
    if (ee->ExceptionCheck() || !type) missing(ee, failure);
    signature += typeSignature(ee, type, failure);
    ee->DeleteLocalRef(type);
  }
  return signature + ")";
}

int modifiers(JNIEnv* ee, jobject member, jmethodID reader) {
  int bits = ee->CallIntMethod(member, reader);
  if (ee->ExceptionCheck()) missing(ee, "__BRIDGENameOfThingy: can't get modifiers");
  return bits;
}

std::string memberName(JNIEnv* ee, jobject member, jmethodID reader) {
  return utf(ee, static_cast<jstring>(callObject(ee, member, reader, "__BRIDGENameOfThingy: can't get name for method")));
}

// The class-object call's array, or null after the complaint.
jobjectArray members(JNIEnv* ee, jclass javaClass, jmethodID reader, const char* what) {
  auto array = static_cast<jobjectArray>(ee->CallStaticObjectMethod(entries.workarounds, reader, javaClass));
  if (!array || ee->ExceptionCheck()) {
    if (ee->ExceptionCheck()) ee->ExceptionClear();
    _BRIDGEComplain(0, "Trestle error: can't invoke %s method on java.lang.Class", what);
    return nullptr;
  }
  return array;
}

// Reads the members one class-object call lists, each described by
// describe, into into; false after the complaint when the call fails.
// Constructors have no name, and their log lines none.
template <class Describe>
bool readMembers(JNIEnv* ee, jclass javaClass, jmethodID lister, const char* listerName, const char* kind, bool show,
                 std::vector<BRIDGEReflectedMember>& into, Describe describe) {
  jobjectArray all = members(ee, javaClass, lister, listerName);
  if (!all) return false;
  jsize count = ee->GetArrayLength(all);
  if (show) _BRIDGELog("    %d %s", static_cast<int>(count), kind);
  for (jsize i = 0; i < count; ++i) {
    LocalFrame each(ee, 8);
    BRIDGEReflectedMember member;
    describe(ee->GetObjectArrayElement(all, i), member);
    if (show && member.name.empty())
      _BRIDGELog("    %d: %s", static_cast<int>(i), member.signature.c_str());
    else if (show)
      _BRIDGELog("    %d: %s %s", static_cast<int>(i), member.name.c_str(), member.signature.c_str());
    into.push_back(std::move(member));
  }
  return true;
}

}  // namespace

extern "C" BOOL _BRIDGEInterestingGoopForJavaClass(JNIEnv* ee, jclass javaClass, BRIDGEJavaClassGoop* goop) {
  if (!ee || !javaClass || !goop || !entries.workarounds) return NO;
  LocalFrame frame(ee, 32);
  std::string className = javavm::className(ee, javaClass);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  bool show = BRIDGEShowInterestingGoopForCreatedClasses;
  if (show) _BRIDGELog("INTERESTING GOOP FOR %s", className.c_str());
  bool read =
      readMembers(ee, javaClass, entries.declaredFields, "getDeclaredFields()", "fields", show, goop->fields,
                  [&](jobject field, BRIDGEReflectedMember& member) {
                    member.modifiers = modifiers(ee, field, entries.fieldModifiers);
                    member.name = memberName(ee, field, entries.fieldName);
                    member.signature = typeSignature(
                        ee, callObject(ee, field, entries.fieldType, "__BRIDGETypeOfThingy: can't get type for field"),
                        "__BRIDGETypeOfThingy: can't get type for field");
                  }) &&
      readMembers(ee, javaClass, entries.declaredMethods, "getDeclaredMethods()", "methods", show, goop->methods,
                  [&](jobject method, BRIDGEReflectedMember& member) {
                    member.modifiers = modifiers(ee, method, entries.methodModifiers);
                    member.name = memberName(ee, method, entries.methodName);
                    member.signature =
                        parameters(ee, method, entries.methodParameterTypes,
                                   "__BRIDGESignatureOfThingy: can't get parameter type for method") +
                        typeSignature(ee,
                                      callObject(ee, method, entries.returnType,
                                                 "__BRIDGESignatureOfThingy: can't get return type for method"),
                                      "__BRIDGESignatureOfThingy: can't get return type for method");
                  }) &&
      readMembers(ee, javaClass, entries.declaredConstructors, "getDeclaredConstructors ()", "constructors", show,
                  goop->constructors, [&](jobject constructor, BRIDGEReflectedMember& member) {
                    member.modifiers = modifiers(ee, constructor, entries.constructorModifiers);
                    member.signature = parameters(ee, constructor, entries.constructorParameterTypes,
                                                  "__BRIDGESignatureOfThingy: can't get parameter type for method") +
                                       "V";
                  });
  if (!read) return NO;
  ee->CallStaticVoidMethod(entries.workarounds, entries.done);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  return YES;
}

extern "C" BOOL JAVAInterestingGoopForJavaClass(JNIEnv* ee, jclass javaClass, BRIDGEJavaClassGoop* goop) {
  return _BRIDGEInterestingGoopForJavaClass(ee, javaClass, goop);
}

extern "C" void ReflectionInitialization(void) {
  JNIEnv* ee = javavm::EE();
  if (!ee || entries.workarounds) return;
  jclass local = ee->FindClass(workaroundsName);
  if (!local)
    missing(ee, "_BRIDGEReflectionInitialization: can't find brisen.amberlin.keelson._private.KSVMBugWorkarounds");
  ReflectionEntries found;
  found.workarounds = static_cast<jclass>(ee->NewGlobalRef(local));
  ee->DeleteLocalRef(local);
  struct Static {
    jmethodID* slot;
    const char* name;
    const char* signature;
  } statics[] = {
      {&found.declaredFields, "getDeclaredFields", "(Ljava/lang/Class;)[Ljava/lang/reflect/Field;"},
      {&found.declaredMethods, "getDeclaredMethods", "(Ljava/lang/Class;)[Ljava/lang/reflect/Method;"},
      {&found.declaredConstructors, "getDeclaredConstructors", "(Ljava/lang/Class;)[Ljava/lang/reflect/Constructor;"},
      {&found.methodParameterTypes, "getMethodParameterTypes", "(Ljava/lang/reflect/Method;)[Ljava/lang/Class;"},
      {&found.constructorParameterTypes, "getConstructorParameterTypes",
       "(Ljava/lang/reflect/Constructor;)[Ljava/lang/Class;"},
      {&found.done, "thankYouIamDoneWithTheReflectionGoopNow", "()V"},
  };
  for (const Static& each : statics) {
    *each.slot = ee->GetStaticMethodID(found.workarounds, each.name, each.signature);
    if (!*each.slot) {
      ee->DeleteGlobalRef(found.workarounds);
      missing(ee, std::string("_BRIDGEReflectionInitialization: can't lookup method ") + each.name +
                      "() on brisen.amberlin.keelson._private.KSVMBugWorkarounds");
    }
  }
  found.fieldModifiers = instanceMethod(ee, "java/lang/reflect/Field", "getModifiers", "()I");
  found.fieldName = instanceMethod(ee, "java/lang/reflect/Field", "getName", "()Ljava/lang/String;");
  found.fieldType = instanceMethod(ee, "java/lang/reflect/Field", "getType", "()Ljava/lang/Class;");
  found.methodModifiers = instanceMethod(ee, "java/lang/reflect/Method", "getModifiers", "()I");
  found.methodName = instanceMethod(ee, "java/lang/reflect/Method", "getName", "()Ljava/lang/String;");
  found.returnType = instanceMethod(ee, "java/lang/reflect/Method", "getReturnType", "()Ljava/lang/Class;");
  found.constructorModifiers = instanceMethod(ee, "java/lang/reflect/Constructor", "getModifiers", "()I");
  found.descriptor = instanceMethod(ee, "java/lang/Class", "descriptorString", "()Ljava/lang/String;");
  entries = found;
}
