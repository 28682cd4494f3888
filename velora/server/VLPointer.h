// VLPointer: an object that carries one raw pointer where an object is
// needed (a dictionary value, a notification's object). It never owns or
// reads what the pointer points to.
#pragma once

#include "keelson/objects/KSObject.h"

struct VLPointer : KSObject {
  KS_CLASS_FACE(VLPointer)

  void* _pointer;

  VLPointer* initWithPointer(void* pointer) {
    return ks::send<VLPointer*>(this, ks::sel<"initWithPointer:">(), pointer);
  }
  void* pointerValue() { return ks::send<void*>(this, ks::sel<"pointerValue">()); }
};
