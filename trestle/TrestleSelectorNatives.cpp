// The natives of brisen.amberlin.keelson._private.KSObrtSelector: a
// selector sent from Java to any runtime object through an invocation,
// its arguments read from Java numbers, strings, selectors and objects by
// their runtime type codes, its result answered as a Java value.
#include <jni.h>

#include <cstdint>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_encoding.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/TrestleStub.h"

namespace {

// The signalled errors leave the native with the Java error pending.
struct Signalled {};

[[noreturn]] void signal(JNIEnv* ee, const char* javaClassName, const char* message) {
  if (!ee->ExceptionCheck()) {
    jclass cls = ee->FindClass(javaClassName);
    if (cls) {
      ee->ThrowNew(cls, message);
      ee->DeleteLocalRef(cls);
    }
  }
  throw Signalled{};
}

// The element's value through its own method (a java.lang.Number's
// intValue, longValue, floatValue or doubleValue).
template <class T>
T numberValue(JNIEnv* ee, jobject element, const char* method, const char* signature, const char* complaint) {
  if (!element) signal(ee, "java/lang/IllegalArgumentException", complaint);
  jclass cls = ee->GetObjectClass(element);
  jmethodID id = ee->GetMethodID(cls, method, signature);
  ee->DeleteLocalRef(cls);
  if (!id) {
    ee->ExceptionClear();
    signal(ee, "java/lang/IllegalArgumentException", complaint);
  }
  T value{};
  if constexpr (std::is_same_v<T, jint>) value = ee->CallIntMethod(element, id);
  if constexpr (std::is_same_v<T, jlong>) value = ee->CallLongMethod(element, id);
  if constexpr (std::is_same_v<T, jfloat>) value = ee->CallFloatMethod(element, id);
  if constexpr (std::is_same_v<T, jdouble>) value = ee->CallDoubleMethod(element, id);
  if (ee->ExceptionCheck()) throw Signalled{};
  return value;
}

template <class T>
void setNarrowed(KSInvocation* invocation, int32_t index, jint value) {
  T narrowed = static_cast<T>(value);
  invocation->setArgument_atIndex(&narrowed, index);
}

void setArgument(JNIEnv* ee, KSInvocation* invocation, int32_t index, const char* type, jobject element) {
  switch (ks::typeCode(type)) {
    // Every integer code: the 32-bit ones and narrower through intValue.
    case 'c':
    case 'B':
      return setNarrowed<signed char>(invocation, index,
                                      numberValue<jint>(ee, element, "intValue", "()I", "can't get int value from parameter"));
    case 'C':
      return setNarrowed<unsigned char>(
          invocation, index, numberValue<jint>(ee, element, "intValue", "()I", "can't get int value from parameter"));
    case 's':
      return setNarrowed<int16_t>(invocation, index,
                                  numberValue<jint>(ee, element, "intValue", "()I", "can't get int value from parameter"));
    case 'S':
      return setNarrowed<uint16_t>(invocation, index,
                                   numberValue<jint>(ee, element, "intValue", "()I", "can't get int value from parameter"));
    case 'i':
    case 'l':
      return setNarrowed<int32_t>(invocation, index,
                                  numberValue<jint>(ee, element, "intValue", "()I", "can't get int value from parameter"));
    case 'I':
    case 'L':
      return setNarrowed<uint32_t>(invocation, index,
                                   numberValue<jint>(ee, element, "intValue", "()I", "can't get int value from parameter"));
    case 'q':
    case 'Q': {
      int64_t value = numberValue<jlong>(ee, element, "longValue", "()J", "can't get long value from parameter");
      return invocation->setArgument_atIndex(&value, index);
    }
    case 'f': {
      float value = numberValue<jfloat>(ee, element, "floatValue", "()F", "can't get float value from parameter");
      return invocation->setArgument_atIndex(&value, index);
    }
    case 'd': {
      double value = numberValue<jdouble>(ee, element, "doubleValue", "()D", "can't get double value from parameter");
      return invocation->setArgument_atIndex(&value, index);
    }
    case ':': {
      SEL value = _KSConvertSelFromJava(element);
      return invocation->setArgument_atIndex(&value, index);
    }
    case '*': {
      KSString* value = _JavaStringToKSString(static_cast<jstring>(element));
      return invocation->setArgument_atIndex(&value, index);
    }
    case '@': {
      id value = KSJavaHandleToId(element);
      return invocation->setArgument_atIndex(&value, index);
    }
    case '{':
      signal(ee, "java/lang/IllegalArgumentException",
             "don't support passing types that are converted to Obrt structures.  Yet.");
    default:
      signal(ee, "java/lang/IllegalArgumentException", "invalid/unsupported parameter type");
  }
}

template <class T>
T returned(KSInvocation* invocation) {
  T value{};
  invocation->getReturnValue(&value);
  return value;
}

jobject result(JNIEnv* ee, KSInvocation* invocation, const char* type) {
  auto* number = KSNumber::class_();
  switch (ks::typeCode(type)) {
    case '\0':
    case 'v':
      return nullptr;
    case 'c':
    case 'B':
      return KSIdToJavaHandle(number->numberWithChar(returned<char>(invocation)));
    case 'C':
      return KSIdToJavaHandle(number->numberWithUnsignedChar(returned<unsigned char>(invocation)));
    case 's':
      return KSIdToJavaHandle(number->numberWithShort(returned<short>(invocation)));
    case 'S':
      return KSIdToJavaHandle(number->numberWithUnsignedShort(returned<unsigned short>(invocation)));
    case 'i':
    case 'l':
      return KSIdToJavaHandle(number->numberWithInt(returned<int32_t>(invocation)));
    case 'I':
    case 'L':
      return KSIdToJavaHandle(number->numberWithUnsignedInt(returned<uint32_t>(invocation)));
    case 'q':
      return KSIdToJavaHandle(number->numberWithLongLong(returned<long long>(invocation)));
    case 'Q':
      return KSIdToJavaHandle(number->numberWithUnsignedLongLong(returned<unsigned long long>(invocation)));
    case 'f':
      return KSIdToJavaHandle(number->numberWithFloat(returned<float>(invocation)));
    case 'd':
      return KSIdToJavaHandle(number->numberWithDouble(returned<double>(invocation)));
    case '@':
      return KSIdToJavaHandle(returned<id>(invocation));
    case ':':
      return _KSConvertSelToJava(returned<SEL>(invocation));
    case '{':
      signal(ee, "java/lang/IllegalArgumentException",
             "don't support returning types that are converted from Obrt structures.  Yet.");
    default:
      signal(ee, "java/lang/IllegalArgumentException",
             "invalid/unsupported return type.  The method has been invoked, however.");
  }
}

}  // namespace

