// Field readers and writers by the field's signature, over JNI's typed
// field calls. Integers (boolean, byte, char, short, int) read as int
// numbers: a boolean as 0 or 1, a byte signed, a char as its unsigned code;
// long as a long-long number, float and double as their own. Every boolean
// writer stores 1 for a non-zero value and 0 for zero: a jboolean other
// than 0 or 1 is invalid under JNI, and the older rule stored a number 2
// as it came.
#include <jni.h>

#include <string>

#include "java-bindings/ovcontrol/JAVAKVCBinding.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaReflection.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"

namespace {

KSNumber* intNumber(int value) { return KSNumber::class_()->numberWithInt(value); }
int intOf(id value) { return ks::send<int>(value, ks::sel<"intValue">()); }

id getBoolean(JNIEnv* ee, jobject h, const javavm::Field* f) { return intNumber(ee->GetBooleanField(h, f->id) ? 1 : 0); }
id getByte(JNIEnv* ee, jobject h, const javavm::Field* f) { return intNumber(ee->GetByteField(h, f->id)); }
id getChar(JNIEnv* ee, jobject h, const javavm::Field* f) { return intNumber(ee->GetCharField(h, f->id)); }
id getShort(JNIEnv* ee, jobject h, const javavm::Field* f) { return intNumber(ee->GetShortField(h, f->id)); }
id getInt(JNIEnv* ee, jobject h, const javavm::Field* f) { return intNumber(ee->GetIntField(h, f->id)); }
id getFloat(JNIEnv* ee, jobject h, const javavm::Field* f) {
  return KSNumber::class_()->numberWithFloat(ee->GetFloatField(h, f->id));
}
id getDouble(JNIEnv* ee, jobject h, const javavm::Field* f) {
  return KSNumber::class_()->numberWithDouble(ee->GetDoubleField(h, f->id));
}
id getLong(JNIEnv* ee, jobject h, const javavm::Field* f) {
  return KSNumber::class_()->numberWithLongLong(ee->GetLongField(h, f->id));
}
id getObject(JNIEnv* ee, jobject h, const javavm::Field* f) {
  jobject value = ee->GetObjectField(h, f->id);
  id object = KSJavaHandleToId(value);
  if (value) ee->DeleteLocalRef(value);
  return object;
}

void setBoolean(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetBooleanField(h, f->id, intOf(v) != 0 ? JNI_TRUE : JNI_FALSE);
}
void setByte(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetByteField(h, f->id, static_cast<jbyte>(intOf(v)));
}
void setChar(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetCharField(h, f->id, static_cast<jchar>(intOf(v)));
}
void setShort(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetShortField(h, f->id, static_cast<jshort>(intOf(v)));
}
void setInt(JNIEnv* ee, jobject h, const javavm::Field* f, id v) { ee->SetIntField(h, f->id, intOf(v)); }
void setFloat(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetFloatField(h, f->id, ks::send<float>(v, ks::sel<"floatValue">()));
}
void setDouble(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetDoubleField(h, f->id, ks::send<double>(v, ks::sel<"doubleValue">()));
}
void setLong(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  ee->SetLongField(h, f->id, ks::send<long long>(v, ks::sel<"longLongValue">()));
}
// The machine does not check an object stored into a field: a value of
// another class would leave the field typed as what it is not, so it is
// refused before the store.
void setObject(JNIEnv* ee, jobject h, const javavm::Field* f, id v) {
  jobject value = KSIdToJavaHandle(v);
  const std::string& signature = f->signature;
  std::string className = signature.substr(1, signature.size() - 2);
  jclass fieldClass = JAVAFindClass(ee, className.c_str());
  if (value && fieldClass && !ee->IsInstanceOf(value, fieldClass)) {
    ee->DeleteLocalRef(value);
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        ks::stringFromText("%@ does not fit the Java field %s of the type %s"), v,
                                        f->name.c_str(), className.c_str());
  }
  ee->SetObjectField(h, f->id, value);
  if (value) ee->DeleteLocalRef(value);
}

}  // namespace

namespace ovjava {

const FieldWriter objectFieldWriter = setObject;

FieldReader fieldReaderFor(const char* signature) {
  switch (signature ? signature[0] : 0) {
    case 'Z': return getBoolean;
    case 'B': return getByte;
    case 'C': return getChar;
    case 'S': return getShort;
    case 'I': return getInt;
    case 'F': return getFloat;
    case 'D': return getDouble;
    case 'J': return getLong;
    case 'L': return getObject;
    default: return nullptr;  // arrays included
  }
}

FieldWriter fieldWriterFor(const char* signature) {
  switch (signature ? signature[0] : 0) {
    case 'Z': return setBoolean;
    case 'B': return setByte;
    case 'C': return setChar;
    case 'S': return setShort;
    case 'I': return setInt;
    case 'F': return setFloat;
    case 'D': return setDouble;
    case 'J': return setLong;
    case 'L': return setObject;
    default: return nullptr;
  }
}

}  // namespace ovjava
