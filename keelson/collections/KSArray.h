// KSArray, the immutable ordered collection of objects: the public face of
// a class cluster whose instances are the private concrete classes of
// KSConcreteArray.h. An array retains every element it holds and never
// holds nil. Subclasses outside the cluster supply the primitives count,
// objectAtIndex: and initWithObjects:count:; everything else is built on
// them. The mutable side is KSMutableArray.h.
//
//   KSArray* a = KSArray::class_()->arrayWithObjects(x, y, z);   // autoreleased
//   id second = a->objectAtIndex(1);
#pragma once

#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSCoder;

struct KSMutableArray;

struct KSArray : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Sent to KSArray itself: the shared empty array, not retained.
    Self* array() { return ks::send<Self*>(this, ks::sel<"array">()); }
    Self* arrayWithArray(KSArray* other) { return ks::send<Self*>(this, ks::sel<"arrayWithArray:">(), other); }
    Self* arrayWithArray_copyItems(KSArray* other, BOOL copyItems) {
      return ks::send<Self*>(this, ks::sel<"arrayWithArray:copyItems:">(), other, copyItems);
    }
    Self* arrayWithObject(id object) { return ks::send<Self*>(this, ks::sel<"arrayWithObject:">(), object); }
    Self* arrayWithObjects_count(const id* objects, uint32_t count) {
      return ks::send<Self*>(this, ks::sel<"arrayWithObjects:count:">(), objects, count);
    }
    // The objects up to the first nil (the face adds the terminating nil).
    template <class... T>
    Self* arrayWithObjects(id first, T... rest) {
      return ks::send<Self*>(this, ks::sel<"arrayWithObjects:">(), first,
                                ks::ArgPack<T..., id>(rest..., id(nil)).list());
    }
  };
  KS_CLASS_FACE(KSArray)

  // A copy is immutable and a mutable copy mutable, from either side of the cluster.
  KSArray* copy() { return ks::send<KSArray*>(this, ks::sel<"copy">()); }
  KSMutableArray* mutableCopy() { return ks::send<KSMutableArray*>(this, ks::sel<"mutableCopy">()); }
  KSArray* copyWithZone(KSZone* zone) { return ks::send<KSArray*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableArray* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableArray*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  id objectAtIndex(uint32_t index) { return ks::send<id>(this, ks::sel<"objectAtIndex:">(), index); }
  // Copies the elements of range into objects, which must hold range.length.
  void getObjects_range(id* objects, KSRange range) {
    ks::send<void>(this, ks::sel<"getObjects:range:">(), objects, range);
  }
  void getObjects(id* objects) { ks::send<void>(this, ks::sel<"getObjects:">(), objects); }
  id lastObject() { return ks::send<id>(this, ks::sel<"lastObject">()); }
  BOOL isEqualToArray(KSArray* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToArray:">(), other); }

  KSArray* initWithObjects_count(const id* objects, uint32_t count) {
    return ks::send<KSArray*>(this, ks::sel<"initWithObjects:count:">(), objects, count);
  }
  KSArray* initWithArray(KSArray* other) { return ks::send<KSArray*>(this, ks::sel<"initWithArray:">(), other); }
  KSArray* initWithArray_copyItems(KSArray* other, BOOL copyItems) {
    return ks::send<KSArray*>(this, ks::sel<"initWithArray:copyItems:">(), other, copyItems);
  }
  template <class... T>
  KSArray* initWithObjects(id first, T... rest) {
    return ks::send<KSArray*>(this, ks::sel<"initWithObjects:">(), first,
                              ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }

  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  KSArray* initWithCoder(KSCoder* coder) { return ks::send<KSArray*>(this, ks::sel<"initWithCoder:">(), coder); }
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
};