extern "C" JNIEXPORT jobject JNICALL Java_brisen_amberlin_keelson__0005fprivate_KSObrtSelector_invokeSelector_stub(
    JNIEnv* ee, jobject self, jobject target, jobjectArray arguments) {
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    try {
      id object = KSJavaHandleToId(target);
      SEL selector = _KSConvertSelFromJava(self);
      KSMethodSignature* signature =
          object && selector ? ks::rootFace(object)->methodSignatureForSelector(selector) : nil;
      if (!signature) signal(ee, "java/lang/NullPointerException", "target doesn't implement selector");
      KSInvocation* invocation = KSInvocation::class_()->invocationWithMethodSignature(signature);
      if (!invocation) signal(ee, "java/lang/NullPointerException", "can't create KSInvocation to invoke selector");
      invocation->setTarget(object);
      invocation->setSelector(selector);
      jsize given = arguments ? ee->GetArrayLength(arguments) : 0;
      uint32_t count = signature->numberOfArguments();
      if (count != static_cast<uint32_t>(given) + 2) {
        signal(ee, "java/lang/IllegalArgumentException", "invalid number of parameters");
      }
      for (uint32_t index = 2; index < count; ++index) {
        jobject element = ee->GetObjectArrayElement(arguments, static_cast<jsize>(index - 2));
        setArgument(ee, invocation, static_cast<int32_t>(index), signature->getArgumentTypeAtIndex(index), element);
        if (element) ee->DeleteLocalRef(element);
      }
      invocation->invoke();
      return result(ee, invocation, signature->methodReturnType());
    } catch (const Signalled&) {
      return nullptr;
    }
  });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_brisen_amberlin_keelson__0005fprivate_KSObrtSelector_selectorImplementedByClass_stub(JNIEnv*, jobject, jclass) {
  return JNI_FALSE;
}
