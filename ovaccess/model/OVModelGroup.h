// OVModelGroup, a set of models whose entities may refer to each other: it
// finds entities, stored procedures and fetches by name across its models,
// lets a delegate take part in lookups and keeps the sub-entity links of
// their entity stubs. Model names are unique in a group and no entity name is
// held by two of its models. The class side keeps the process's default
// group, which is the global group (the models of the loaded bundles, made
// once) unless a class delegate or setDefaultGroup: says otherwise.
//
//   OVModelGroup* group = OVModelGroup::class_()->defaultGroup();
//   OVEntity* customer = group->entityNamed(ks::str<"Customer">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct OVEntity;
struct OVFetchSpecification;
struct OVModel;
struct OVStoredProcedure;

extern "C" {
// Posted with the model as object after it joined, or after it left, a group.
extern KSString* const OVModelAddedNotification;
extern KSString* const OVModelInvalidatedNotification;
}

// Which optional operations the group's delegate answers, recorded when the
// delegate is set (all clear without one). The entity, relationship and
// class description ask the delegate only when its bit is set.
struct OVModelGroupDelegateRespondsTo {
  uint32_t entityNamed : 1;                 // modelGroup:entityNamed: (recorded only)
  uint32_t relationshipForRow : 1;          // entity:relationshipForRow:relationship:
  uint32_t subEntityForEntity : 1;          // subEntityForEntity:primaryKey:isFinal:
  uint32_t finalSubEntityForEntity : 1;     // subEntityForEntity:primaryKey:
  uint32_t failedToLookupClassNamed : 1;    // entity:failedToLookupClassNamed:
  uint32_t classForObjectWithGlobalID : 1;  // entity:classForObjectWithGlobalID:
  uint32_t unused : 26;
};

struct OVModelGroup : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The class delegate is not retained; it may answer defaultModelGroup.
    void setClassDelegate(id delegate) { ks::send<void>(this, ks::sel<"setClassDelegate:">(), delegate); }
    id classDelegate() { return ks::send<id>(this, ks::sel<"classDelegate">()); }
    // The class delegate's defaultModelGroup when it gives one; else the
    // group set with setDefaultGroup:, which is the global group until one
    // is set. Answered retained and autoreleased, so a later
    // setDefaultGroup: on another thread cannot free it under the caller.
    OVModelGroup* defaultGroup() { return ks::send<OVModelGroup*>(this, ks::sel<"defaultGroup">()); }
    void setDefaultGroup(OVModelGroup* group) { ks::send<void>(this, ks::sel<"setDefaultGroup:">(), group); }
    // The models of the bundles loaded at its first use, read once for the
    // life of the process.
    OVModelGroup* globalModelGroup() { return ks::send<OVModelGroup*>(this, ks::sel<"globalModelGroup">()); }
    // A new autoreleased group of every model directory among the resources
    // of the loaded bundles; raises what reading or adding a model raises.
    OVModelGroup* modelGroupForLoadedBundles() {
      return ks::send<OVModelGroup*>(this, ks::sel<"modelGroupForLoadedBundles">());
    }
    // Earlier-release forms of setClassDelegate: and classDelegate: each logs
    // once per process that it is outdated.
    void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
    id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  };
  KS_CLASS_FACE(OVModelGroup)

  KSMutableDictionary* _modelsByName;
  KSMutableDictionary* _subEntitiesCache;  // parent name -> array of child names; made on first use
  id _delegate;                            // not retained
  OVModelGroupDelegateRespondsTo _delegateRespondsTo;

  KSArray* models() { return ks::send<KSArray*>(this, ks::sel<"models">()); }
  KSArray* modelNames() { return ks::send<KSArray*>(this, ks::sel<"modelNames">()); }
  OVModel* modelNamed(KSString* name) { return ks::send<OVModel*>(this, ks::sel<"modelNamed:">(), name); }
  // Raises KSInvalidArgumentException for a second model of one name or an
  // entity name another model of the group already has; the group is then
  // unchanged.
  void addModel(OVModel* model) { ks::send<void>(this, ks::sel<"addModel:">(), model); }
  // The model read from path and added (autoreleased); nil when none was read.
  OVModel* addModelWithFile(KSString* path) { return ks::send<OVModel*>(this, ks::sel<"addModelWithFile:">(), path); }
  // The model named after path's last component when it was read from that
  // very directory (both paths standardized, links resolved); else nil.
  OVModel* modelWithPath(KSString* path) { return ks::send<OVModel*>(this, ks::sel<"modelWithPath:">(), path); }
  // Unbinds the others when one refers to it, removes it and posts
  // OVModelInvalidatedNotification; nil does nothing.
  void removeModel(OVModel* model) { ks::send<void>(this, ks::sel<"removeModel:">(), model); }
  void unbindReferencesToModel(OVModel* model) {
    ks::send<void>(this, ks::sel<"unbindReferencesToModel:">(), model);
  }
  // Every model drops its built entities' bindings to other models.
  void unbindAllModels() { ks::send<void>(this, ks::sel<"unbindAllModels">()); }

  // ---- Lookups: the models in turn, the first answer wins.
  OVEntity* entityNamed(KSString* name) { return ks::send<OVEntity*>(this, ks::sel<"entityNamed:">(), name); }
  OVStoredProcedure* storedProcedureNamed(KSString* name) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"storedProcedureNamed:">(), name);
  }
  OVFetchSpecification* fetchSpecificationNamed_entityNamed(KSString* name, KSString* entityName) {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"fetchSpecificationNamed:entityNamed:">(), name,
                                           entityName);
  }
  // The entity named by the object's entityName.
  OVEntity* entityForObject(id object) { return ks::send<OVEntity*>(this, ks::sel<"entityForObject:">(), object); }
  void loadAllModelObjects() { ks::send<void>(this, ks::sel<"loadAllModelObjects">()); }

  // ---- The delegate (not retained) and the bits of what it answers.
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }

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
