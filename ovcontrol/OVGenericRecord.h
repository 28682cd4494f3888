// OVGenericRecord, a persistent object without a class of its own: its
// properties live in a dictionary by key, described by the class
// description it was made with (never nil). It accepts any key: a key it
// never held reads nil, writing nil removes the entry, and the null object
// stored under a key reads as nil.
//
//   OVGenericRecord* r = OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(
//       nil, description, nil);
//   r->takeValue_forKey(name, ks::str<"name">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableDictionary;
struct OVClassDescription;
struct OVEntity;

struct OVGenericRecord : KSObject {
  KS_CLASS_FACE(OVGenericRecord)

  OVClassDescription* _classDescription;  // retained, never nil once initialised
  KSMutableDictionary* _dictionary;       // owned: the values by key
  uint32_t _refCount;                     // references beyond the first

  // The editing context and the global ID are not kept; a nil description raises.
  OVGenericRecord* initWithEditingContext_classDescription_globalID(id editingContext,
                                                                    OVClassDescription* description, id globalID) {
    return ks::send<OVGenericRecord*>(this, ks::sel<"initWithEditingContext:classDescription:globalID:">(),
                                      editingContext, description, globalID);
  }
  OVClassDescription* classDescription() {
    return ks::send<OVClassDescription*>(this, ks::sel<"classDescription">());
  }

  // From the category OVModelGroup (ovaccess): the entity of the record's
  // class description.
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
};
