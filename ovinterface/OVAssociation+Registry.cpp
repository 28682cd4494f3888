// The per-object registry: the connected associations, one per interface
// object, in a hash set keyed by the object's identity that retains its
// members. Look-ups go through one probe association whose object is set
// to the object asked for. The registry asks each member's object class to
// announce its instances' deallocation, and the object's association then
// leaves the registry, forgets its object and breaks its connection, so a
// freed control keeps no group alive and hears no notice. Main thread only.
#include <cstdint>

#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "ovinterface/OVAssociation.h"

namespace {

using ks::str;
using M = OVAssociation;

uint32_t hashByObject(KSHashTable*, const void* element) {
  auto bits = reinterpret_cast<uintptr_t>(static_cast<const M*>(element)->_object);
  return uint32_t((bits >> 4) * 2654435761u);
}
BOOL sameObject(KSHashTable*, const void* stored, const void* probe) {
  return static_cast<const M*>(stored)->_object == static_cast<const M*>(probe)->_object;
}
void retainMember(KSHashTable*, const void* element) { KSRetain(static_cast<M*>(const_cast<void*>(element))); }
void releaseMember(KSHashTable*, const void* element) { KSRelease(static_cast<M*>(const_cast<void*>(element))); }

KSHashTable* registry = nullptr;
M* probe = nil;

// The probe is a plain association, never connected.
void makeRegistry() {
  if (registry) return;
  probe = M::class_()->alloc()->initWithObject(nil);
  registry =
      KSCreateHashTable(KSHashTableCallBacks{hashByObject, sameObject, retainMember, releaseMember, nullptr}, 128);
}

M* registered(id object) {
  if (!registry || !object) return nil;
  probe->_object = object;
  auto* found = static_cast<M*>(KSHashGet(registry, probe));
  probe->_object = nil;
  return found;
}

// The caller (establishConnection) has made sure the object is free.
void addToAssocRegistry(M* self, SEL) {
  makeRegistry();
  KSHashInsertKnownAbsent(registry, self);
  ks::asClass<KSObject>(ks::rootFace(self->_object)->getClass())
      ->registerObjectForDeallocNotification(reinterpret_cast<id>(M::class_()));
}

void removeFromAssocRegistry(M* self, SEL) {
  if (!registry || !self->_object) return;
  probe->_object = self->_object;
  KSHashRemove(registry, probe);
  probe->_object = nil;
}

M* associationForObject(Class, SEL, id object) { return registered(object); }

// The association stays alive while it lets go: the registry may hold its
// last reference. Its object is forgotten first, so that a subclass giving
// back the object's keys never touches an object half freed.
void objectDeallocated(Class, SEL, id object) {
  M* association = registered(object);
  if (!association) return;
  KSRetain(association);
  association->_removeFromAssocRegistry();
  association->_object = nil;
  association->breakConnection();
  KSRelease(association);
}

}  // namespace

KS_REGISTER_CATEGORY(OVAssociation, Registry,
                     {
                         ks::method<addToAssocRegistry>("_addToAssocRegistry"),
                         ks::method<removeFromAssocRegistry>("_removeFromAssocRegistry"),
                     },
                     {
                         ks::method<associationForObject>("_associationForObject:"),
                         ks::method<objectDeallocated>("objectDeallocated:"),
                     });
