// The six java.lang classes, their value fields and constructors are
// looked up once, behind a once-flag, so racing first conversions do the
// lookup once.
#include "trestle/TrestleNumbers.h"

#include <cstdint>
#include <limits>
#include <mutex>

#include "keelson/collections/KSNumber.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"

namespace {

enum Kind { Byte, Short, Integer, Long, Float, Double, Kinds };

struct NumberClass {
  const char* name;
  const char* field;
  const char* constructor;
  jclass cls = nullptr;  // global, kept by JAVAFindClass
  jfieldID value = nullptr;
  jmethodID make = nullptr;
};

NumberClass numberClasses[Kinds] = {
    {"java/lang/Byte", "B", "(B)V"},    {"java/lang/Short", "S", "(S)V"},  {"java/lang/Integer", "I", "(I)V"},
    {"java/lang/Long", "J", "(J)V"},    {"java/lang/Float", "F", "(F)V"},  {"java/lang/Double", "D", "(D)V"},
};
bool found = false;

bool lookUp(JNIEnv* ee) {
  static std::once_flag once;
  std::call_once(once, [ee] {
    for (NumberClass& each : numberClasses) {
      jclass local = ee->FindClass(each.name);
      if (!local) {
        ee->ExceptionClear();
        return;
      }
      ee->DeleteLocalRef(local);
      each.cls = JAVAFindClass(ee, each.name);
      each.value = ee->GetFieldID(each.cls, "value", each.field);
      each.make = ee->GetMethodID(each.cls, "<init>", each.constructor);
      if (!each.value || !each.make) {
        ee->ExceptionClear();
        return;
      }
    }
    found = true;
  });
  if (!found) _BRIDGELog("Trestle: can't find the java.lang.Number classes");
  return found;
}

jobject make(JNIEnv* ee, Kind kind, jvalue value) {
  jobject made = ee->NewObjectA(numberClasses[kind].cls, numberClasses[kind].make, &value);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return made;
}

JNIEnv* readyEnv(jobject handle) {
  JNIEnv* ee = javavm::EE();
  return handle && ee && lookUp(ee) ? ee : nullptr;
}

}  // namespace

extern "C" jobject _KSNumberToJavaNumber(KSNumber* number) {
  if (!number) return nullptr;
  JNIEnv* ee = javavm::EE();
  if (!ee || !lookUp(ee)) return nullptr;
  const char* type = number->obrtType();
  char code = type ? type[0] : '\0';
  jvalue value{};
  switch (code) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'l':
      value.i = number->intValue();
      return make(ee, Integer, value);
    case 'I': case 'L': {
      // Unsigned 32 bits: from 2^31 on the value no longer fits an Integer.
      unsigned int unsignedValue = number->unsignedIntValue();
      if (unsignedValue <= static_cast<unsigned int>(std::numeric_limits<jint>::max())) {
        value.i = static_cast<jint>(unsignedValue);
        return make(ee, Integer, value);
      }
      value.j = static_cast<jlong>(unsignedValue);
      return make(ee, Long, value);
    }
    case 'q': case 'J':
      value.j = number->longLongValue();
      return make(ee, Long, value);
    case 'Q': {
      unsigned long long unsignedValue = number->unsignedLongLongValue();
      if (unsignedValue > static_cast<unsigned long long>(std::numeric_limits<jlong>::max()))
        _BRIDGEComplain(0, "number %@ is larger than a java.lang.Long can hold; its 64 bits are kept", number);
      value.j = static_cast<jlong>(unsignedValue);
      return make(ee, Long, value);
    }
    case 'f':
      value.f = number->floatValue();
      return make(ee, Float, value);
    case 'd':
      value.d = number->doubleValue();
      return make(ee, Double, value);
    default:
      _BRIDGEComplain(0, "invalid Obrt type '%c' for number %@", code, number);
      value.i = number->intValue();
      return make(ee, Integer, value);
  }
}

extern "C" KSNumber* _JavaByteToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  if (!ee) return nil;
  return KSNumber::class_()->numberWithUnsignedChar(static_cast<unsigned char>(ee->GetByteField(handle, numberClasses[Byte].value)));
}
extern "C" KSNumber* _JavaShortToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  return ee ? KSNumber::class_()->numberWithShort(ee->GetShortField(handle, numberClasses[Short].value)) : nil;
}
extern "C" KSNumber* _JavaIntegerToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  return ee ? KSNumber::class_()->numberWithInt(ee->GetIntField(handle, numberClasses[Integer].value)) : nil;
}
extern "C" KSNumber* _JavaFloatToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  return ee ? KSNumber::class_()->numberWithFloat(ee->GetFloatField(handle, numberClasses[Float].value)) : nil;
}
extern "C" KSNumber* _JavaDoubleToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  return ee ? KSNumber::class_()->numberWithDouble(ee->GetDoubleField(handle, numberClasses[Double].value)) : nil;
}
extern "C" KSNumber* _JavaLongToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  return ee ? KSNumber::class_()->numberWithLongLong(ee->GetLongField(handle, numberClasses[Long].value)) : nil;
}

extern "C" KSNumber* _JavaNumberToKSNumber(jobject handle) {
  JNIEnv* ee = readyEnv(handle);
  if (!ee) return nil;
  jclass cls = ee->GetObjectClass(handle);
  struct Reader {
    Kind kind;
    KSNumber* (*read)(jobject);
  };
  static const Reader readers[] = {{Integer, _JavaIntegerToKSNumber}, {Float, _JavaFloatToKSNumber},
                                   {Double, _JavaDoubleToKSNumber},   {Long, _JavaLongToKSNumber},
                                   {Byte, _JavaByteToKSNumber},       {Short, _JavaShortToKSNumber}};
  for (const Reader& reader : readers)
    if (ee->IsSameObject(cls, numberClasses[reader.kind].cls)) {
      ee->DeleteLocalRef(cls);
      return reader.read(handle);
    }
  std::string name = javavm::className(ee, cls);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  ee->DeleteLocalRef(cls);
  _BRIDGEComplain(0, "unknown java number class %s", name.c_str());
  return nil;
}
