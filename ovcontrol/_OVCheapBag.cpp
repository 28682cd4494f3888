// The methods of _OVCheapBag. Members are compared by address only and
// never retained; the slots live in the bag's own block, so a bag of one or
// two members is a single small allocation.
#include "ovcontrol/_OVCheapBag.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

_OVCheapBag* newBag(Class cls, uint32_t slots, KSZone* zone) {
  id bag = KSAllocateObject(cls, uint32_t(slots * sizeof(id)), zone);
  // Unchecked: allocated as an instance of cls, a _OVCheapBag class, just above.
  _OVCheapBag* result = ks::asUnchecked<_OVCheapBag>(bag);
  result->_len = slots;
  return result;
}

id newBagWithObjectObject(Class self, SEL, id a, id b) {
  _OVCheapBag* bag = newBag(self, 2, nullptr);
  bag->_members[0] = a;
  bag->_members[1] = b;
  return bag;
}

_OVCheapBag* newBagByAddingObject(_OVCheapBag* self, SEL, id object) {
  int64_t empty = -1;
  for (uint32_t i = 0; i < self->_len; i++) {
    if (self->_members[i] == object) return self;
    if (!self->_members[i]) empty = i;
  }
  if (empty >= 0) {
    self->_members[empty] = object;
    return self;
  }
  _OVCheapBag* bigger = newBag(self->isa, self->_len * 2, KSZoneFromPointer(self));
  for (uint32_t i = 0; i < self->_len; i++) bigger->_members[i] = self->_members[i];
  bigger->_members[self->_len] = object;
  return bigger;
}

uint32_t count(_OVCheapBag* self, SEL) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < self->_len; i++) n += self->_members[i] != nil;
  return n;
}

void removeObject(_OVCheapBag* self, SEL, id object) {
  for (uint32_t i = 0; i < self->_len; i++)
    if (self->_members[i] == object) self->_members[i] = nil;
}

BOOL containsObjectIdenticalTo(_OVCheapBag* self, SEL, id object) {
  if (!object) return NO;
  for (uint32_t i = 0; i < self->_len; i++)
    if (self->_members[i] == object) return YES;
  return NO;
}

id memberOfClass(_OVCheapBag* self, SEL, Class cls) {
  for (uint32_t i = 0; i < self->_len; i++) {
    id member = self->_members[i];
    if (member && ks::rootFace(member)->isKindOfClass(cls)) return member;
  }
  return nil;
}

void makeObjectsPerformWithObject(_OVCheapBag* self, SEL, SEL selector, id argument) {
  for (uint32_t i = 0; i < self->_len; i++)
    if (id member = self->_members[i]) ks::rootFace(member)->performSelector_withObject(selector, argument);
}

void objectWillChange(_OVCheapBag* self, SEL, id object) {
  for (uint32_t i = 0; i < self->_len; i++)
    if (id member = self->_members[i]) ks::send<void>(member, sel<"objectWillChange:">(), object);
}

KSMutableArray* array(_OVCheapBag* self, SEL) {
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(self->_len);
  for (uint32_t i = 0; i < self->_len; i++)
    if (id member = self->_members[i]) result->addObject(member);
  return result;
}

KSString* description(_OVCheapBag* self, SEL) { return self->array()->description(); }

id copyWithZone(_OVCheapBag* self, SEL, KSZone* zone) {
  _OVCheapBag* copy = newBag(self->isa, self->_len, zone);
  for (uint32_t i = 0; i < self->_len; i++) copy->_members[i] = self->_members[i];
  return copy;
}

}  // namespace

KS_CLASS_DEFINITION(_OVCheapBag, KSObject);
KS_REGISTER_CLASS(_OVCheapBag,
                  {
                      ks::method<newBagByAddingObject>("newBagByAddingObject:"),
                      ks::method<count>("count"),
                      ks::method<removeObject>("removeObject:"),
                      ks::method<containsObjectIdenticalTo>("containsObjectIdenticalTo:"),
                      ks::method<memberOfClass>("memberOfClass:"),
                      ks::method<makeObjectsPerformWithObject>("makeObjectsPerform:withObject:"),
                      ks::method<objectWillChange>("objectWillChange:"),
                      ks::method<array>("array"),
                      ks::method<description>("description"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {ks::method<newBagWithObjectObject>("newBagWithObject:object:")},
                  {ks::ivar<&_OVCheapBag::_len>("_len")});
