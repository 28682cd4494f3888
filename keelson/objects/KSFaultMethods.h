// The methods every fault class answers the same way, shared by Keelson's
// faults and the control layer's: the class side of a root fault class
// (class objects are never counted or freed) and a handler's questions
// about the class it stands for, read from its _targetClass.
#pragma once

#include "keelson/os/KSZone.h"
#include "runtime/ks_runtime.h"

namespace ks::faults {

// ---- The class side of a root fault class.

inline id classSelf(Class self, SEL) { return ks::classAsObject(self); }
inline void classRelease(Class, SEL) {}
inline uint32_t classRetainCount(Class, SEL) { return 0xFFFFFFFFu; }
inline Class classSuperclass(Class self, SEL) { return self->super_class; }
inline BOOL classIsKindOfClass(Class self, SEL, Class cls) {
  for (Class c = self->isa; c; c = c->super_class)
    if (c == cls) return YES;
  return NO;
}
inline BOOL classRespondsToSelector(Class self, SEL, SEL s) { return class_respondsToMethod(self->isa, s); }

// The zone of a fault's memory.
inline KSZone* zone(id self, SEL) {
  KSZone* zone = KSZoneFromPointer(self);
  return zone ? zone : KSDefaultMallocZone();
}

// ---- A handler's answers about its target class (H has _targetClass).

template <class H>
Class classForFault(H* self, SEL, id) {
  return self->_targetClass;
}
template <class H>
BOOL isKindOfClassForFault(H* self, SEL, Class cls, id) {
  for (Class c = self->_targetClass; c; c = c->super_class)
    if (c == cls) return YES;
  return NO;
}
template <class H>
BOOL isMemberOfClassForFault(H* self, SEL, Class cls, id) {
  return cls == self->_targetClass ? YES : NO;
}
template <class H>
BOOL conformsToProtocolForFault(H* self, SEL, Protocol* protocol, id) {
  return ks::send<BOOL>(self->_targetClass, ks::sel<"conformsToProtocol:">(), protocol);
}
template <class H>
BOOL respondsToSelectorForFault(H* self, SEL, SEL s, id) {
  return class_respondsToMethod(self->_targetClass, s);
}

}  // namespace ks::faults
