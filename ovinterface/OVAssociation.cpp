// OVAssociation's life, bindings, connection and values. An association is
// allocated with one slot per aspect of its class after its own fields;
// a slot's group is retained and observed exactly while the association
// is connected, and the slots a connection was made with are the slots it
// is broken with: rebinding (or a new object) on a connected association
// breaks the connection, changes and connects again. A connection is
// refused before anything is touched when the object is missing or has a
// connected association already.
#include "ovinterface/OVAssociation.h"

#include <cstring>
#include <utility>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using M = OVAssociation;
using ov::association::reachesGroup;
using ov::association::slotFor;

constexpr int kVersion = 229;

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, kVersion);
}

// Two pointers of room per aspect, all zero.
id allocWithZone(Class cls, SEL, KSZone* zone) {
  uint32_t count = ks::asClass<M>(cls)->aspects()->count();
  uint32_t extra = count * uint32_t(sizeof(OVAssociationBinding));
  auto* self = static_cast<M*>(KSAllocateObject(cls, extra, zone));
  std::memset(self->_bindings(), 0, extra);
  self->_bindingCount = count;
  return self;
}

M* initWithObject(M* self, SEL, id object) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (self) self->_object = object;
  return self;
}

M* init_(M* self, SEL) { return self->initWithObject(nil); }

id object(M* self, SEL) { return self->_object; }

// Runs change with the association disconnected when it was connected,
// kept alive meanwhile: the registry may hold its last reference, which
// breaking lets go. Callers raise for bad input before they come here.
template <class Change>
void whileDisconnected(M* self, Change change) {
  if (!self->_isConnected) {
    change();
    return;
  }
  struct Keep {
    M* self;
    ~Keep() { KSRelease(self); }
  } keep{KSRetain(self)};
  self->breakConnection();
  change();
  self->establishConnection();
}

// The registry's entry is keyed by the object, so a connected association
// moves with a new object; the new one must be free.
void refuseTakenObject(M* self, id object, const char* operation) {
  M* holder = M::class_()->_associationForObject(object);
  if (holder && holder != self)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** %s -%s: %@ has a connected association already (%s)">(),
                                        self->isa->name, operation, object, holder->isa->name);
}

void setObject(M* self, SEL, id object) {
  if (object == self->_object) return;
  if (self->_isConnected) refuseTakenObject(self, object, "_setObject:");
  whileDisconnected(self, [&] { self->_object = object; });
}

// Which slot the aspect names, or why none.
OVAssociationBinding* slotToBind(M* self, SEL cmd, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  if (!slot)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** %s -%s attempt to bind unknown aspect: %@">(), self->isa->name,
                                        sel_getName(cmd), aspect);
  return slot;
}

void bindAspect(M* self, SEL cmd, KSString* aspect, OVDisplayGroup* group, KSString* key) {
  OVAssociationBinding* slot = slotToBind(self, cmd, aspect);
  if (group && !ov::association::isInstanceOf(group, OVDisplayGroup::class_()))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"*** %s -%s a %s is not a display group">(),
                                        self->isa->name, sel_getName(cmd),
                                        class_getName(ks::rootFace(group)->getClass()));
  if (key && !ov::association::isInstanceOf(key, KSString::class_()))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"*** %s -%s the key is not a string">(),
                                        self->isa->name, sel_getName(cmd));
  whileDisconnected(self, [&] {
    slot->displayGroup = group;
    if (key == slot->key) return;
    KSString* old = slot->key;
    slot->key = KSRetain(key);
    KSRelease(old);
  });
}

OVDisplayGroup* displayGroupForAspect(M* self, SEL, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return slot ? slot->displayGroup : nil;
}

KSString* displayGroupKeyForAspect(M* self, SEL, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return slot ? slot->key : nil;
}

BOOL canBindAspect(M*, SEL, KSString*, OVDisplayGroup*, KSString*) { return YES; }

// Refused before anything changed: nothing retained, observed or flagged.
void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  if (!self->_object)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** %s -establishConnection: the association has no object">(),
                                        self->isa->name);
  refuseTakenObject(self, self->_object, "establishConnection");
  OVAssociationBinding* slots = self->_bindings();
  for (uint32_t i = 0; i < self->_bindingCount; i++) {
    if (!slots[i].displayGroup) continue;
    KSRetain(slots[i].displayGroup);
    OVObserverCenter::class_()->addObserver_forObject(self, slots[i].displayGroup);
  }
  self->_isConnected = YES;
  self->_addToAssocRegistry();
}

