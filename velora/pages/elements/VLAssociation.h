// VLAssociation and its four kinds: the value of one binding of a
// declaration, telling where an element or a subcomponent gets a value
// from (valueInComponent:) and where a value it receives goes
// (setValue:inComponent:), always in a given component.
//
//   VLConstantValueAssociation     "text", 12, YES, NO (nil): never settable
//   VLKeyValueAssociation          person.name: read and validated-and-set by key path
//   VLReadOnlyKeyValueAssociation  a path with an "@" component (list.@count): read only
//   VLBindingNameAssociation       ^item or ^item.name: through the binding the
//                                  component's own parent gave it
//
//   VLAssociation* a = VLAssociation::class_()->associationWithKeyPath(ks::str<"person.name">());
//   id name = a->valueInComponent(component);
//
// Associations never change once made, apart from the debug switch a
// declaration's "VLDebug" binding turns on; with it every pull and push is
// logged through the application's binding log. Writing to one that is not
// settable raises KSInternalInconsistencyException; a validation failure
// while setting is handed to the component's
// validationFailedWithException:value:keyPath: and not raised. The
// component arguments are VLComponent instances (or anything that answers
// key-value coding, name, valueForBinding: and setValue:forBinding:).
#pragma once

#include "keelson/objects/KSObject.h"
#include "velora/pages/elements/VLKeptRoad.h"

struct KSString;
struct _OVKVCPBinding;

namespace velora {
// What a key-value association found of the class of an object it read a
// key of (the component for the first key, the value that answered for the
// rest of a path of two keys), so that the next read of an object of that
// class goes without the generic sends. It serves while the runtime's
// dispatch generation and key-value coding's flush count are the ones it
// was found at.
struct KeyRoad {
  Class cls;
  uint32_t generation;
  uint32_t flushes;
  _OVKVCPBinding* read;   // the key's read binding, when valueForKey: is KSObject's and the key bound
  _OVKVCPBinding* write;  // the single key's write binding, when the class takes it unvalidated
  IMP entry;              // objectForKey:, when the class reads keys as dictionaries do
  IMP willChange;         // the class's willChange, when the write binding stores in a variable
  uintptr_t readsPaths;   // whether valueForKeyPath: is KSObject's
  id recordNull;          // OVNull's null, when valueForKey: is OVGenericRecord's (else nil)
};
}  // namespace velora

struct VLAssociation : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // An autoreleased VLConstantValueAssociation holding value.
    VLAssociation* associationWithValue(id value) {
      return ks::send<VLAssociation*>(this, ks::sel<"associationWithValue:">(), value);
    }
    // An autoreleased association of the kind the key path selects.
    VLAssociation* associationWithKeyPath(KSString* keyPath) {
      return ks::send<VLAssociation*>(this, ks::sel<"associationWithKeyPath:">(), keyPath);
    }
  };
  KS_CLASS_FACE(VLAssociation)

  BOOL _debugEnabled;
  KSString* _bindingName;      // for the log
  KSString* _declarationName;  // for the log
  KSString* _declarationType;  // for the log

  id valueInComponent(id component) {
    return ks::send<id>(this, ks::sel<"valueInComponent:">(), component);
  }
  void setValue_inComponent(id value, id component) {
    ks::send<void>(this, ks::sel<"setValue:inComponent:">(), value, component);
  }
  BOOL isValueSettable() { return ks::send<BOOL>(this, ks::sel<"isValueSettable">()); }
  BOOL isValueConstant() { return ks::send<BOOL>(this, ks::sel<"isValueConstant">()); }
  // YES for every kind but a binding-name path whose parent binding the
  // component was not given.
  BOOL _isImplementedForComponent(id component) {
    return ks::send<BOOL>(this, ks::sel<"_isImplementedForComponent:">(), component);
  }
  // The key path, or "<none>" for the kinds that have none to show.
  KSString* _keyPath() { return ks::send<KSString*>(this, ks::sel<"_keyPath">()); }

  // ---- The binding log.
  void _setDebugEnabledForBinding_declarationName_declarationType(KSString* binding, KSString* declaration,
                                                                  KSString* type) {
    ks::send<void>(this, ks::sel<"_setDebugEnabledForBinding:declarationName:declarationType:">(), binding,
                   declaration, type);
  }
  KSString* _debugDescription() { return ks::send<KSString*>(this, ks::sel<"_debugDescription">()); }
  void _logPullValue_inComponent(id value, id component) {
    ks::send<void>(this, ks::sel<"_logPullValue:inComponent:">(), value, component);
  }
  void _logPushValue_inComponent(id value, id component) {
    ks::send<void>(this, ks::sel<"_logPushValue:inComponent:">(), value, component);
  }
};

