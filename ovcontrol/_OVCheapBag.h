// _OVCheapBag, a tiny set of unretained objects in inline slots: the
// observers of one object and the subscribers of dealloc notices, where
// most bags hold one or two members. An empty slot is null, no member sits
// in two slots, and a bag never shrinks; it grows only by being replaced
// with a bag of twice the slots.
//
//   _OVCheapBag* bag = _OVCheapBag::class_()->newBagWithObject_object(a, b);   // owned
//   _OVCheapBag* grown = bag->newBagByAddingObject(c);   // a new bag of 4 slots; release bag when replacing it
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableArray;
struct KSString;

struct _OVCheapBag : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new bag of two slots (owned by the caller).
    Self* newBagWithObject_object(id a, id b) {
      return ks::send<Self*>(this, ks::sel<"newBagWithObject:object:">(), a, b);
    }
  };
  KS_CLASS_FACE(_OVCheapBag)

  uint32_t _len;   // number of slots
  id _members[];   // _len slots, null when empty; members not retained

  // The receiver when the object is a member or fits into an empty slot,
  // else a new bag (owned by the caller) of twice the slots with it added.
  _OVCheapBag* newBagByAddingObject(id object) {
    return ks::send<_OVCheapBag*>(this, ks::sel<"newBagByAddingObject:">(), object);
  }
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  void removeObject(id object) { ks::send<void>(this, ks::sel<"removeObject:">(), object); }
  BOOL containsObjectIdenticalTo(id object) {
    return ks::send<BOOL>(this, ks::sel<"containsObjectIdenticalTo:">(), object);
  }
  // The first member, in slot order, that is a kind of cls; nil when none.
  id memberOfClass(Class cls) { return ks::send<id>(this, ks::sel<"memberOfClass:">(), cls); }
  void makeObjectsPerform_withObject(SEL selector, id argument) {
    ks::send<void>(this, ks::sel<"makeObjectsPerform:withObject:">(), selector, argument);
  }
  // A new autoreleased mutable array of the members in slot order.
  KSMutableArray* array() { return ks::send<KSMutableArray*>(this, ks::sel<"array">()); }
  // Passes the notice on to every member.
  void objectWillChange(id object) { ks::send<void>(this, ks::sel<"objectWillChange:">(), object); }
};
