// _OVMKKDArrayMapping, a plan for filling a key set's slots from a row
// array: for array index i, the destination slot plus one. It covers
// exactly the set's number of slots and retains the set.
#pragma once

#include "ovcontrol/_OVMKKDInitializer.h"

struct _OVMKKDArrayMapping : KSObject {
  KS_CLASS_FACE(_OVMKKDArrayMapping)

  _OVMKKDInitializer* destinationDescription;  // retained
  // One uint32_t per slot of the set follows the instance.
};

namespace ov {
// A new mapping (owned by the caller) onto the set, every entry 0.
_OVMKKDArrayMapping* newArrayMapping(_OVMKKDInitializer* destination);
inline uint32_t* destinationOffsets(_OVMKKDArrayMapping* mapping) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(mapping) + mapping->isa->instance_size);  // extra bytes
}
}  // namespace ov
