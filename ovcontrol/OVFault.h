// Faults of persistent objects: an object whose data is not read yet is
// turned into a fault in place. Its class word points to OVFault (or a
// subclass) and its first instance word to a retained OVFaultHandler, which
// keeps the real class, the overwritten word and the object's reference
// count until the fault is cleared; the object keeps its address. Counting,
// class questions and descriptions are answered by the fault; any other
// message fires it (the handler completes the object) and then runs.
//
//   OVFault::class_()->makeObjectIntoFault_withHandler(object, handler);
//   ks::rootFace(object)->retainCount();   // answered by the fault
//   ks::as<Person>(object)->name();        // fires, then runs on the object
//
// A class whose instances may become faults keeps a plain, pointer-sized,
// trivially copyable first field: that word is overwritten while the object
// is a fault and put back bit for bit when it is cleared.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSInvocation;
struct KSMethodSignature;
struct OVFaultHandler;

struct OVFault : obrt_object {
  template <class Self>
  struct Meta : obrt_class {
    // Sent to OVFault or a subclass, which becomes the object's class.
    // Raises KSInvalidArgumentException when the object's instances are
    // smaller than the receiver's, and leaves the object as it was.
    void makeObjectIntoFault_withHandler(id object, OVFaultHandler* handler) {
      ks::send<void>(this, ks::sel<"makeObjectIntoFault:withHandler:">(), object, handler);
    }
    // YES when OVFault is in the object's class chain; NO for nil.
    BOOL isFault(id object) { return ks::send<BOOL>(this, ks::sel<"isFault:">(), object); }
    // Puts the real class, the first word and the reference count back.
    // Raises KSInvalidArgumentException for an object that is not a fault.
    void clearFault(id fault) { ks::send<void>(this, ks::sel<"clearFault:">(), fault); }
    // nil when the object is not a fault.
    OVFaultHandler* handlerForFault(id object) {
      return ks::send<OVFaultHandler*>(this, ks::sel<"handlerForFault:">(), object);
    }
    Class targetClassForFault(id fault) { return ks::send<Class>(this, ks::sel<"targetClassForFault:">(), fault); }
    // Fault locking is on from the start; turning it off is for good and
    // drops the faulting locks.
    void _disableFaultLocking() { ks::send<void>(this, ks::sel<"_disableFaultLocking">()); }
    BOOL _isUsingFaultLocking() { return ks::send<BOOL>(this, ks::sel<"_isUsingFaultLocking">()); }
  };
  KS_CLASS_FACE(OVFault)

  OVFaultHandler* _handler;  // retained while the object is a fault
};

// What a fault knows of the object it stands for. Stores subclass it and
// define completeInitializationOfObject:, which must at least clear the fault.
struct OVFaultHandler : KSObject {
  KS_CLASS_FACE(OVFaultHandler)

  Class _targetClass;
  uintptr_t _extraData;     // the object's first instance word, whole
  uint32_t _extraRefCount;  // the object's whole reference count while it is a fault

  void setTargetClass_extraData(Class cls, uintptr_t extraData) {
    ks::send<void>(this, ks::sel<"setTargetClass:extraData:">(), cls, extraData);
  }
  Class targetClass() { return ks::send<Class>(this, ks::sel<"targetClass">()); }
  uintptr_t extraData() { return ks::send<uintptr_t>(this, ks::sel<"extraData">()); }
  void incrementExtraRefCount() { ks::send<void>(this, ks::sel<"incrementExtraRefCount">()); }
  // Subtracts one; YES when the count became 0.
  BOOL decrementExtraRefCountIsZero() { return ks::send<BOOL>(this, ks::sel<"decrementExtraRefCountIsZero">()); }
  uint32_t extraRefCount() { return ks::send<uint32_t>(this, ks::sel<"extraRefCount">()); }
  // From the category _OVFaultPrivate.
  void _setExtraRefCount(uint32_t count) { ks::send<void>(this, ks::sel<"_setExtraRefCount:">(), count); }

  // "<Class(Fault 0x...)>" with the real class and the fault's address.
  KSString* descriptionForObject(id fault) {
    return ks::send<KSString*>(this, ks::sel<"descriptionForObject:">(), fault);
  }
  Class classForFault(id fault) { return ks::send<Class>(this, ks::sel<"classForFault:">(), fault); }
  BOOL isKindOfClass_forFault(Class cls, id fault) {
    return ks::send<BOOL>(this, ks::sel<"isKindOfClass:forFault:">(), cls, fault);
  }
  BOOL isMemberOfClass_forFault(Class cls, id fault) {
    return ks::send<BOOL>(this, ks::sel<"isMemberOfClass:forFault:">(), cls, fault);
  }
  BOOL conformsToProtocol_forFault(Protocol* protocol, id fault) {
    return ks::send<BOOL>(this, ks::sel<"conformsToProtocol:forFault:">(), protocol, fault);
  }
  BOOL respondsToSelector_forFault(SEL sel, id fault) {
    return ks::send<BOOL>(this, ks::sel<"respondsToSelector:forFault:">(), sel, fault);
  }
  KSMethodSignature* methodSignatureForSelector_forFault(SEL sel, id fault) {
    return ks::send<KSMethodSignature*>(this, ks::sel<"methodSignatureForSelector:forFault:">(), sel, fault);
  }
  // NO leaves the fault unfired and the message without effect.
  BOOL shouldPerformInvocation(KSInvocation* invocation) {
    return ks::send<BOOL>(this, ks::sel<"shouldPerformInvocation:">(), invocation);
  }
  // Sent by clearFault: before the object is restored.
  void faultWillFire(id fault) { ks::send<void>(this, ks::sel<"faultWillFire:">(), fault); }
  // Abstract: a subclass turns the fault into the real object and fills it.
  void completeInitializationOfObject(id fault) {
    ks::send<void>(this, ks::sel<"completeInitializationOfObject:">(), fault);
  }
};
