// OVDetailDataSource, the data source of a master-detail display: its
// objects are the value of the detail key of one master object, and
// inserting or deleting changes both sides of that relationship. The master
// class description is kept by its entity name, so a key-value archive can
// name it.
//
//   OVDetailDataSource* details = ks::as<OVDetailDataSource>(masters->dataSourceQualifiedByKey(key));
//   details->qualifyWithRelationshipKey_ofObject(key, selectedMaster);
//   KSArray* shown = details->fetchObjects();
#pragma once

#include "ovcontrol/OVDataSource.h"

struct OVDetailDataSource : OVDataSource {
  KS_CLASS_FACE(OVDetailDataSource)

  OVDataSource* _masterDataSource;       // retained
  id _masterObject;                      // retained
  KSString* _detailKey;                  // a copy; nil for the master object itself
  KSString* _masterClassDescriptionName;  // a copy of the entity name, or nil

  OVDetailDataSource* initWithMasterClassDescription_detailKey(OVClassDescription* description, KSString* key) {
    return ks::send<OVDetailDataSource*>(this, ks::sel<"initWithMasterClassDescription:detailKey:">(), description,
                                         key);
  }
  OVDetailDataSource* initWithMasterDataSource_detailKey(OVDataSource* master, KSString* key) {
    return ks::send<OVDetailDataSource*>(this, ks::sel<"initWithMasterDataSource:detailKey:">(), master, key);
  }
  OVDataSource* masterDataSource() { return ks::send<OVDataSource*>(this, ks::sel<"masterDataSource">()); }
  id masterObject() { return ks::send<id>(this, ks::sel<"masterObject">()); }
  KSString* detailKey() { return ks::send<KSString*>(this, ks::sel<"detailKey">()); }
  OVClassDescription* masterClassDescription() {
    return ks::send<OVClassDescription*>(this, ks::sel<"masterClassDescription">());
  }
  void setMasterClassDescription(OVClassDescription* description) {
    ks::send<void>(this, ks::sel<"setMasterClassDescription:">(), description);
  }
  void setParentDataSource_relationshipKey(OVDataSource* master, KSString* key) {
    ks::send<void>(this, ks::sel<"setParentDataSource:relationshipKey:">(), master, key);
  }
  BOOL isToMany() { return ks::send<BOOL>(this, ks::sel<"isToMany">()); }
};
