// OVCustomObject: the runtime class of the Java base class of persistent
// objects. An application's Java persistent class derives from the Java
// OVCustomObject, and the bridge makes a runtime subclass of this class for
// it, whose key-value coding this library's binders serve. It keeps no
// state of its own (the reserved word stays null); its validation is the
// category OVValidation, its archiving the editing context's.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCoder;

struct OVCustomObject : KSObject {
  KS_CLASS_FACE(OVCustomObject)

  void* _reserved;

  // Sends init; the three arguments are ignored.
  OVCustomObject* initWithEditingContext_classDescription_globalID(id context, id description, id globalID) {
    return ks::send<OVCustomObject*>(this, ks::sel<"initWithEditingContext:classDescription:globalID:">(), context,
                                     description, globalID);
  }
  // Raises the validation exception (or the copy naming this object and
  // the key); answers the value, which only the class description replaces.
  id raisingValidateValue_forKey(id value, KSString* key) {
    return ks::send<id>(this, ks::sel<"raisingValidateValue:forKey:">(), value, key);
  }
  void raisingValidateForSave() { ks::send<void>(this, ks::sel<"raisingValidateForSave">()); }
};
