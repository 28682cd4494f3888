// What the two cheap-copy arrays share about their element buffers: a
// buffer holds retained, non-nil elements, searched from the last to the
// first as both classes' containsObject: does. Both classes name the
// buffer _realArray and its element count _count, so their primitives are
// one template each.
#pragma once

#include "keelson/objects/KSObject.h"

#include "keelson/os/KSZone.h"

namespace ov {

// A new buffer of count slots holding the objects retained; null for 0.
id* copyRetained(const id* objects, uint32_t count, KSZone* zone);
// Releases the elements from the last to the first.
void releaseAll(id* objects, uint32_t count);
// The very object first, then an equal one, each search from the last.
BOOL containsObjectIn(id* objects, uint32_t count, id object);
// The element at index, or the range error of cmd.
id objectIn(id* objects, uint32_t count, id self, SEL cmd, uint32_t index);

template <class Array>
uint32_t countOf(Array* self, SEL) {
  return self->_count;
}
template <class Array>
id objectAtIndexOf(Array* self, SEL cmd, uint32_t index) {
  return objectIn(self->_realArray, self->_count, self, cmd, index);
}
template <class Array>
BOOL containsObjectOf(Array* self, SEL, id object) {
  return containsObjectIn(self->_realArray, self->_count, object);
}

}  // namespace ov
