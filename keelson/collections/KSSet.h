// KSSet, the immutable unordered collection of distinct objects: the public
// face of a class cluster whose instances are the private concrete classes
// of KSConcreteSet.h. Two objects are the same member when isEqual: says so
// and members are found by their hash; a set retains each member once,
// however many equal objects were offered, and never holds nil. Subclasses
// outside the cluster supply count, member:, objectEnumerator and
// initWithObjects:count:. The mutable side is KSMutableSet.h, the counted
// set KSCountedSet.h.
//
//   KSSet* s = KSSet::class_()->setWithObjects(a, b, c);   // autoreleased
//   if (s->containsObject(x)) ...
#pragma once

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSArray;
struct KSCoder;
struct KSEnumerator;
struct KSString;

struct KSMutableSet;

struct KSSet : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Sent to KSSet itself: the shared empty set, not retained.
    Self* set() { return ks::send<Self*>(this, ks::sel<"set">()); }
    Self* setWithObject(id object) { return ks::send<Self*>(this, ks::sel<"setWithObject:">(), object); }
    Self* setWithObjects_count(const id* objects, uint32_t count) {
      return ks::send<Self*>(this, ks::sel<"setWithObjects:count:">(), objects, count);
    }
    // The objects up to the first nil (the face adds the terminating nil).
    template <class... T>
    Self* setWithObjects(id first, T... rest) {
      return ks::send<Self*>(this, ks::sel<"setWithObjects:">(), first,
                             ks::ArgPack<T..., id>(rest..., id(nil)).list());
    }
    Self* setWithArray(KSArray* array) { return ks::send<Self*>(this, ks::sel<"setWithArray:">(), array); }
    Self* setWithSet(KSSet* set) { return ks::send<Self*>(this, ks::sel<"setWithSet:">(), set); }
  };
  KS_CLASS_FACE(KSSet)

  // A copy is immutable and a mutable copy mutable, from either side of the
  // cluster; a counted set copies as a counted set.
  KSSet* copy() { return ks::send<KSSet*>(this, ks::sel<"copy">()); }
  KSMutableSet* mutableCopy() { return ks::send<KSMutableSet*>(this, ks::sel<"mutableCopy">()); }
  KSSet* copyWithZone(KSZone* zone) { return ks::send<KSSet*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableSet* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableSet*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  // The number of distinct members.
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  // The member equal to object, or nil.
  id member(id object) { return ks::send<id>(this, ks::sel<"member:">(), object); }
  // An autoreleased walk over the members; the set must not change meanwhile.
  KSEnumerator* objectEnumerator() { return ks::send<KSEnumerator*>(this, ks::sel<"objectEnumerator">()); }

  KSString* descriptionWithLocale(id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:">(), locale);
  }
  BOOL containsObject(id object) { return ks::send<BOOL>(this, ks::sel<"containsObject:">(), object); }
  // 1 or 0 for a plain set; a counted set answers its count.
  uint32_t countForObject(id object) { return ks::send<uint32_t>(this, ks::sel<"countForObject:">(), object); }
  id anyObject() { return ks::send<id>(this, ks::sel<"anyObject">()); }
  KSArray* allObjects() { return ks::send<KSArray*>(this, ks::sel<"allObjects">()); }
  // For each element of array the member equal to it, or marker.
  KSArray* members_notFoundMarker(KSArray* array, id marker) {
    return ks::send<KSArray*>(this, ks::sel<"members:notFoundMarker:">(), array, marker);
  }
  BOOL intersectsSet(KSSet* other) { return ks::send<BOOL>(this, ks::sel<"intersectsSet:">(), other); }
  BOOL isEqualToSet(KSSet* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToSet:">(), other); }
  BOOL isSubsetOfSet(KSSet* other) { return ks::send<BOOL>(this, ks::sel<"isSubsetOfSet:">(), other); }
  void makeObjectsPerformSelector(SEL selector) {
    ks::send<void>(this, ks::sel<"makeObjectsPerformSelector:">(), selector);
  }
  void makeObjectsPerformSelector_withObject(SEL selector, id argument) {
    ks::send<void>(this, ks::sel<"makeObjectsPerformSelector:withObject:">(), selector, argument);
  }
  void makeObjectsPerform(SEL selector) { ks::send<void>(this, ks::sel<"makeObjectsPerform:">(), selector); }
  void makeObjectsPerform_withObject(SEL selector, id argument) {
    ks::send<void>(this, ks::sel<"makeObjectsPerform:withObject:">(), selector, argument);
  }

  KSSet* initWithObjects_count(const id* objects, uint32_t count) {
    return ks::send<KSSet*>(this, ks::sel<"initWithObjects:count:">(), objects, count);
  }
  template <class... T>
  KSSet* initWithObjects(id first, T... rest) {
    return ks::send<KSSet*>(this, ks::sel<"initWithObjects:">(), first,
                            ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  KSSet* initWithArray(KSArray* array) { return ks::send<KSSet*>(this, ks::sel<"initWithArray:">(), array); }
  KSSet* initWithSet(KSSet* other) { return ks::send<KSSet*>(this, ks::sel<"initWithSet:">(), other); }
  KSSet* initWithSet_copyItems(KSSet* other, BOOL copyItems) {
    return ks::send<KSSet*>(this, ks::sel<"initWithSet:copyItems:">(), other, copyItems);
  }

  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  KSSet* initWithCoder(KSCoder* coder) { return ks::send<KSSet*>(this, ks::sel<"initWithCoder:">(), coder); }
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
};
