// Faults: objects whose contents are produced on first use. An object
// becomes a fault in place: its class word points to KSFault and its second
// word to a KSFaultHandler, which keeps the real class, the whole overwritten
// word and the object's extra reference count until the fault is cleared.
// Questions about class and kind are answered without firing; any other
// message fires the fault through forwarding and is then performed.
//
//   KSFault::class_()->makeObjectIntoFault_withHandler(object, handler);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSFaultHandler;
struct KSMethodSignature;

struct KSFault : obrt_object {
  template <class Self>
  struct Meta : obrt_class {
    // Raises KSInvalidArgumentException for objects smaller than a fault.
    void makeObjectIntoFault_withHandler(id object, KSFaultHandler* handler) {
      ks::send<void>(this, ks::sel<"makeObjectIntoFault:withHandler:">(), object, handler);
    }
    // Raises KSInvalidArgumentException "%@: object not a fault" for others.
    void clearFault(id fault) { ks::send<void>(this, ks::sel<"clearFault:">(), fault); }
    BOOL isFault(id object) { return ks::send<BOOL>(this, ks::sel<"isFault:">(), object); }
    KSFaultHandler* handlerForFault(id object) {
      return ks::send<KSFaultHandler*>(this, ks::sel<"handlerForFault:">(), object);
    }
    Class targetClassForFault(id object) { return ks::send<Class>(this, ks::sel<"targetClassForFault:">(), object); }
  };
  KS_CLASS_FACE(KSFault)

  KSFaultHandler* _handler;  // retained while the object is a fault
};

struct KSFaultHandler : KSObject {
  KS_CLASS_FACE(KSFaultHandler)

  Class _targetClass;
  uintptr_t _extraData;     // the object's second word, whole
  uint32_t _extraRefCount;  // changed under _KSGlobalRetainLock once it exists

  void setTargetClass_extraData(Class cls, uintptr_t extraData) {
    ks::send<void>(this, ks::sel<"setTargetClass:extraData:">(), cls, extraData);
  }
  Class targetClass() { return ks::send<Class>(this, ks::sel<"targetClass">()); }
  uintptr_t extraData() { return ks::send<uintptr_t>(this, ks::sel<"extraData">()); }
  uint32_t extraRefCount() { return ks::send<uint32_t>(this, ks::sel<"extraRefCount">()); }
  void incrementExtraRefCount() { ks::send<void>(this, ks::sel<"incrementExtraRefCount">()); }
  BOOL decrementExtraRefCountWasZero() { return ks::send<BOOL>(this, ks::sel<"decrementExtraRefCountWasZero">()); }
  KSString* descriptionForObject(id fault) {
    return ks::send<KSString*>(this, ks::sel<"descriptionForObject:">(), fault);
  }
  BOOL shouldPerformInvocation(id invocation) {
    return ks::send<BOOL>(this, ks::sel<"shouldPerformInvocation:">(), invocation);
  }
  void faultWillFire(id fault) { ks::send<void>(this, ks::sel<"faultWillFire:">(), fault); }
  // Subclasses fill the object in and clear the fault.
  void completeInitializationOfObject(id fault) {
    ks::send<void>(this, ks::sel<"completeInitializationOfObject:">(), fault);
  }
};
