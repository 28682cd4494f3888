// OVAssociation, the base of every association: it ties one interface
// object to display groups through the named aspects of its class, each
// aspect bound to one group and one key of the group's objects. The
// binding slots are allocated with the instance, one per aspect in the
// order of +aspects; a slot's group is retained only while the association
// is connected, and a connected association is the one entry of its
// object in the per-object registry, which retains it and hears when the
// object is freed. Class operations describe a class to the palette and
// pick a default association for an object. All of it runs on the main
// thread, with the controls.
//
//   Class cls = OVAssociation::class_()->defaultAssociationForObject(field);  // nil: none fits
//   OVAssociation* a = ks::asClass<OVAssociation>(cls)->alloc()->initWithObject(field);
//   a->bindAspect_displayGroup_key(str<"value">(), group, str<"name">());
//   a->establishConnection();
//   a->release();  // the registry keeps it while field lives
#pragma once

#include "ovcontrol/OVDelayedObserver.h"

struct KSArray;
struct KSString;
struct OVDisplayGroup;

// One aspect's binding: the group (retained only while connected) and the
// key (retained).
struct OVAssociationBinding {
  OVDisplayGroup* displayGroup;
  KSString* key;
};

struct OVAssociation : OVDelayedObserver {
  template <class Self>
  struct Meta : OVDelayedObserver::Meta<Self> {
    // ---- What a class says of itself (the palette reads these).
    KSString* displayName() { return ks::send<KSString*>(this, ks::sel<"displayName">()); }
    BOOL isUsableWithObject(id object) { return ks::send<BOOL>(this, ks::sel<"isUsableWithObject:">(), object); }
    // 0.5 when usable, else 0; 1.0 or more makes the class a default.
    float priorityForUseWithObject(id object) {
      return ks::send<float>(this, ks::sel<"priorityForUseWithObject:">(), object);
    }
    KSArray* aspects() { return ks::send<KSArray*>(this, ks::sel<"aspects">()); }
    // One string of "A" (attribute), "1" (to-one), "M" (to-many) per aspect;
    // the list may be shorter than the aspects, the rest reading "A1M".
    KSArray* aspectSignatures() { return ks::send<KSArray*>(this, ks::sel<"aspectSignatures">()); }
    KSString* primaryAspect() { return ks::send<KSString*>(this, ks::sel<"primaryAspect">()); }
    KSArray* objectKeysTaken() { return ks::send<KSArray*>(this, ks::sel<"objectKeysTaken">()); }
    KSArray* associationClassesSuperseded() {
      return ks::send<KSArray*>(this, ks::sel<"associationClassesSuperseded">());
    }

    // ---- Choosing a class for an object.
    // Every class that is OVAssociation or below it, in the class table's
    // order; rebuilt when the runtime's count of classes changed.
    KSArray* _associationClasses() { return ks::send<KSArray*>(this, ks::sel<"_associationClasses">()); }
    KSArray* allAssociationClassesForObject(id object) {
      return ks::send<KSArray*>(this, ks::sel<"allAssociationClassesForObject:">(), object);
    }
    // The usable classes less those one of them supersedes.
    KSArray* associationClassesForObject(id object) {
      return ks::send<KSArray*>(this, ks::sel<"associationClassesForObject:">(), object);
    }
    // The class of the highest priority of at least 1.0 (of equals, the one
    // later in the class list), or nil.
    Class defaultAssociationForObject(id object) {
      return ks::send<Class>(this, ks::sel<"defaultAssociationForObject:">(), object);
    }
    // Sent by the dealloc notice of an object's class.
    void objectDeallocated(id object) { ks::send<void>(this, ks::sel<"objectDeallocated:">(), object); }
    // The connected association of object, or nil (the registry's look-up).
    OVAssociation* _associationForObject(id object) {
      return ks::send<OVAssociation*>(this, ks::sel<"_associationForObject:">(), object);
    }
  };
  KS_CLASS_FACE(OVAssociation)

  id _object;              // not retained
  uint32_t _bindingCount;  // slots allocated after the instance (0 when not allocated by allocWithZone:)
  BOOL _isConnected;

  // The slots follow the instance's own fields, those of subclasses included.
  OVAssociationBinding* _bindings() {
    return reinterpret_cast<OVAssociationBinding*>(reinterpret_cast<char*>(this) + isa->instance_size);
  }

