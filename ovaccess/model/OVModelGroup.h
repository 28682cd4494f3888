// OVModelGroup, a set of models whose entities may refer to each other: it
// finds entities and stored procedures by name across its models and keeps
// the sub-entity links of their entity stubs. Model names are unique in a
// group and no entity name is held by two of its models.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct OVEntity;
struct OVModel;
struct OVStoredProcedure;

extern "C" {
// Posted with the model as object after it joined, or after it left, a group.
extern KSString* const OVModelAddedNotification;
extern KSString* const OVModelInvalidatedNotification;
}

struct OVModelGroup : KSObject {
  KS_CLASS_FACE(OVModelGroup)

  KSMutableDictionary* _modelsByName;
  KSMutableDictionary* _subEntitiesCache;  // parent name -> array of child names; made on first use
  id _delegate;                            // not retained
  uint32_t _delegateRespondsTo;

  KSArray* models() { return ks::send<KSArray*>(this, ks::sel<"models">()); }
  KSArray* modelNames() { return ks::send<KSArray*>(this, ks::sel<"modelNames">()); }
  OVModel* modelNamed(KSString* name) { return ks::send<OVModel*>(this, ks::sel<"modelNamed:">(), name); }
  // Raises KSInvalidArgumentException for a second model of one name or an
  // entity name another model of the group already has.
  void addModel(OVModel* model) { ks::send<void>(this, ks::sel<"addModel:">(), model); }
  void removeModel(OVModel* model) { ks::send<void>(this, ks::sel<"removeModel:">(), model); }
  void unbindReferencesToModel(OVModel* model) {
    ks::send<void>(this, ks::sel<"unbindReferencesToModel:">(), model);
  }
  OVEntity* entityNamed(KSString* name) { return ks::send<OVEntity*>(this, ks::sel<"entityNamed:">(), name); }
  OVStoredProcedure* storedProcedureNamed(KSString* name) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"storedProcedureNamed:">(), name);
  }
  void loadAllModelObjects() { ks::send<void>(this, ks::sel<"loadAllModelObjects">()); }

  // The sub-entity links the models hand over.
  void _registerChild_forParent(KSString* child, KSString* parent) {
    ks::send<void>(this, ks::sel<"_registerChild:forParent:">(), child, parent);
  }
  void _addSubEntitiesCache(KSDictionary* cache) {
    ks::send<void>(this, ks::sel<"_addSubEntitiesCache:">(), cache);
  }
  KSArray* _childrenForEntityNamed(KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"_childrenForEntityNamed:">(), name);
  }
};
