// KSJavaObject, the proxy of a Java object whose class stands for no
// runtime class: its first instance variable holds the Java object (a
// global reference, pinned in the Java-side retain table for the proxy's
// whole life), and the association tables hold one reference to it. When
// its count falls to that one reference, its own release ends the
// association, which deallocates it. The generated classes of plain Java
// classes are its subclasses (trestle/TrestleClassgen.h); key-value coding
// reaches the Java object's accessors and fields (trestle/TrestleKeyValue.h).
//
//   id list = KSJavaHandleToId(handle);              // a proxy of java/util/ArrayList
//   id first = ks::rootFace(list)->valueForKey(ks::stringFromText("first"));
#pragma once

#include <jni.h>

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"
#include "runtime/obrt_encoding.h"

struct KSString;

// A Java handle passes through messages as an opaque pointer.
KS_ENCODE_STRUCT(_jobject, "{_jobject=}");
KS_ENCODE_STRUCT(_jclass, "{_jclass=}");

struct KSJavaObject : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The runtime object of a Java object (its proxy, made when needed).
    id objectWithJavaHandle(jobject handle) { return ks::send<id>(this, ks::sel<"objectWithJavaHandle:">(), handle); }
    // A new Java object of the class's Java class by the constructor of
    // that argument signature ("(I)"), from the variable arguments (floats
    // as doubles); answered retained.
    template <class... T>
    id newWithSignature(const char* signature, T... arguments) {
      return ks::send<id>(this, ks::sel<"newWithSignature:">(), signature, ks::ArgPack<T...>(arguments...).list());
    }
    // The same from one 8-byte word per argument, floats as their 4 bytes.
    id newWithSignature_arguments(const char* signature, void* words) {
      return ks::send<id>(this, ks::sel<"newWithSignature:arguments:">(), signature, words);
    }
  };
  KS_CLASS_FACE(KSJavaObject)

  jobject _javaHandle;  // a global reference, or null

  jobject javaHandle() { return ks::send<jobject>(this, ks::sel<"javaHandle">()); }
  // A new local reference to the Java class.
  jclass javaClass() { return ks::send<jclass>(this, ks::sel<"javaClass">()); }
  id _initWithJavaHandle(jobject handle) { return ks::send<id>(this, ks::sel<"_initWithJavaHandle:">(), handle); }
  id validateValue_forKey(id* value, KSString* key) {
    return ks::send<id>(this, ks::sel<"validateValue:forKey:">(), value, key);
  }
};

extern "C" {
// The control layer's binding can take key-value coding of Java objects
// over (with BRIDGEBypassKeyValueCoding on): each hook answers a binding
// object for the key, or nil to leave it to the inherited search.
typedef id (*BRIDGEBinderHook)(JNIEnv* ee, jobject handle, id object, KSString* key, BOOL useStoredAccessor);
extern BRIDGEBinderHook _BRIDGENeedsAGetBinder;
extern BRIDGEBinderHook _BRIDGENeedsASetBinder;
}