// Leaving the registry comes last: it may free the association.
void breakConnection(M* self, SEL) {
  if (!self->_isConnected) return;
  self->_isConnected = NO;
  OVAssociationBinding* slots = self->_bindings();
  for (uint32_t i = 0; i < self->_bindingCount; i++) {
    if (!slots[i].displayGroup) continue;
    OVObserverCenter::class_()->removeObserver_forObject(self, slots[i].displayGroup);
    KSRelease(slots[i].displayGroup);
  }
  self->discardPendingNotification();
  if (self->_object) self->_removeFromAssocRegistry();
}

BOOL endEditing(M*, SEL) { return YES; }

id valueForAspect(M* self, SEL, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return reachesGroup(slot) ? slot->displayGroup->selectedObjectValueForKey(slot->key) : nil;
}

BOOL setValueForAspect(M* self, SEL, id value, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return reachesGroup(slot) ? slot->displayGroup->setSelectedObjectValue_forKey(value, slot->key) : YES;
}

id valueForAspectAtIndex(M* self, SEL, KSString* aspect, uint32_t row) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return reachesGroup(slot) ? slot->displayGroup->valueForObjectAtIndex_key(row, slot->key) : nil;
}

BOOL setValueForAspectAtIndex(M* self, SEL, id value, KSString* aspect, uint32_t row) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return reachesGroup(slot) ? slot->displayGroup->setValue_forObjectAtIndex_key(value, row, slot->key) : YES;
}

BOOL shouldEndEditing(M* self, SEL, KSString* aspect, KSString* text, KSString* description) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  if (!reachesGroup(slot)) return YES;
  id selected = slot->displayGroup->selectedObject();
  if (!selected) return YES;
  return slot->displayGroup->association_failedToValidateValue_forKey_object_errorDescription(self, text, slot->key,
                                                                                              selected, description);
}

// The row counts all of the group's objects; one past them raises.
BOOL shouldEndEditingAtIndex(M* self, SEL, KSString* aspect, KSString* text, KSString* description, uint32_t row) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  if (!reachesGroup(slot)) return YES;
  id object = slot->displayGroup->allObjects()->objectAtIndex(row);
  return slot->displayGroup->association_failedToValidateValue_forKey_object_errorDescription(self, text, slot->key,
                                                                                              object, description);
}

// From the other's last aspect to its first, each bound one.
void copyMatchingBindings(M* self, SEL, M* other) {
  if (!other)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** %s -copyMatchingBindingsFromAssociation: nil association">(),
                                        self->isa->name);
  KSArray* aspects = ks::asClass<M>(other->isa)->aspects();
  for (uint32_t i = aspects->count(); i-- > 0;) {
    auto* aspect = ks::as<KSString>(aspects->objectAtIndex(i));
    if (OVDisplayGroup* group = other->displayGroupForAspect(aspect))
      self->bindAspect_displayGroup_key(aspect, group, other->displayGroupKeyForAspect(aspect));
  }
}

M* initWithDisplayGroup(M* self, SEL, OVDisplayGroup* group, KSString* key, id object) {
  self = self->initWithObject(object);
  if (!self) return self;
  if (KSString* primary = ks::asClass<M>(self->isa)->primaryAspect())
    self->bindAspect_displayGroup_key(primary, group, key);
  return self;
}

OVDisplayGroup* primaryGroup(M* self, SEL) {
  KSString* primary = ks::asClass<M>(self->isa)->primaryAspect();
  return primary ? self->displayGroupForAspect(primary) : nil;
}

KSString* primaryKey(M* self, SEL) {
  KSString* primary = ks::asClass<M>(self->isa)->primaryAspect();
  return primary ? self->displayGroupKeyForAspect(primary) : nil;
}

KSString* label(M*, SEL) { return str<"">(); }

// "<observer> : {object = ...; value = (group, key); enabled = ()}".
KSString* description(M* self, SEL) {
  KSMutableDictionary* bindings = KSMutableDictionary::class_()->dictionary();
  if (self->_object) bindings->setObject_forKey(self->_object, str<"object">());
  KSArray* aspects = ks::asClass<M>(self->isa)->aspects();
  for (uint32_t i = 0, n = aspects->count(); i < n; i++) {
    auto* aspect = ks::as<KSString>(aspects->objectAtIndex(i));
    OVAssociationBinding* slot = slotFor(self, aspect);
    KSString* shown = slot && slot->key
                          ? KSString::class_()->stringWithFormat(str<"(%@, %@)">(), slot->displayGroup, slot->key)
                          : str<"()">();
    bindings->setObject_forKey(shown, aspect);
  }
  auto* observer = ks::sendSuper<KSString*>(&M::_obrt_class, self, sel<"description">());
  return KSString::class_()->stringWithFormat(str<"%@ : %@">(), observer, bindings);
}

