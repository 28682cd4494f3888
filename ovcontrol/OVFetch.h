// OVFetchSpecification, what to fetch: the entity, the qualifier, the sort
// orderings, and the flags and limits the stores act on. The fetch limit,
// the prompt flag and the prefetching key paths live in their own fields and
// never in the stored hints (_hints); hints shows them to callers as the
// three hint keys, and setHints: moves them back into their fields.
//
//   OVFetchSpecification* f = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
//       ks::str<"Person">(), qualifier, nullptr);
//   f->setFetchLimit(100);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct OVKeyValueArchiver;
struct OVKeyValueUnarchiver;
struct OVQualifier;

extern "C" {
// The hint keys naming the entries that live in their own fields.
extern KSString* const OVPrefetchingRelationshipHintKey;
extern KSString* const OVFetchLimitHintKey;
extern KSString* const OVPromptAfterFetchLimitHintKey;
}

// The flags, from the lowest bit; the rest are reserved and kept zero.
struct OVFetchSpecificationFlags {
  uint32_t usesDistinct : 1;
  uint32_t isDeep : 1;
  uint32_t locksObjects : 1;
  uint32_t refreshesRefetchedObjects : 1;
  uint32_t promptsAfterFetchLimit : 1;
  uint32_t requiresAllQualifierBindingVariables : 1;
  uint32_t reserved : 26;
};

