// _OVMKKDSubsetMapping, a copy plan between two key sets: for each slot of
// the destination set, the source slot plus one, or 0 where the source
// lacks the key. It retains both sets; the plan never changes.
#pragma once

#include "ovcontrol/_OVMKKDInitializer.h"

struct _OVMKKDSubsetMapping : KSObject {
  KS_CLASS_FACE(_OVMKKDSubsetMapping)

  _OVMKKDInitializer* sourceDescription;       // retained
  _OVMKKDInitializer* destinationDescription;  // retained
  // One uint32_t per destination slot follows the instance.
};

namespace ov {
// A new mapping (owned by the caller) between the two sets, every entry 0.
_OVMKKDSubsetMapping* newSubsetMapping(_OVMKKDInitializer* source, _OVMKKDInitializer* destination);
inline uint32_t* sourceOffsets(_OVMKKDSubsetMapping* mapping) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(mapping) + mapping->isa->instance_size);  // extra bytes
}
}  // namespace ov
