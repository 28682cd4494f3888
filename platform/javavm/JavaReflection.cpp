// Reflection's method IDs are found once; each member is read inside a
// local frame of its own, so a class with many members holds few local
// references at a time.
#include "platform/javavm/JavaReflection.h"

#include <mutex>

#include "platform/javavm/JavaMachine.h"

namespace javavm {

namespace {

struct ReflectionIDs {
  jmethodID className, classModifiers, declaredMethods, declaredFields, descriptor;
  jmethodID methodName, methodModifiers, parameterTypes, returnType;
  jmethodID fieldName, fieldModifiers, fieldType;
};

// The IDs, or null with the error pending.
const ReflectionIDs* reflectionIDs(JNIEnv* env) {
  static std::mutex lock;
  static ReflectionIDs ids;
  static bool found = false;
  std::lock_guard<std::mutex> hold(lock);
  if (found) return &ids;
  jclass classClass = env->FindClass("java/lang/Class");
  jclass methodClass = env->FindClass("java/lang/reflect/Method");
  jclass fieldClass = env->FindClass("java/lang/reflect/Field");
  if (!classClass || !methodClass || !fieldClass) return nullptr;
  ReflectionIDs got{
      env->GetMethodID(classClass, "getName", "()Ljava/lang/String;"),
      env->GetMethodID(classClass, "getModifiers", "()I"),
      env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;"),
      env->GetMethodID(classClass, "getDeclaredFields", "()[Ljava/lang/reflect/Field;"),
      env->GetMethodID(classClass, "descriptorString", "()Ljava/lang/String;"),
      env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;"),
      env->GetMethodID(methodClass, "getModifiers", "()I"),
      env->GetMethodID(methodClass, "getParameterTypes", "()[Ljava/lang/Class;"),
      env->GetMethodID(methodClass, "getReturnType", "()Ljava/lang/Class;"),
      env->GetMethodID(fieldClass, "getName", "()Ljava/lang/String;"),
      env->GetMethodID(fieldClass, "getModifiers", "()I"),
      env->GetMethodID(fieldClass, "getType", "()Ljava/lang/Class;"),
  };
  env->DeleteLocalRef(classClass);
  env->DeleteLocalRef(methodClass);
  env->DeleteLocalRef(fieldClass);
  if (env->ExceptionCheck()) return nullptr;
  ids = got;
  found = true;
  return &ids;
}

// Reflection's calls, checked: null or 0 when they left an exception
// pending (which stays pending).
jobject callObject(JNIEnv* env, jobject target, jmethodID id) {
  if (!target || env->ExceptionCheck()) return nullptr;
  jobject result = env->CallObjectMethod(target, id);
  return env->ExceptionCheck() ? nullptr : result;
}

jint callInt(JNIEnv* env, jobject target, jmethodID id) {
  if (!target || env->ExceptionCheck()) return 0;
  jint result = env->CallIntMethod(target, id);
  return env->ExceptionCheck() ? 0 : result;
}

// A Java string's characters as they are: names and descriptors are ASCII
// or the machine's UTF-8 for the rest, which is what JNI's lookups take.
std::string text(JNIEnv* env, jobject string) {
  if (!string) return "";
  const char* chars = env->GetStringUTFChars(static_cast<jstring>(string), nullptr);
  if (!chars) return "";
  std::string copy = chars;
  env->ReleaseStringUTFChars(static_cast<jstring>(string), chars);
  return copy;
}

// The type's descriptor ("I", "[Ljava/lang/String;"); "" on failure.
std::string descriptor(JNIEnv* env, const ReflectionIDs& ids, jobject cls) {
  return text(env, callObject(env, cls, ids.descriptor));
}

// The method a reflected Method stands for; false with the error pending.
bool readMethod(JNIEnv* env, const ReflectionIDs& ids, jobject reflected, Method* method) {
  jobject name = callObject(env, reflected, ids.methodName);
  if (!name) return false;
  method->name = text(env, name);
  method->accessFlags = callInt(env, reflected, ids.methodModifiers);
  auto parameters = static_cast<jobjectArray>(callObject(env, reflected, ids.parameterTypes));
  if (!parameters) return false;
  std::string signature = "(";
  for (jsize i = 0, n = env->GetArrayLength(parameters); i < n; i++) {
    jobject parameter = env->GetObjectArrayElement(parameters, i);
    std::string one = descriptor(env, ids, parameter);
    env->DeleteLocalRef(parameter);
    if (one.empty()) return false;
    signature += one;
  }
  std::string result = descriptor(env, ids, callObject(env, reflected, ids.returnType));
  if (result.empty()) return false;
  method->signature = signature + ")" + result;
  method->id = env->FromReflectedMethod(reflected);
  return method->id && signatureKinds(method->signature.c_str(), &method->parameterKinds, &method->resultKind);
}

// Each element of the class's reflected array (methods or fields) through
// read, inside a local frame; false with the error pending on failure.
template <typename Read>
bool eachMember(JNIEnv* env, jclass cls, jmethodID getter, Read read) {
  if (env->PushLocalFrame(16) != JNI_OK) return false;
  auto members = static_cast<jobjectArray>(callObject(env, cls, getter));
  bool ok = members != nullptr;
  for (jsize i = 0, n = ok ? env->GetArrayLength(members) : 0; ok && i < n; i++) {
    if (env->PushLocalFrame(16) != JNI_OK) {
      ok = false;
      break;
    }
    ok = read(env->GetObjectArrayElement(members, i));
    env->PopLocalFrame(nullptr);
  }
  env->PopLocalFrame(nullptr);
  return ok && !env->ExceptionCheck();
}

JNIEnv* envFor(JNIEnv* ee) { return ee && ee != privileged ? ee : EE(); }

}  // namespace

std::string className(JNIEnv* ee, jclass cls) {
  JNIEnv* env = envFor(ee);
  const ReflectionIDs* ids = env && cls ? reflectionIDs(env) : nullptr;
  if (!ids) return "";
  jobject name = callObject(env, cls, ids->className);
  std::string slashed = text(env, name);
  if (name) env->DeleteLocalRef(name);
  for (char& c : slashed)
    if (c == '.') c = '/';
  return slashed;
}

int classAccessFlags(JNIEnv* ee, jclass cls) {
  JNIEnv* env = envFor(ee);
  const ReflectionIDs* ids = env && cls ? reflectionIDs(env) : nullptr;
  return ids ? callInt(env, cls, ids->classModifiers) : 0;
}

bool declaredMethods(JNIEnv* ee, jclass cls, std::vector<Method>* methods) {
  JNIEnv* env = envFor(ee);
  const ReflectionIDs* ids = env && cls && methods ? reflectionIDs(env) : nullptr;
  if (!ids) return false;
  methods->clear();
  return eachMember(env, cls, ids->declaredMethods, [&](jobject reflected) {
    Method method;
    if (!readMethod(env, *ids, reflected, &method)) return false;
    methods->push_back(std::move(method));
    return true;
  });
}

bool methodTable(JNIEnv* ee, jclass cls, std::vector<Method>* methods) {
  JNIEnv* env = envFor(ee);
  if (!env || !cls || !methods) return false;
  methods->clear();
  jclass current = static_cast<jclass>(env->NewLocalRef(cls));
  bool own = true;
  while (current) {
    std::vector<Method> declared;
    if (!declaredMethods(env, current, &declared)) {
      env->DeleteLocalRef(current);
      return false;
    }
    for (Method& method : declared) {
      if (method.isStatic() || (!own && (method.accessFlags & 0x2))) continue;  // static, or private above
      bool hidden = false;
      for (const Method& nearer : *methods)
        if (nearer.name == method.name && nearer.signature == method.signature) hidden = true;
      if (!hidden) methods->push_back(std::move(method));
    }
    jclass super = env->GetSuperclass(current);
    env->DeleteLocalRef(current);
    current = super;
    own = false;
  }
  return true;
}

bool fieldTable(JNIEnv* ee, jclass cls, std::vector<Field>* fields) {
  JNIEnv* env = envFor(ee);
  const ReflectionIDs* ids = env && cls && fields ? reflectionIDs(env) : nullptr;
  if (!ids) return false;
  fields->clear();
  jclass current = static_cast<jclass>(env->NewLocalRef(cls));
  while (current) {
    bool ok = eachMember(env, current, ids->declaredFields, [&](jobject reflected) {
      Field field;
      jobject name = callObject(env, reflected, ids->fieldName);
      if (!name) return false;
      field.name = text(env, name);
      field.accessFlags = callInt(env, reflected, ids->fieldModifiers);
      field.signature = descriptor(env, *ids, callObject(env, reflected, ids->fieldType));
      if (field.signature.empty()) return false;
      field.id = env->FromReflectedField(reflected);
      if (!field.id) return false;
      fields->push_back(std::move(field));
      return true;
    });
    if (!ok) {
      env->DeleteLocalRef(current);
      return false;
    }
    jclass super = env->GetSuperclass(current);
    env->DeleteLocalRef(current);
    current = super;
  }
  return true;
}

}  // namespace javavm
