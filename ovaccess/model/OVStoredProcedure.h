// OVStoredProcedure, a stored procedure of a model: here still a shell
// holding its name, its model and the property list it was read from, which
// it writes back unchanged but for the name.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMutableDictionary;
struct OVModel;

struct OVStoredProcedure : KSObject {
  KS_CLASS_FACE(OVStoredProcedure)

  KSString* _name;
  OVModel* _model;              // not retained: the model owns its procedures
  KSDictionary* _propertyList;  // as read; nil for a new procedure

  OVStoredProcedure* initWithName(KSString* name) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"initWithName:">(), name);
  }
  OVStoredProcedure* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  OVModel* model() { return ks::send<OVModel*>(this, ks::sel<"model">()); }
  void _setModel(OVModel* model) { ks::send<void>(this, ks::sel<"_setModel:">(), model); }
};
