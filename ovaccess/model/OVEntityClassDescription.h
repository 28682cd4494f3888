// OVEntityClassDescription, the class description that an entity gives the
// control layer for its objects. It keeps nothing of its own but the entity
// (not retained: the entity owns it) and its reference count; every answer
// is read from the entity's current state, so edits show through at once.
// (validateValue:forKey: remembers per thread what each name finds, only
// for as long as the entity keeps the list of names an edit drops.)
//
//   OVClassDescription* d = entity->classDescriptionForInstances();
//   id record = d->createInstanceWithEditingContext_globalID_zone(ec, nil, nullptr);
#pragma once

#include "ovcontrol/OVClassDescription.h"

struct OVEntity;

struct OVEntityClassDescription : OVClassDescription {
  KS_CLASS_FACE(OVEntityClassDescription)

  OVEntity* _entity;        // not retained
  uint32_t _extraRefCount;  // references beyond the first (ov::countedRetain)

  OVEntityClassDescription* initWithEntity(OVEntity* entity) {
    return ks::send<OVEntityClassDescription*>(this, ks::sel<"initWithEntity:">(), entity);
  }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
};