  OVAssociation* initWithObject(id object) {
    return ks::send<OVAssociation*>(this, ks::sel<"initWithObject:">(), object);
  }
  id object() { return ks::send<id>(this, ks::sel<"object">()); }
  void _setObject(id object) { ks::send<void>(this, ks::sel<"_setObject:">(), object); }

  // Raises KSInvalidArgumentException for an aspect the class lacks or a
  // group that is not a display group. On a connected association the
  // connection is broken and made again around the change.
  void bindAspect_displayGroup_key(KSString* aspect, OVDisplayGroup* group, KSString* key) {
    ks::send<void>(this, ks::sel<"bindAspect:displayGroup:key:">(), aspect, group, key);
  }
  // nil for an unbound aspect or a name that is not an aspect.
  OVDisplayGroup* displayGroupForAspect(KSString* aspect) {
    return ks::send<OVDisplayGroup*>(this, ks::sel<"displayGroupForAspect:">(), aspect);
  }
  KSString* displayGroupKeyForAspect(KSString* aspect) {
    return ks::send<KSString*>(this, ks::sel<"displayGroupKeyForAspect:">(), aspect);
  }
  BOOL canBindAspect_displayGroup_key(KSString* aspect, OVDisplayGroup* group, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"canBindAspect:displayGroup:key:">(), aspect, group, key);
  }
  // Nothing when connected already; raises, changing nothing, when the
  // object has no association's place to give (nil, or another connected).
  void establishConnection() { ks::send<void>(this, ks::sel<"establishConnection">()); }
  void breakConnection() { ks::send<void>(this, ks::sel<"breakConnection">()); }
  BOOL endEditing() { return ks::send<BOOL>(this, ks::sel<"endEditing">()); }

  // ---- Values through the bound groups; an aspect without a group and a
  // key reads nil and takes any value (yes), so it never blocks editing.
  id valueForAspect(KSString* aspect) { return ks::send<id>(this, ks::sel<"valueForAspect:">(), aspect); }
  BOOL setValue_forAspect(id value, KSString* aspect) {
    return ks::send<BOOL>(this, ks::sel<"setValue:forAspect:">(), value, aspect);
  }
  id valueForAspect_atIndex(KSString* aspect, uint32_t row) {
    return ks::send<id>(this, ks::sel<"valueForAspect:atIndex:">(), aspect, row);
  }
  BOOL setValue_forAspect_atIndex(id value, KSString* aspect, uint32_t row) {
    return ks::send<BOOL>(this, ks::sel<"setValue:forAspect:atIndex:">(), value, aspect, row);
  }
  BOOL shouldEndEditingForAspect_invalidInput_errorDescription(KSString* aspect, KSString* text,
                                                               KSString* description) {
    return ks::send<BOOL>(this, ks::sel<"shouldEndEditingForAspect:invalidInput:errorDescription:">(), aspect, text,
                          description);
  }
  BOOL shouldEndEditingForAspect_invalidInput_errorDescription_index(KSString* aspect, KSString* text,
                                                                     KSString* description, uint32_t row) {
    return ks::send<BOOL>(this, ks::sel<"shouldEndEditingForAspect:invalidInput:errorDescription:index:">(), aspect,
                          text, description, row);
  }
  void copyMatchingBindingsFromAssociation(OVAssociation* other) {
    ks::send<void>(this, ks::sel<"copyMatchingBindingsFromAssociation:">(), other);
  }

  // ---- The per-object registry.
  void _addToAssocRegistry() { ks::send<void>(this, ks::sel<"_addToAssocRegistry">()); }
  void _removeFromAssocRegistry() { ks::send<void>(this, ks::sel<"_removeFromAssocRegistry">()); }

  // ---- The older interface: one primary binding, and the connector's face.
  OVAssociation* initWithDisplayGroup_key_destination(OVDisplayGroup* group, KSString* key, id object) {
    return ks::send<OVAssociation*>(this, ks::sel<"initWithDisplayGroup:key:destination:">(), group, key, object);
  }
  OVDisplayGroup* displayGroup() { return ks::send<OVDisplayGroup*>(this, ks::sel<"displayGroup">()); }
  KSString* key() { return ks::send<KSString*>(this, ks::sel<"key">()); }
  id source() { return ks::send<id>(this, ks::sel<"source">()); }
  id destination() { return ks::send<id>(this, ks::sel<"destination">()); }
  KSString* label() { return ks::send<KSString*>(this, ks::sel<"label">()); }
};
