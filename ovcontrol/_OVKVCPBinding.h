// The bindings of key-value coding: one object per pair of class and key
// that knows how to read or write that property. A binding is filled once
// (by its initialiser, then by the recording step, which sets _class and
// _key) and never changed afterwards, so threads share it without a lock.
// _funcP is the implementation of the binding's access operation, looked up
// from the binding's own class, so the primitives call it without a send;
// bindings made elsewhere (scripts, the Java bridge) subclass the get or set
// binding and end up in its init.
#pragma once

#include "keelson/objects/KSObject.h"
#include "ovcontrol/OVKVCConversions.h"

struct KSString;

struct _OVKVCPBinding : KSObject {
  KS_CLASS_FACE(_OVKVCPBinding)

  Class _class;    // the class served; not retained
  KSString* _key;  // a private copy of the key, owned
  void* _funcP;    // getValueFromObject: or putValue:inObject: of the binding's class
};

// A read binding; this base class answers nil.
struct _OVKVCPGetBinding : _OVKVCPBinding {
  KS_CLASS_FACE(_OVKVCPGetBinding)
  id getValueFromObject(id object) { return ks::send<id>(this, ks::sel<"getValueFromObject:">(), object); }
};

// A write binding; this base class stores nothing and is not scalar.
struct _OVKVCPSetBinding : _OVKVCPBinding {
  KS_CLASS_FACE(_OVKVCPSetBinding)
  void putValue_inObject(id value, id object) {
    ks::send<void>(this, ks::sel<"putValue:inObject:">(), value, object);
  }
  BOOL isScalarProperty() { return ks::send<BOOL>(this, ks::sel<"isScalarProperty">()); }
};

// Reads an instance variable at its offset inside the object.
struct _OVKVCPIvarGetBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(_OVKVCPIvarGetBinding)
  int offset;
  ov::LocationReader get;
  _OVKVCPIvarGetBinding* initWithFunc_ivarOffset(ov::LocationReader function, int ivarOffset) {
    return ks::send<_OVKVCPIvarGetBinding*>(this, ks::sel<"initWithFunc:ivarOffset:">(), function, ivarOffset);
  }
};

// Writes an instance variable, announcing willChange to the object first.
struct _OVKVCPIvarSetBinding : _OVKVCPSetBinding {
  KS_CLASS_FACE(_OVKVCPIvarSetBinding)
  int offset;
  ov::LocationWriter set;
  _OVKVCPIvarSetBinding* initWithSetFunc_ivarOffset(ov::LocationWriter function, int ivarOffset) {
    return ks::send<_OVKVCPIvarSetBinding*>(this, ks::sel<"initWithSetFunc:ivarOffset:">(), function, ivarOffset);
  }
};

// Reads through an accessor method, called directly through its implementation.
struct _SelectorGetBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(_SelectorGetBinding)
  SEL getSel;
  IMP getMethod;
  ov::MethodReader get;
  _SelectorGetBinding* initWithFunc_forImp_selector(ov::MethodReader function, IMP imp, SEL sel) {
    return ks::send<_SelectorGetBinding*>(this, ks::sel<"initWithFunc:forImp:selector:">(), function, imp, sel);
  }
};

// Writes through a setter method; it sends no willChange of its own.
struct _SelectorSetBinding : _OVKVCPSetBinding {
  KS_CLASS_FACE(_SelectorSetBinding)
  SEL setSel;
  IMP setMethod;
  ov::MethodWriter set;
  _SelectorSetBinding* initWithSetFunc_forImp_selector(ov::MethodWriter function, IMP imp, SEL sel) {
    return ks::send<_SelectorSetBinding*>(this, ks::sel<"initWithSetFunc:forImp:selector:">(), function, imp, sel);
  }
};

namespace ov {
// Whether a method of this name (a key's candidate: getName, _name, ...)
// must never be read as a key's value: one that manages the receiver's
// memory (retain, release, autorelease, dealloc, the init, copy and
// mutableCopy families) or acts (ends a process or a loop, takes a lock).
// Binders of other libraries refuse the same names.
bool refusesReaderNamed(const char* name);

// The signatures _funcP is called with.
typedef id (*GetBindingFunction)(_OVKVCPGetBinding* binding, SEL sel, id object);
typedef void (*SetBindingFunction)(_OVKVCPSetBinding* binding, SEL sel, id value, id object);
}  // namespace ov
