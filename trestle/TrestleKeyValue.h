// Key-value coding on Java objects: a key reaches the Java object's
// no-argument method of that name (reading) or its "set" method (setting),
// else a field of that name. What a class answers for a key is found once
// per class, key and direction and kept: a loaded Java class never changes.
//
//   id value = nil;
//   if (BRIDGEValueForKey(handle, key, &value)) ...   // found, value set
//   BRIDGETakeValueForKey(handle, number, key);        // found: stored
#pragma once

#include <jni.h>

#include "runtime/obrt_types.h"

struct KSString;

// What a key's accessor takes or gives.
enum BRIDGEAccessorKind : int {
  BRIDGENoAccessor = 0,
  BRIDGEObjectAccessor = 1,
  BRIDGEIntegerAccessor = 2,  // boolean, byte, char, short, int
  BRIDGEFloatingAccessor = 3, // float, double
  BRIDGELongAccessor = 4,
};

extern "C" {

// The accessor of the key on the Java object's class: *memberOut a
// const javavm::Method* when *isMethodOut, else a const javavm::Field*
// (kept for the process). Either out pointer may be null.
int _BRIDGEHasKey(jobject handle, const char* key, BOOL forSetting, const void** memberOut, BOOL* isMethodOut);

// Reads the key: YES with *valueOut set (nil first), NO when the class has
// no such key. A null handle raises the KSJavaException named
// java/lang/NullPointerException; a Java exception the accessor throws is
// raised as a KSJavaException.
BOOL BRIDGEValueForKey(jobject handle, KSString* key, id* valueOut);
// Sets the key; NO when the class has no such key. An object that does not
// fit the property's class raises the KSJavaException named
// java/lang/IllegalAccessError.
BOOL BRIDGETakeValueForKey(jobject handle, id value, KSString* key);

// Obsolete forms: a complaint on first use, then the functions above.
BOOL KSJavaValueForKey(jobject handle, KSString* key, id* valueOut);
BOOL KSJavaTakeValueForKey(jobject handle, id value, KSString* key);
}

namespace trestle {
// BRIDGEValueForKey for a proxy of the generated class cls (one Java class
// per such class): the accessor is kept by runtime class and key.
BOOL proxyValueForKey(jobject handle, Class cls, KSString* key, id* valueOut);
}  // namespace trestle
