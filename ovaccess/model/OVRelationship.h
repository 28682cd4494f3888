// OVRelationship, how the objects of one entity (the source) refer to those
// of another (the destination): by joins of attributes, or, when flattened,
// by a path of other relationships (its definition array). Exactly one of the
// two is set. The caches (key map, foreign-key mapping, inverse, hidden
// inverse) are filled on first use under the lazy-loading lock; the flags
// word holds the flags and the reference count beyond the first, and changes
// only under _OVGlobalRetainLock as a whole.
//
//   OVRelationship* r = entity->relationshipNamed(ks::str<"toDepartment">());
//   OVQualifier* q = r->qualifierWithSourceRow(row);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSMutableDictionary;
struct OVAttribute;
struct OVEntity;
struct OVExpressionArray;
struct OVJoin;
struct OVQualifier;
struct _OVMKKDSubsetMapping;

// How rows without a partner take part in a join.
enum : int32_t {
  OVInnerJoin = 0,
  OVFullOuterJoin = 1,
  OVLeftOuterJoin = 2,
  OVRightOuterJoin = 3,
};
typedef int32_t OVJoinSemantic;

extern "C" {
// The property-list names of the four delete rules (OVDeleteRuleNullify ...).
extern KSString* const OVDeleteRuleNullifyString;
extern KSString* const OVDeleteRuleCascadeString;
extern KSString* const OVDeleteRuleDenyString;
extern KSString* const OVDeleteRuleNoActionString;
}

// From the lowest bit; 32 bits in all.
struct OVRelationshipFlags {
  uint32_t isToMany : 1;
  uint32_t useBatchFaulting : 1;
  uint32_t deleteRule : 2;
  uint32_t isMandatory : 1;
  uint32_t ownsDestination : 1;
  uint32_t propagatesPrimaryKey : 1;
  uint32_t extraRefCount : 25;
};