struct VLConstantValueAssociation : VLAssociation {
  KS_CLASS_FACE(VLConstantValueAssociation)

  id _value;  // an ASCII string is kept as an 8-bit string

  VLConstantValueAssociation* initWithValue(id value) {
    return ks::send<VLConstantValueAssociation*>(this, ks::sel<"initWithValue:">(), value);
  }
};

struct VLKeyValueAssociation : VLAssociation {
  KS_CLASS_FACE(VLKeyValueAssociation)

  KSString* keyPath_;  // _keyPath, in the fast dot-path form
  KSString* _prefix;   // its first key, and the rest, when it has a dot (else nil)
  KSString* _suffix;
  KSString* _recordKey;  // the key set's own copy of that single key, once a generic record answered it; set once
  BOOL _suffixIsKey;   // the rest is a single key
  BOOL _settable;      // the key path is not empty
  velora::KeptRoad<velora::KeyRoad> _firstRoad;  // for the first (or only) key
  velora::KeptRoad<velora::KeyRoad> _restRoad;   // for the rest, when it is a single key

  VLKeyValueAssociation* initWithKeyPath(KSString* keyPath) {
    return ks::send<VLKeyValueAssociation*>(this, ks::sel<"initWithKeyPath:">(), keyPath);
  }
};

struct VLReadOnlyKeyValueAssociation : VLAssociation {
  KS_CLASS_FACE(VLReadOnlyKeyValueAssociation)

  KSString* keyPath_;  // _keyPath

  VLReadOnlyKeyValueAssociation* initWithKeyPath(KSString* keyPath) {
    return ks::send<VLReadOnlyKeyValueAssociation*>(this, ks::sel<"initWithKeyPath:">(), keyPath);
  }
};

struct VLBindingNameAssociation : VLAssociation {
  KS_CLASS_FACE(VLBindingNameAssociation)

  KSString* _parentBindingName;  // the first component after "^"
  KSString* keyPath_;            // _keyPath: the rest, in the fast dot-path form, or nil

  VLBindingNameAssociation* initWithKeyPath(KSString* keyPath) {
    return ks::send<VLBindingNameAssociation*>(this, ks::sel<"initWithKeyPath:">(), keyPath);
  }
};

namespace velora {
// Raises KSInternalInconsistencyException "<association>: Cannot set value
// to '<value>' in component '<name>' because value is not settable."
[[noreturn]] void raiseNotSettable(VLAssociation* association, id value, id component);
// Validates value for keyPath in target and sets it there, logging the
// value set as a push when the association logs; a validation failure goes
// to target's validationFailedWithException:value:keyPath: and is not
// raised, any other exception is raised again with target and keyPath.
void takeValidatedValue(VLAssociation* association, id value, id target, KSString* keyPath);
// The same for a key path known to be a single key.
void takeValidatedValueForKey(VLAssociation* association, id value, id target, KSString* key);
// The same for a single key of a target whose class validates nothing and
// takes values as every object does, through the road found for that class
// (its read and write bindings set).
void takeValidatedValueForKey(VLAssociation* association, id value, id target, KSString* key, const KeyRoad& road);
}  // namespace velora
