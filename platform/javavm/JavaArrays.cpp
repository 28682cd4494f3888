#include "platform/javavm/JavaArrays.h"

#include <string>

#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"

namespace javavm {

jarray ArrayAlloc(int typeCode, jsize length, jclass elementClass) {
  JNIEnv* env = EE();
  if (!env) return nullptr;
  if (length < 0) {
    SignalError(env, "java/lang/NegativeArraySizeException", std::to_string(length).c_str());
    return nullptr;
  }
  switch (typeCode) {
    case T_CLASS: {
      if (elementClass) return env->NewObjectArray(length, elementClass, nullptr);
      jclass object = env->FindClass("java/lang/Object");
      if (!object) return nullptr;
      jarray array = env->NewObjectArray(length, object, nullptr);
      env->DeleteLocalRef(object);
      return array;
    }
    case T_BOOLEAN: return env->NewBooleanArray(length);
    case T_CHAR: return env->NewCharArray(length);
    case T_FLOAT: return env->NewFloatArray(length);
    case T_DOUBLE: return env->NewDoubleArray(length);
    case T_BYTE: return env->NewByteArray(length);
    case T_SHORT: return env->NewShortArray(length);
    case T_INT: return env->NewIntArray(length);
    case T_LONG: return env->NewLongArray(length);
    default:
      SignalError(env, "java/lang/IllegalArgumentException",
                  ("unknown array type code " + std::to_string(typeCode)).c_str());
      return nullptr;
  }
}

}  // namespace javavm
