// OVAttribute, one property of an entity: here still a shell holding its
// name, its entity and the property list it was read from, which it writes
// back unchanged but for the name. It answers as a plain column attribute:
// not derived, not flattened, referring to no other property.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMutableDictionary;
struct OVEntity;

struct OVAttribute : KSObject {
  KS_CLASS_FACE(OVAttribute)

  KSString* _name;
  OVEntity* _entity;            // not retained: the entity owns its attributes
  KSDictionary* _propertyList;  // as read; nil for a new attribute
  BOOL _allowsNull;

  OVAttribute* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVAttribute*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  void setEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"setEntity:">(), entity); }
  BOOL isDerived() { return ks::send<BOOL>(this, ks::sel<"isDerived">()); }
  BOOL isFlattened() { return ks::send<BOOL>(this, ks::sel<"isFlattened">()); }
  BOOL allowsNull() { return ks::send<BOOL>(this, ks::sel<"allowsNull">()); }
  void setAllowsNull(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsNull:">(), flag); }
  BOOL referencesProperty(id property) { return ks::send<BOOL>(this, ks::sel<"referencesProperty:">(), property); }
  void _flushCache() { ks::send<void>(this, ks::sel<"_flushCache">()); }
};