struct OVFetchSpecification : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Autoreleased; not distinct, deep, no hints.
    Self* fetchSpecificationWithEntityName_qualifier_sortOrderings(KSString* entityName, OVQualifier* qualifier,
                                                                   KSArray* sortOrderings) {
      return ks::send<Self*>(this, ks::sel<"fetchSpecificationWithEntityName:qualifier:sortOrderings:">(), entityName,
                             qualifier, sortOrderings);
    }
  };
  KS_CLASS_FACE(OVFetchSpecification)

  OVQualifier* _qualifier;
  KSArray* _sortOrderings;
  KSString* _entityName;
  KSDictionary* _hints;
  uint32_t _fetchLimit;  // 0: no limit
  KSArray* _prefetchingRelationshipKeyPaths;
  KSArray* _rawRowKeyPaths;  // nil: objects; empty: raw rows of all attributes
  OVFetchSpecificationFlags _flags;

  OVFetchSpecification* initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(
      KSString* entityName, OVQualifier* qualifier, KSArray* sortOrderings, BOOL usesDistinct, BOOL isDeep,
      KSDictionary* hints) {
    return ks::send<OVFetchSpecification*>(
        this, ks::sel<"initWithEntityName:qualifier:sortOrderings:usesDistinct:isDeep:hints:">(), entityName,
        qualifier, sortOrderings, usesDistinct, isDeep, hints);
  }
  OVFetchSpecification* copy() { return ks::send<OVFetchSpecification*>(this, ks::sel<"copy">()); }
  OVFetchSpecification* copyWithZone(KSZone* zone) {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"copyWithZone:">(), zone);
  }

  KSString* entityName() { return ks::send<KSString*>(this, ks::sel<"entityName">()); }
  KSArray* sortOrderings() { return ks::send<KSArray*>(this, ks::sel<"sortOrderings">()); }
  OVQualifier* qualifier() { return ks::send<OVQualifier*>(this, ks::sel<"qualifier">()); }
  BOOL usesDistinct() { return ks::send<BOOL>(this, ks::sel<"usesDistinct">()); }
  BOOL isDeep() { return ks::send<BOOL>(this, ks::sel<"isDeep">()); }
  BOOL refreshesRefetchedObjects() { return ks::send<BOOL>(this, ks::sel<"refreshesRefetchedObjects">()); }
  BOOL locksObjects() { return ks::send<BOOL>(this, ks::sel<"locksObjects">()); }
  BOOL promptsAfterFetchLimit() { return ks::send<BOOL>(this, ks::sel<"promptsAfterFetchLimit">()); }
  BOOL requiresAllQualifierBindingVariables() {
    return ks::send<BOOL>(this, ks::sel<"requiresAllQualifierBindingVariables">());
  }
  uint32_t fetchLimit() { return ks::send<uint32_t>(this, ks::sel<"fetchLimit">()); }
  KSArray* prefetchingRelationshipKeyPaths() {
    return ks::send<KSArray*>(this, ks::sel<"prefetchingRelationshipKeyPaths">());
  }
  KSArray* rawRowKeyPaths() { return ks::send<KSArray*>(this, ks::sel<"rawRowKeyPaths">()); }
  BOOL fetchesRawRows() { return ks::send<BOOL>(this, ks::sel<"fetchesRawRows">()); }
  // The stored hints plus the three hint keys of the fields that are set.
  KSDictionary* hints() { return ks::send<KSDictionary*>(this, ks::sel<"hints">()); }
  // The stored hints alone.
  KSDictionary* _hints_() { return ks::send<KSDictionary*>(this, ks::sel<"_hints">()); }

  // Each setter but setFetchesRawRows: sends willChange first.
  void setFetchLimit(uint32_t limit) { ks::send<void>(this, ks::sel<"setFetchLimit:">(), limit); }
  void setPromptsAfterFetchLimit(BOOL flag) { ks::send<void>(this, ks::sel<"setPromptsAfterFetchLimit:">(), flag); }
  void setRequiresAllQualifierBindingVariables(BOOL flag) {
    ks::send<void>(this, ks::sel<"setRequiresAllQualifierBindingVariables:">(), flag);
  }
  void setPrefetchingRelationshipKeyPaths(KSArray* keyPaths) {
    ks::send<void>(this, ks::sel<"setPrefetchingRelationshipKeyPaths:">(), keyPaths);
  }
  void setRawRowKeyPaths(KSArray* keyPaths) { ks::send<void>(this, ks::sel<"setRawRowKeyPaths:">(), keyPaths); }
  void setFetchesRawRows(BOOL flag) { ks::send<void>(this, ks::sel<"setFetchesRawRows:">(), flag); }
  void setEntityName(KSString* name) { ks::send<void>(this, ks::sel<"setEntityName:">(), name); }
  void setSortOrderings(KSArray* orderings) { ks::send<void>(this, ks::sel<"setSortOrderings:">(), orderings); }
  void setQualifier(OVQualifier* qualifier) { ks::send<void>(this, ks::sel<"setQualifier:">(), qualifier); }
  void setUsesDistinct(BOOL flag) { ks::send<void>(this, ks::sel<"setUsesDistinct:">(), flag); }
  void setIsDeep(BOOL flag) { ks::send<void>(this, ks::sel<"setIsDeep:">(), flag); }
  void setLocksObjects(BOOL flag) { ks::send<void>(this, ks::sel<"setLocksObjects:">(), flag); }
  void setRefreshesRefetchedObjects(BOOL flag) {
    ks::send<void>(this, ks::sel<"setRefreshesRefetchedObjects:">(), flag);
  }
  void setHints(KSDictionary* hints) { ks::send<void>(this, ks::sel<"setHints:">(), hints); }

  // The receiver, or an autoreleased copy whose qualifier has the bindings
  // substituted.
  OVFetchSpecification* fetchSpecificationWithQualifierBindings(KSDictionary* bindings) {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"fetchSpecificationWithQualifierBindings:">(), bindings);
  }

  // Stored forms (OVFetch+Coding.cpp).
  void encodeWithKeyValueArchiver(OVKeyValueArchiver* archiver) {
    ks::send<void>(this, ks::sel<"encodeWithKeyValueArchiver:">(), archiver);
  }
  OVFetchSpecification* initWithKeyValueUnarchiver(OVKeyValueUnarchiver* unarchiver) {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"initWithKeyValueUnarchiver:">(), unarchiver);
  }
  // The model form: the archived entries, and the name under
  // "_OVFetchSpecificationName".
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  OVFetchSpecification* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) {
    ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist);
  }
};
