// The object slot: the first field of brisen.amberlin.keelson.KSObject, a
// Java long holding the address of the runtime object the Java object
// stands for (0 for none). Read and written by a field ID found once.
#pragma once

#include <jni.h>

#include <cstdint>

namespace javavm {

// The slot of object; 0 when object is null, is no KSObject, or the class
// is not on the class path (no error left pending).
uintptr_t objectSlot(JNIEnv* ee, jobject object);

// Stores address into the slot; false when object is null or no KSObject.
bool setObjectSlot(JNIEnv* ee, jobject object, uintptr_t address);

}  // namespace javavm