struct OVRelationship : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Raise KSInvalidArgumentException for an unknown semantic or name.
    KSString* _nameForJoinSemantic(OVJoinSemantic semantic) {
      return ks::send<KSString*>(this, ks::sel<"_nameForJoinSemantic:">(), semantic);
    }
    OVJoinSemantic _joinSemanticForName(KSString* name) {
      return ks::send<OVJoinSemantic>(this, ks::sel<"_joinSemanticForName:">(), name);
    }
  };
  KS_CLASS_FACE(OVRelationship)

  KSString* _name;
  OVEntity* _entity;                    // not retained: the entity owns its relationships
  OVEntity* _destination;               // not retained; nil for a flattened relationship
  OVQualifier* _qualifier;              // the auxiliary qualifier, retained
  OVExpressionArray* _definitionArray;  // retained; nil unless flattened
  KSArray* _joins;                      // of OVJoin, retained; nil when none
  KSDictionary* _userInfo;              // nil when empty
  KSDictionary* _internalInfo;          // nil when empty
  KSDictionary* _sourceToDestinationKeyMap;  // "sourceKeys", "destinationKeys"
  uint32_t _batchCount;
  OVJoinSemantic _joinSemantic;
  OVRelationshipFlags _flags;
  _OVMKKDSubsetMapping* _sourceRowToForeignKeyMapping;  // retained
  OVRelationship* _inverseRelationship;        // not retained; self when there is none
  OVRelationship* _hiddenInverseRelationship;  // retained

  // ---- Property lists (OVRelationship+PropertyList.cpp)
  OVRelationship* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVRelationship*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  // Sets the definition or the joins, once every entity of the model exists.
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  // Logs an unknown name and answers nullify for it.
  uint32_t _deleteRuleFromString(KSString* name) {
    return ks::send<uint32_t>(this, ks::sel<"_deleteRuleFromString:">(), name);
  }
  KSString* _stringFromDeleteRule(uint32_t rule) {
    return ks::send<KSString*>(this, ks::sel<"_stringFromDeleteRule:">(), rule);
  }

  // ---- Fields and what follows from them (OVRelationship.cpp)
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  OVEntity* destinationEntity() { return ks::send<OVEntity*>(this, ks::sel<"destinationEntity">()); }
  BOOL isFlattened() { return ks::send<BOOL>(this, ks::sel<"isFlattened">()); }
  BOOL isMultiHop() { return ks::send<BOOL>(this, ks::sel<"isMultiHop">()); }
  OVExpressionArray* componentRelationships() {
    return ks::send<OVExpressionArray*>(this, ks::sel<"componentRelationships">());
  }
  OVExpressionArray* _definitionArray_() { return ks::send<OVExpressionArray*>(this, ks::sel<"_definitionArray">()); }
  // The dotted path of a flattened relationship; nil for a simple one.
  KSString* definition() { return ks::send<KSString*>(this, ks::sel<"definition">()); }
  // The component names joined with "."; the name for a simple relationship.
  KSString* relationshipPath() { return ks::send<KSString*>(this, ks::sel<"relationshipPath">()); }
  OVRelationship* firstRelationship() { return ks::send<OVRelationship*>(this, ks::sel<"firstRelationship">()); }
  OVRelationship* lastRelationship() { return ks::send<OVRelationship*>(this, ks::sel<"lastRelationship">()); }
  BOOL isToMany() { return ks::send<BOOL>(this, ks::sel<"isToMany">()); }
  BOOL isCompound() { return ks::send<BOOL>(this, ks::sel<"isCompound">()); }
  KSArray* joins() { return ks::send<KSArray*>(this, ks::sel<"joins">()); }
  // New arrays in join order; nil without joins.
  KSArray* sourceAttributes() { return ks::send<KSArray*>(this, ks::sel<"sourceAttributes">()); }
  KSArray* destinationAttributes() { return ks::send<KSArray*>(this, ks::sel<"destinationAttributes">()); }
  // Of the first component for a flattened relationship.
  KSArray* _sourceAttributeNames() { return ks::send<KSArray*>(this, ks::sel<"_sourceAttributeNames">()); }
  OVJoin* joinForAttribute(OVAttribute* attribute) {
    return ks::send<OVJoin*>(this, ks::sel<"joinForAttribute:">(), attribute);
  }
  OVJoinSemantic joinSemantic() { return ks::send<OVJoinSemantic>(this, ks::sel<"joinSemantic">()); }
  uint32_t deleteRule() { return ks::send<uint32_t>(this, ks::sel<"deleteRule">()); }
  BOOL isMandatory() { return ks::send<BOOL>(this, ks::sel<"isMandatory">()); }
  BOOL ownsDestination() { return ks::send<BOOL>(this, ks::sel<"ownsDestination">()); }
  BOOL propagatesPrimaryKey() { return ks::send<BOOL>(this, ks::sel<"propagatesPrimaryKey">()); }
  // 0 unless batch faulting is on.
  uint32_t numberOfToManyFaultsToBatchFetch() {
    return ks::send<uint32_t>(this, ks::sel<"numberOfToManyFaultsToBatchFetch">());
  }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  KSDictionary* _internalInfo_() { return ks::send<KSDictionary*>(this, ks::sel<"_internalInfo">()); }
  OVQualifier* auxiliaryQualifier() { return ks::send<OVQualifier*>(this, ks::sel<"auxiliaryQualifier">()); }
  // The name: the relationship's part of an expression.
  id valueForSQLExpression(id expression) {
    return ks::send<id>(this, ks::sel<"valueForSQLExpression:">(), expression);
  }
  BOOL referencesProperty(id property) { return ks::send<BOOL>(this, ks::sel<"referencesProperty:">(), property); }

  // ---- Kinds of relationship and inverses (OVRelationship+Inverse.cpp)
  BOOL isParentRelationship() { return ks::send<BOOL>(this, ks::sel<"isParentRelationship">()); }
  BOOL foreignKeyInDestination() { return ks::send<BOOL>(this, ks::sel<"foreignKeyInDestination">()); }
  BOOL isToManyToOne() { return ks::send<BOOL>(this, ks::sel<"isToManyToOne">()); }
  OVEntity* intermediateEntity() { return ks::send<OVEntity*>(this, ks::sel<"intermediateEntity">()); }
  KSArray* _intermediateAttributes() { return ks::send<KSArray*>(this, ks::sel<"_intermediateAttributes">()); }
  BOOL isPropagatesPrimaryKeyPossible() {
    return ks::send<BOOL>(this, ks::sel<"isPropagatesPrimaryKeyPossible">());
  }
  BOOL isReciprocalToRelationship(OVRelationship* other) {
    return ks::send<BOOL>(this, ks::sel<"isReciprocalToRelationship:">(), other);
  }
  // Among the destination's relationships; nil when none is reciprocal.
  OVRelationship* inverseRelationship() { return ks::send<OVRelationship*>(this, ks::sel<"inverseRelationship">()); }
  // Made once and kept among the destination's hidden relationships.
  OVRelationship* hiddenInverseRelationship() {
    return ks::send<OVRelationship*>(this, ks::sel<"hiddenInverseRelationship">());
  }
  OVRelationship* anyInverseRelationship() {
    return ks::send<OVRelationship*>(this, ks::sel<"anyInverseRelationship">());
  }

  // ---- Destination qualifiers and key maps (OVRelationship+KeyMaps.cpp)
  OVQualifier* qualifierWithSourceRow(KSDictionary* row) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierWithSourceRow:">(), row);
  }
  OVQualifier* qualifierOmittingAuxiliaryQualifierWithSourceRow(KSDictionary* row) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierOmittingAuxiliaryQualifierWithSourceRow:">(), row);
  }
  // Nil when the snapshot holds none of the join values.
  OVQualifier* qualifierForDBSnapshot(KSDictionary* snapshot) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierForDBSnapshot:">(), snapshot);
  }
  KSMutableDictionary* primaryKeyForTargetRowFromSourceDBSnapshot(KSDictionary* snapshot) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"primaryKeyForTargetRowFromSourceDBSnapshot:">(), snapshot);
  }
  KSDictionary* _sourceToDestinationKeyMap_() {
    return ks::send<KSDictionary*>(this, ks::sel<"_sourceToDestinationKeyMap">());
  }
  void _setSourceToDestinationKeyMap(KSDictionary* map) {
    ks::send<void>(this, ks::sel<"_setSourceToDestinationKeyMap:">(), map);
  }
  _OVMKKDSubsetMapping* _sourceRowToForeignKeyMapping_() {
    return ks::send<_OVMKKDSubsetMapping*>(this, ks::sel<"_sourceRowToForeignKeyMapping">());
  }
  KSDictionary* _foreignKeyForSourceRow(KSDictionary* row) {
    return ks::send<KSDictionary*>(this, ks::sel<"_foreignKeyForSourceRow:">(), row);
  }
  KSDictionary* _leftSideKeyMap() { return ks::send<KSDictionary*>(this, ks::sel<"_leftSideKeyMap">()); }
  KSDictionary* _rightSideKeyMap() { return ks::send<KSDictionary*>(this, ks::sel<"_rightSideKeyMap">()); }
  OVRelationship* _substitutionRelationshipForRow(KSDictionary* row) {
    return ks::send<OVRelationship*>(this, ks::sel<"_substitutionRelationshipForRow:">(), row);
  }

  // ---- Editing and validation (OVRelationship+Editing.cpp); each sends
  // willChange first unless nothing changes.
  // Raises the exception validateName: answers.
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  KSException* validateName(KSString* name) {
    return ks::send<KSException*>(this, ks::sel<"validateName:">(), name);
  }
  // Refuses (leaving no definition) a path that leads back to this relationship.
  void setDefinition(KSString* definition) { ks::send<void>(this, ks::sel<"setDefinition:">(), definition); }
  void setEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"setEntity:">(), entity); }
  void setToMany(BOOL flag) { ks::send<void>(this, ks::sel<"setToMany:">(), flag); }
  void setJoinSemantic(OVJoinSemantic semantic) { ks::send<void>(this, ks::sel<"setJoinSemantic:">(), semantic); }
  // Raises KSInvalidArgumentException for a join that does not fit.
  void addJoin(OVJoin* join) { ks::send<void>(this, ks::sel<"addJoin:">(), join); }
  void removeJoin(OVJoin* join) { ks::send<void>(this, ks::sel<"removeJoin:">(), join); }
  void setUserInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"setUserInfo:">(), info); }
  void _setInternalInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"_setInternalInfo:">(), info); }
  void setNumberOfToManyFaultsToBatchFetch(uint32_t count) {
    ks::send<void>(this, ks::sel<"setNumberOfToManyFaultsToBatchFetch:">(), count);
  }
  void setDeleteRule(uint32_t rule) { ks::send<void>(this, ks::sel<"setDeleteRule:">(), rule); }
  void setIsMandatory(BOOL flag) { ks::send<void>(this, ks::sel<"setIsMandatory:">(), flag); }
  void setOwnsDestination(BOOL flag) { ks::send<void>(this, ks::sel<"setOwnsDestination:">(), flag); }
  void setPropagatesPrimaryKey(BOOL flag) { ks::send<void>(this, ks::sel<"setPropagatesPrimaryKey:">(), flag); }
  void setAuxiliaryQualifier(OVQualifier* qualifier) {
    ks::send<void>(this, ks::sel<"setAuxiliaryQualifier:">(), qualifier);
  }
  void beautifyName() { ks::send<void>(this, ks::sel<"beautifyName">()); }
  // Drops the foreign-key mapping, the inverse, the hidden inverse and the key map.
  void _flushCache() { ks::send<void>(this, ks::sel<"_flushCache">()); }
  void _joinsChanged() { ks::send<void>(this, ks::sel<"_joinsChanged">()); }
  // The validation exception for the value of a mandatory relationship, or
  // nil; the value is never replaced.
  KSException* validateValue(id* value) { return ks::send<KSException*>(this, ks::sel<"validateValue:">(), value); }
};
