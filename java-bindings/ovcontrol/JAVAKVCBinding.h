// The key-value bindings of Java-backed objects: a key bound to an accessor
// method of the object's runtime class (the bridge's methods for the Java
// class's methods among them) or to a field of its Java class. A binding is
// made for the first object of a runtime class the control layer asks
// about, cached by the control layer and never changed afterwards; it holds
// no object, only the method's implementation or the field's lookup record
// (javavm::Field, kept for the process), so threads share it without a lock.
#pragma once

#include <jni.h>

#include "ovcontrol/OVKVCConversions.h"
#include "ovcontrol/_OVKVCPBinding.h"

namespace javavm {
struct Field;
}

namespace ovjava {
// Reads the field of the Java object (a local reference) as a runtime value.
typedef id (*FieldReader)(JNIEnv* ee, jobject handle, const javavm::Field* field);
// Stores value into the field; an object that does not fit raises.
typedef void (*FieldWriter)(JNIEnv* ee, jobject handle, const javavm::Field* field, id value);
}  // namespace ovjava

struct _JAVAKVCIvarGetBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(_JAVAKVCIvarGetBinding)
  const void* _field;  // the javavm::Field
  ovjava::FieldReader _get;
  _JAVAKVCIvarGetBinding* initWithFunc_javaField(ovjava::FieldReader reader, const void* field) {
    return ks::send<_JAVAKVCIvarGetBinding*>(this, ks::sel<"initWithFunc:javaField:">(), reader, field);
  }
};

struct _JAVAKVCIvarSetBinding : _OVKVCPSetBinding {
  KS_CLASS_FACE(_JAVAKVCIvarSetBinding)
  const void* _field;  // the javavm::Field
  ovjava::FieldWriter _set;
  _JAVAKVCIvarSetBinding* initWithFunc_javaField(ovjava::FieldWriter writer, const void* field) {
    return ks::send<_JAVAKVCIvarSetBinding*>(this, ks::sel<"initWithFunc:javaField:">(), writer, field);
  }
};

struct _JAVAKVCSelectorGetBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(_JAVAKVCSelectorGetBinding)
  SEL getSel;
  IMP getMethod;
  ov::MethodReader get;
  _JAVAKVCSelectorGetBinding* initWithFunc_forImp_selector(ov::MethodReader reader, IMP imp, SEL sel) {
    return ks::send<_JAVAKVCSelectorGetBinding*>(this, ks::sel<"initWithFunc:forImp:selector:">(), reader, imp, sel);
  }
};

struct _JAVAKVCSelectorSetBinding : _OVKVCPSetBinding {
  KS_CLASS_FACE(_JAVAKVCSelectorSetBinding)
  SEL setSel;
  IMP setMethod;
  ov::MethodWriter set;
  _JAVAKVCSelectorSetBinding* initWithSetFunc_forImp_selector(ov::MethodWriter writer, IMP imp, SEL sel) {
    return ks::send<_JAVAKVCSelectorSetBinding*>(this, ks::sel<"initWithSetFunc:forImp:selector:">(), writer, imp,
                                                 sel);
  }
};

namespace ovjava {
// The reader and writer of a field's signature; null for an array or an
// unknown code (no binding).
FieldReader fieldReaderFor(const char* signature);
FieldWriter fieldWriterFor(const char* signature);
// The object writer, which isScalarProperty tells apart.
extern const FieldWriter objectFieldWriter;
}  // namespace ovjava
