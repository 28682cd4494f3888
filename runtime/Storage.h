// Storage, the older root's typed element buffer: count elements of one
// type, each elementSize bytes, in a buffer of room for maxElements in the
// receiver's zone. The fields after isa are in the order that stored
// archives and the base library's coding category rely on.
#pragma once

#include "runtime/Object.h"

struct Storage : Object {
  KS_CLASS_FACE(Storage)

  void* dataPtr;            // maxElements x elementSize bytes, null when none
  const char* description;  // the element type, kept by whoever gave it (a unique string)
  int32_t numElements;
  int32_t maxElements;
  int32_t elementSize;

  // Room for count elements of size bytes of type (not copied: keep it alive), none present.
  Storage* initCount_elementSize_description(int32_t count, int32_t size, const char* type) {
    return ks::send<Storage*>(this, ks::sel<"initCount:elementSize:description:">(), count, size, type);
  }
  // Appends elementSize bytes from element, growing the buffer as needed.
  Storage* addElement(const void* element) {
    return ks::send<Storage*>(this, ks::sel<"addElement:">(), element);
  }
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  // The element's address in the buffer; null past the end.
  void* elementAt(uint32_t index) { return ks::send<void*>(this, ks::sel<"elementAt:">(), index); }
};
