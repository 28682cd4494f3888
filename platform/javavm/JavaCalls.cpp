// The calls into Java. A call's jvalue array is built on the stack from the
// words or variadic arguments by the kinds kept with the method, so the
// only work past JNI's own call is one switch per argument.
#include "platform/javavm/JavaCalls.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "platform/javavm/JavaMachine.h"

namespace javavm {

namespace {

// A method takes at most 255 parameter slots.
constexpr size_t maxParameters = 255;

JNIEnv* callingEnv(JNIEnv* ee) { return ee == privileged || !ee ? EE() : ee; }

float floatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double doubleFromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <typename T>
Word bitsOf(T value) {
  if constexpr (sizeof(T) == 4) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  } else {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
}

// The call itself, by the result kind; the result as a word.
Word callKind(JNIEnv* env, jobject target, jmethodID id, bool isStatic, char resultKind, const jvalue* values) {
  jclass cls = static_cast<jclass>(target);
  switch (resultKind) {
    case 'V':
      isStatic ? env->CallStaticVoidMethodA(cls, id, values) : env->CallVoidMethodA(target, id, values);
      return 0;
    case 'Z':
      return isStatic ? env->CallStaticBooleanMethodA(cls, id, values) : env->CallBooleanMethodA(target, id, values);
    case 'B':
      return static_cast<Word>(static_cast<int64_t>(isStatic ? env->CallStaticByteMethodA(cls, id, values)
                                                             : env->CallByteMethodA(target, id, values)));
    case 'C': return isStatic ? env->CallStaticCharMethodA(cls, id, values) : env->CallCharMethodA(target, id, values);
    case 'S':
      return static_cast<Word>(static_cast<int64_t>(isStatic ? env->CallStaticShortMethodA(cls, id, values)
                                                             : env->CallShortMethodA(target, id, values)));
    case 'I':
      return static_cast<Word>(static_cast<int64_t>(isStatic ? env->CallStaticIntMethodA(cls, id, values)
                                                             : env->CallIntMethodA(target, id, values)));
    case 'J':
      return static_cast<Word>(isStatic ? env->CallStaticLongMethodA(cls, id, values)
                                        : env->CallLongMethodA(target, id, values));
    case 'F':
      return bitsOf(isStatic ? env->CallStaticFloatMethodA(cls, id, values)
                             : env->CallFloatMethodA(target, id, values));
    case 'D':
      return bitsOf(isStatic ? env->CallStaticDoubleMethodA(cls, id, values)
                             : env->CallDoubleMethodA(target, id, values));
    default:
      return reinterpret_cast<Word>(isStatic ? env->CallStaticObjectMethodA(cls, id, values)
                                             : env->CallObjectMethodA(target, id, values));
  }
}

// The call, checked: 0 when it left an exception pending (which stays
// pending for the caller to read).
Word callWith(JNIEnv* env, jobject target, jmethodID id, bool isStatic, char resultKind, const jvalue* values) {
  Word result = callKind(env, target, id, isStatic, resultKind, values);
  return env->ExceptionCheck() ? 0 : result;
}

// The variadic arguments by kinds, as C passes them after promotion.
void valuesFromArguments(const std::string& kinds, va_list arguments, jvalue* values) {
  for (size_t i = 0; i < kinds.size(); i++) {
    switch (kinds[i]) {
      case 'Z': values[i].z = static_cast<jboolean>(va_arg(arguments, int) != 0); break;
      case 'B': values[i].b = static_cast<jbyte>(va_arg(arguments, int)); break;
      case 'C': values[i].c = static_cast<jchar>(va_arg(arguments, int)); break;
      case 'S': values[i].s = static_cast<jshort>(va_arg(arguments, int)); break;
      case 'I': values[i].i = va_arg(arguments, jint); break;
      case 'J': values[i].j = va_arg(arguments, jlong); break;
      case 'F': values[i].f = static_cast<jfloat>(va_arg(arguments, double)); break;
      case 'D': values[i].d = va_arg(arguments, double); break;
      default: values[i].l = va_arg(arguments, jobject); break;
    }
  }
}

}  // namespace

bool signatureKinds(const char* signature, std::string* parameterKinds, char* resultKind) {
  if (!signature || *signature != '(') return false;
  std::string kinds;
  const char* p = signature + 1;
  // One type at p: its kind, p moved past it; 0 when malformed.
  auto type = [&p](bool allowVoid) -> char {
    char kind = *p;
    if (kind == '[') {
      while (*p == '[') p++;
      if (*p == 'L') {
        const char* end = std::strchr(p, ';');
        if (!end || end == p + 1) return 0;
        p = end + 1;
      } else if (*p && std::strchr("ZBCSIJFD", *p)) {
        p++;
      } else {
        return 0;
      }
      return 'L';
    }
    if (kind == 'L') {
      const char* end = std::strchr(p, ';');
      if (!end || end == p + 1) return 0;
      p = end + 1;
      return 'L';
    }
    if ((kind && std::strchr("ZBCSIJFD", kind)) || (allowVoid && kind == 'V')) {
      p++;
      return kind;
    }
    return 0;
  };
  while (*p != ')') {
    if (!*p) return false;
    char kind = type(false);
    if (!kind) return false;
    kinds += kind;
  }
  p++;
  char result = type(true);
  if (!result || *p || kinds.size() > maxParameters) return false;
  if (parameterKinds) *parameterKinds = std::move(kinds);
  if (resultKind) *resultKind = result;
  return true;
}

bool lookupMethod(JNIEnv* ee, jclass cls, const char* name, const char* signature, bool isStatic, Method* method) {
  JNIEnv* env = callingEnv(ee);
  if (!env) return false;
  Method found;
  if (!cls || !name || !method || !signatureKinds(signature, &found.parameterKinds, &found.resultKind)) {
    SignalError(env, "java/lang/IllegalArgumentException", "no class, name or well-formed signature to look up");
    return false;
  }
  found.id = isStatic ? env->GetStaticMethodID(cls, name, signature) : env->GetMethodID(cls, name, signature);
  if (!found.id) return false;
  found.name = name;
  found.signature = signature;
  found.accessFlags = isStatic ? accessStatic : 0;
  *method = std::move(found);
  return true;
}

Word do_execute_java_method_vararg(JNIEnv* ee, jobject target, const char*, const char*, const Method* method,
                                   bool isStatic, const Word* words, Word* highWordOut, bool floatsAreShort) {
  if (highWordOut) *highWordOut = 0;
  JNIEnv* env = callingEnv(ee);
  if (!env) return 0;
  if (!target || !method || !method->id || isStatic != method->isStatic() ||
      (!words && !method->parameterKinds.empty())) {
    SignalError(env, "java/lang/IllegalArgumentException",
                "no target or method, or a static call of an instance method (or the reverse), or no argument words");
    return 0;
  }
  jvalue values[maxParameters];
  const std::string& kinds = method->parameterKinds;
  for (size_t i = 0; i < kinds.size(); i++) {
    Word word = words[i];
    switch (kinds[i]) {
      case 'Z': values[i].z = static_cast<jboolean>((word & 0xff) != 0); break;
      case 'B': values[i].b = static_cast<jbyte>(word); break;
      case 'C': values[i].c = static_cast<jchar>(word); break;
      case 'S': values[i].s = static_cast<jshort>(word); break;
      case 'I': values[i].i = static_cast<jint>(word); break;
      case 'J': values[i].j = static_cast<jlong>(word); break;
      case 'F':
        values[i].f =
            floatsAreShort ? floatFromBits(static_cast<uint32_t>(word)) : static_cast<jfloat>(doubleFromBits(word));
        break;
      case 'D': values[i].d = doubleFromBits(word); break;
      default: values[i].l = reinterpret_cast<jobject>(word); break;
    }
  }
  Word result = callWith(env, target, method->id, isStatic, method->resultKind, values);
  if (highWordOut && (method->resultKind == 'J' || method->resultKind == 'D')) *highWordOut = result >> 32;
  return result;
}

jobject execute_java_constructor(JNIEnv* ee, const char*, jclass cls, const char* signature, ...) {
  JNIEnv* env = callingEnv(ee);
  if (!env) return nullptr;
  std::string kinds;
  char result = 0;
  if (!cls || !signatureKinds(signature, &kinds, &result) || result != 'V') {
    SignalError(env, "java/lang/IllegalArgumentException", "no class or no constructor signature");
    return nullptr;
  }
  jmethodID id = env->GetMethodID(cls, "<init>", signature);
  if (!id) return nullptr;
  jvalue values[maxParameters];
  va_list arguments;
  va_start(arguments, signature);
  valuesFromArguments(kinds, arguments, values);
  va_end(arguments);
  return env->NewObjectA(cls, id, values);
}

Word execute_java_static_method(JNIEnv* ee, jclass cls, const char* name, const char* signature, ...) {
  JNIEnv* env = callingEnv(ee);
  if (!env) return 0;
  Method method;
  if (!lookupMethod(env, cls, name, signature, true, &method)) return 0;
  jvalue values[maxParameters];
  va_list arguments;
  va_start(arguments, signature);
  valuesFromArguments(method.parameterKinds, arguments, values);
  va_end(arguments);
  return callWith(env, cls, method.id, true, method.resultKind, values);
}

jclass FindClass(JNIEnv* ee, const char* slashedName, bool) {
  JNIEnv* env = callingEnv(ee);
  if (!env) return nullptr;
  if (!slashedName) {
    SignalError(env, "java/lang/NullPointerException", "no class name");
    return nullptr;
  }
  return env->FindClass(slashedName);
}

void SignalError(JNIEnv* ee, const char* slashedClassName, const char* message) {
  JNIEnv* env = callingEnv(ee);
  if (!env) return;
  jclass cls = env->FindClass(slashedClassName ? slashedClassName : "java/lang/Error");
  if (!cls) return;  // the class's own NoClassDefFoundError is pending instead
  env->ThrowNew(cls, message);
  env->DeleteLocalRef(cls);
}

jclass DefineClass(JNIEnv* ee, const char* slashedName, const jbyte* bytes, jsize length) {
  JNIEnv* env = callingEnv(ee);
  if (!env) return nullptr;
  if (!bytes || length <= 0) {
    SignalError(env, "java/lang/ClassFormatError", "no class-file bytes");
    return nullptr;
  }
  // The system class loader, found once and kept for the life of the machine.
  static std::mutex lock;
  static jobject systemLoader = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!systemLoader) {
      jclass loaderClass = env->FindClass("java/lang/ClassLoader");
      if (!loaderClass) return nullptr;
      jmethodID getter = env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
      jobject loader = getter ? env->CallStaticObjectMethod(loaderClass, getter) : nullptr;
      if (env->ExceptionCheck()) return nullptr;
      env->DeleteLocalRef(loaderClass);
      if (!loader) return nullptr;
      systemLoader = env->NewGlobalRef(loader);
      env->DeleteLocalRef(loader);
    }
  }
  return env->DefineClass(slashedName, systemLoader, bytes, length);
}

bool is_instance_of(jobject object, jclass cls, JNIEnv* ee) {
  JNIEnv* env = callingEnv(ee);
  return env && object && cls && env->IsInstanceOf(object, cls);
}

bool ImplementsInterface(jclass cls, jclass interface, JNIEnv* ee) {
  JNIEnv* env = callingEnv(ee);
  return env && cls && interface && env->IsAssignableFrom(cls, interface);
}

}  // namespace javavm
