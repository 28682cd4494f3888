// The arrays of to-many relationships. OVCheapCopyMutableArray hands out
// one cached immutable OVCheapCopyArray from shallowCopy until the mutable
// array next changes; every change drops the cached copy first, so a copy
// once handed out never changes. Both retain every element they hold and
// never hold nil; the immutable copy counts its references in _refcount.
//
//   OVCheapCopyMutableArray* list = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(0);
//   list->addObject(x);
//   KSArray* snapshot = list->shallowCopy();   // owned; the same object until list changes
#pragma once

#include "keelson/collections/KSMutableArray.h"

struct OVCheapCopyArray : KSArray {
  KS_CLASS_FACE(OVCheapCopyArray)
  KS_INIT_AS_FACE(KSArray, initWithObjects_count)
  KS_INIT_AS_FACE(KSArray, initWithArray)

  uint32_t _count;
  id* _realArray;      // _count retained elements, null for none
  uint32_t _refcount;  // references beyond the first
};

struct OVCheapCopyMutableArray : KSMutableArray {
  KS_CLASS_FACE(OVCheapCopyMutableArray)
  KS_INIT_AS_FACE(KSMutableArray, initWithCapacity)
  KS_INIT_AS_FACE(KSMutableArray, initWithObjects_count)
  KS_INIT_AS_FACE(KSMutableArray, initWithArray)

  uint32_t _count;
  id* _realArray;                    // _maxCount slots, the first _count retained; null before the first
  uint32_t _maxCount;                // capacity of _realArray
  KSArray* _immutableCopy;           // owned, nil while none is cached

  // The cached immutable copy, made now when there is none; the caller owns
  // one reference.
  KSArray* shallowCopy() { return ks::send<KSArray*>(this, ks::sel<"shallowCopy">()); }
  // Makes array the cached copy.
  void _setCopy(KSArray* array) { ks::send<void>(this, ks::sel<"_setCopy:">(), array); }
  // Forgets the cached copy; every change sends it first.
  void _mutate() { ks::send<void>(this, ks::sel<"_mutate">()); }
};
