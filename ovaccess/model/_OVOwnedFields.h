// How the access layer's objects keep other objects in their fields: a
// field holds one reference to what it points at, or is nil.
#pragma once

#include "keelson/objects/KSObject.h"

namespace ov {

// Releases what field holds and leaves it nil.
template <class T>
void releaseField(T*& field) {
  if (field) ks::rootFace(field)->release();
  field = nullptr;
}

// Stores value, already owned by the caller, and releases the old one.
template <class T>
void replaceOwned(T*& field, T* value) {
  T* old = field;
  field = value;
  if (old) ks::rootFace(old)->release();
}

// Retains value and stores it; the old one is autoreleased, so that a
// caller that read it before the change may go on using it.
template <class T>
void replaceRetained(T*& field, T* value) {
  if (value) ks::rootFace(value)->retain();
  if (field) ks::rootFace(field)->autorelease();
  field = value;
}

}  // namespace ov
