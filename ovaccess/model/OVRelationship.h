// OVRelationship, a reference from one entity to another: here still a shell
// holding its name, its entity and the property list it was read from, which
// it writes back unchanged but for the name. It answers as a to-one
// relationship without joins, so it has no destination and refers to nothing.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct OVEntity;

struct OVRelationship : KSObject {
  KS_CLASS_FACE(OVRelationship)

  KSString* _name;
  OVEntity* _entity;            // not retained: the entity owns its relationships
  KSDictionary* _propertyList;  // as read; nil for a new relationship

  OVRelationship* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVRelationship*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  void setEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"setEntity:">(), entity); }
  OVEntity* destinationEntity() { return ks::send<OVEntity*>(this, ks::sel<"destinationEntity">()); }
  KSArray* joins() { return ks::send<KSArray*>(this, ks::sel<"joins">()); }
  BOOL isToMany() { return ks::send<BOOL>(this, ks::sel<"isToMany">()); }
  BOOL isFlattened() { return ks::send<BOOL>(this, ks::sel<"isFlattened">()); }
  BOOL isParentRelationship() { return ks::send<BOOL>(this, ks::sel<"isParentRelationship">()); }
  BOOL referencesProperty(id property) { return ks::send<BOOL>(this, ks::sel<"referencesProperty:">(), property); }
};