void dealloc(M* self, SEL) {
  if (self->_isConnected) self->breakConnection();
  OVAssociationBinding* slots = self->_bindings();
  for (uint32_t i = 0; i < self->_bindingCount; i++) KSRelease(slots[i].key);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace ov::association {

OVAssociationBinding* slotFor(OVAssociation* self, KSString* aspect) {
  if (!aspect) return nullptr;
  uint32_t at = ks::asClass<OVAssociation>(self->isa)->aspects()->indexOfObject(aspect);
  if (at == KSNotFound || at >= self->_bindingCount) return nullptr;
  return self->_bindings() + at;
}

void letGoOfObject(OVAssociation* self) {
  id object = self->_object;
  if (!object || !self->_isConnected) return;
  KSObject* root = ks::rootFace(object);
  const std::pair<SEL, SEL> references[] = {{ks::sel<"target">(), ks::sel<"setTarget:">()},
                                            {ks::sel<"delegate">(), ks::sel<"setDelegate:">()},
                                            {ks::sel<"dataSource">(), ks::sel<"setDataSource:">()}};
  for (auto [getter, setter] : references) {
    if (root->respondsToSelector(getter) && ks::send<id>(object, getter) == static_cast<id>(self))
      ks::send<void>(object, setter, id(nil));
  }
}

void becomeTargetOfObject(OVAssociation* self, SEL action) {
  id object = self->_object;
  if (!object) return;
  KSObject* root = ks::rootFace(object);
  if (root->respondsToSelector(ks::sel<"setTarget:">())) ks::send<void>(object, ks::sel<"setTarget:">(), self);
  if (root->respondsToSelector(ks::sel<"setAction:">())) ks::send<void>(object, ks::sel<"setAction:">(), action);
}

}  // namespace ov::association

KS_CLASS_DEFINITION(OVAssociation, OVDelayedObserver);
KS_REGISTER_CLASS(
    OVAssociation,
    {
        ks::method<init_>("init"),
        ks::method<initWithObject>("initWithObject:"),
        ks::method<object>("object"),
        ks::method<setObject>("_setObject:"),
        ks::method<bindAspect>("bindAspect:displayGroup:key:"),
        ks::method<displayGroupForAspect>("displayGroupForAspect:"),
        ks::method<displayGroupKeyForAspect>("displayGroupKeyForAspect:"),
        ks::method<canBindAspect>("canBindAspect:displayGroup:key:"),
        ks::method<establishConnection>("establishConnection"),
        ks::method<breakConnection>("breakConnection"),
        ks::method<endEditing>("endEditing"),
        ks::method<valueForAspect>("valueForAspect:"),
        ks::method<setValueForAspect>("setValue:forAspect:"),
        ks::method<valueForAspectAtIndex>("valueForAspect:atIndex:"),
        ks::method<setValueForAspectAtIndex>("setValue:forAspect:atIndex:"),
        ks::method<shouldEndEditing>("shouldEndEditingForAspect:invalidInput:errorDescription:"),
        ks::method<shouldEndEditingAtIndex>("shouldEndEditingForAspect:invalidInput:errorDescription:index:"),
        ks::method<copyMatchingBindings>("copyMatchingBindingsFromAssociation:"),
        ks::method<initWithDisplayGroup>("initWithDisplayGroup:key:destination:"),
        ks::method<primaryGroup>("displayGroup"),
        ks::method<primaryKey>("key"),
        ks::method<object>("source"),
        ks::method<object>("destination"),
        ks::method<label>("label"),
        ks::method<description>("description"),
        ks::method<dealloc>("dealloc"),
    },
    {
        ks::method<initialize>("initialize"),
        ks::method<allocWithZone>("allocWithZone:"),
    },
    {
        ks::ivar<&M::_object>("_object"),
        ks::ivar<&M::_bindingCount>("_bindingCount"),
        ks::ivar<&M::_isConnected>("_isConnected"),
    });
