// The elements of a Java object array as runtime objects, for a native
// that hands them to a runtime operation as a C array: up to 128 convert
// into a buffer on the stack, more into one block of the default zone,
// freed with the buffer on every path (a raise in a conversion included).
//
//   ovjava::ObjectArrayBuffer buffer(count);
//   buffer.convert(ee, array);   // KSJavaHandleToId of each; a null element is nil
//   send(..., buffer.objects, ...);
#pragma once

#include <jni.h>

#include <cstdint>

#include "keelson/os/KSZone.h"
#include "runtime/obrt_types.h"
#include "trestle/TrestleConversions.h"

namespace ovjava {

class ObjectArrayBuffer {
 public:
  static constexpr uint32_t kStackCount = 128;

  explicit ObjectArrayBuffer(uint32_t count)
      : objects(count <= kStackCount ? stack_
                                     : static_cast<id*>(KSZoneMalloc(KSDefaultMallocZone(), count * sizeof(id)))),
        count_(count) {}
  ~ObjectArrayBuffer() {
    if (objects != stack_) KSZoneFree(KSDefaultMallocZone(), objects);
  }
  ObjectArrayBuffer(const ObjectArrayBuffer&) = delete;
  ObjectArrayBuffer& operator=(const ObjectArrayBuffer&) = delete;

  // Fills the buffer from the first count elements of array, which has at
  // least that many; each element's local reference is given up at once,
  // so that a long array does not fill the native's local frame.
  void convert(JNIEnv* ee, jobjectArray array) {
    for (uint32_t i = 0; i < count_; ++i) {
      jobject element = ee->GetObjectArrayElement(array, static_cast<jsize>(i));
      objects[i] = KSJavaHandleToId(element);
      if (element) ee->DeleteLocalRef(element);
    }
  }

  id* objects;

 private:
  id stack_[kStackCount];
  uint32_t count_;
};

}  // namespace ovjava
