// What the invocation's files share: the logging switch, the normalized
// return codes and direct reads of frame slots by signature index.
#pragma once

#include <cstring>

#include "keelson/objects/KSInvocation.h"

namespace ks::invocation {

// YES while the process-wide logging counter is nonzero.
bool logging();
// The normalized code of a return type ("r" skipped once); raises
// KSInternalInconsistencyException for a code that has none.
char normalizedReturnCode(const char* type);
// The type after "^" (qualifiers skipped), or type itself when it is no pointer.
const char* pointedType(const char* type);
// KSGetSizeAndAlignment's size of the first type at type.
uint32_t typeSize(const char* type);

inline void* argumentSlot(KSInvocation* self, uint32_t index) {
  return static_cast<char*>(self->argumentFrame) + self->signature->_parmInfoP[index].offset;
}
template <class T>
inline T argumentAt(KSInvocation* self, uint32_t index) {
  T value;
  memcpy(static_cast<void*>(&value), argumentSlot(self, index), sizeof value);
  return value;
}

}  // namespace ks::invocation
