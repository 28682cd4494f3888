// OVEntity, one kind of persistent object: its table, its class, its
// attributes and relationships, its key lists, fetch specifications and
// stored procedures. Attributes and relationships stay raw property lists,
// and the three key lists stay names, until first use; each is built once,
// under _OVGlobalModelLock with a second look inside it, and its lazy flag
// is set exactly while the raw form is held.
//
//   OVEntity* e = model->entityNamed(ks::str<"Customer">());
//   OVAttribute* a = e->attributeNamed(ks::str<"name">());
#pragma once

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSMutableArray;
struct KSMutableDictionary;
struct OVAttribute;
struct OVClassDescription;
struct OVExpressionArray;
struct OVFetchSpecification;
struct OVGlobalID;
struct OVKeyGlobalID;
struct _OVMKKDInitializer;
struct _OVMKKDSubsetMapping;
struct OVModel;
struct OVQualifier;
struct OVRelationship;
struct OVStoredProcedure;
typedef uint16_t unichar;
namespace ov {
struct PropertyNameIndex;
}

extern "C" {
// The operations an entity may have a stored procedure for; the keys of
// "storedProcedureNames".
extern KSString* const OVFetchAllProcedureOperation;
extern KSString* const OVFetchWithPrimaryKeyProcedureOperation;
extern KSString* const OVInsertProcedureOperation;
extern KSString* const OVDeleteProcedureOperation;
extern KSString* const OVNextPrimaryKeyProcedureOperation;
}

// From the lowest bit; the reference count beyond the first shares the word
// and changes only under _OVGlobalRetainLock.
struct OVEntityFlags {
  uint32_t attributesIsLazy : 1;
  uint32_t relationshipsIsLazy : 1;
  uint32_t classPropertiesIsLazy : 1;
  uint32_t primaryKeyAttributesIsLazy : 1;
  uint32_t attributesUsedForLockingIsLazy : 1;
  uint32_t isReadOnly : 1;
  uint32_t isAbstractEntity : 1;
  uint32_t updating : 1;
  uint32_t cachesObjects : 1;
  uint32_t extraRefCount : 23;
};

struct OVEntity : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The class of that name; for a dotted name that names none, the class
    // named with every "." as "/".
    Class _javaPackageTolerantClassWithClassName(KSString* name) {
      return ks::send<Class>(this, ks::sel<"_javaPackageTolerantClassWithClassName:">(), name);
    }
    BOOL _isIdentifierStartingChar(uint16_t c) {
      return ks::send<BOOL>(this, ks::sel<"_isIdentifierStartingChar:">(), c);
    }
    BOOL _isIdentifierChar(uint16_t c) { return ks::send<BOOL>(this, ks::sel<"_isIdentifierChar:">(), c); }
    // From the row machinery (OVEntity+Rows.cpp): raises
    // KSInternalInconsistencyException when, from the last entity, primary
    // keys propagate back to an entity of the list.
    void _assertNoPropagateKeyCycleWithEntities_relationships(KSMutableArray* entities, KSMutableArray* relationships) {
      ks::send<void>(this, ks::sel<"_assertNoPropagateKeyCycleWithEntities:relationships:">(), entities,
                     relationships);
    }
  };
  KS_CLASS_FACE(OVEntity)

  KSString* _name;
  KSDictionary* _userInfo;      // nil when empty
  KSDictionary* _internalInfo;  // nil when empty
  OVModel* _model;              // not retained
  KSString* _externalName;      // nil when empty
  KSString* _externalQuery;     // nil when empty
  OVQualifier* _restrictingQualifier;
  KSMutableArray* _attributes;     // sorted by name, or raw property lists while lazy
  KSMutableArray* _relationships;  // sorted by name, or raw property lists while lazy
  KSMutableDictionary* _fetchSpecificationDictionary;  // nil until loaded
  KSArray* _fetchSpecificationNames;                   // sorted; nil when stale
  KSMutableDictionary* _storedProcedures;              // operation -> procedure; nil when never set
  KSString* _className;                                // nil: the generic record class
  KSMutableArray* _classProperties;                    // or names while lazy
  KSMutableArray* _primaryKeyAttributes;               // or names while lazy
  KSMutableArray* _attributesUsedForLocking;           // or names while lazy
  KSMutableArray* _subEntities;                        // nil when none
  OVEntity* _parent;                                   // not retained
  KSArray* _classPropertyNames;
  KSArray* _primaryKeyAttributeNames;
  KSArray* _classPropertyAttributeNames;
  KSArray* _classPropertyToOneRelationshipNames;
  KSArray* _classPropertyToManyRelationshipNames;
  // Row caches and dictionary initializers, made by the row machinery.
  KSArray* _attributesToFetch;
  KSArray* _dbSnapshotKeys;
  KSArray* _attributesToSave;
  KSArray* _propertiesToFault;
  id _propertyDictionaryInitializer;
  id _primaryKeyDictionaryInitializer;
  id _snapshotDictionaryInitializer;
  id _adaptorDictionaryInitializer;
  id _snapshotToAdaptorRowSubsetMapping;
  KSMutableDictionary* _flattenedAttNameToSnapshotKeyMapping;
  OVClassDescription* _classDescription;
  KSMutableArray* _hiddenRelationships;  // made on first use
  uint32_t _batchCount;                  // 0: not set
  Class _classForInstances;
  OVEntityFlags _flags;
  // By-name tables over the built attributes and relationships, made by the
  // first lookup (OVEntity+Properties.cpp).
  ov::PropertyNameIndex* _attributeNameIndex;
  ov::PropertyNameIndex* _relationshipNameIndex;

  // ---- Reading the description (OVEntity.cpp, OVEntity+PropertyList.cpp)
  OVEntity* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVEntity*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  OVModel* model() { return ks::send<OVModel*>(this, ks::sel<"model">()); }
  void _setModel(OVModel* model) { ks::send<void>(this, ks::sel<"_setModel:">(), model); }
  KSString* externalName() { return ks::send<KSString*>(this, ks::sel<"externalName">()); }
  KSString* externalQuery() { return ks::send<KSString*>(this, ks::sel<"externalQuery">()); }
  OVQualifier* restrictingQualifier() { return ks::send<OVQualifier*>(this, ks::sel<"restrictingQualifier">()); }
  BOOL isReadOnly() { return ks::send<BOOL>(this, ks::sel<"isReadOnly">()); }
  BOOL cachesObjects() { return ks::send<BOOL>(this, ks::sel<"cachesObjects">()); }
  BOOL isAbstractEntity() { return ks::send<BOOL>(this, ks::sel<"isAbstractEntity">()); }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  KSDictionary* _internalInfo_() { return ks::send<KSDictionary*>(this, ks::sel<"_internalInfo">()); }
  KSArray* subEntities() { return ks::send<KSArray*>(this, ks::sel<"subEntities">()); }
  OVEntity* parentEntity() { return ks::send<OVEntity*>(this, ks::sel<"parentEntity">()); }
  uint32_t maxNumberOfInstancesToBatchFetch() {
    return ks::send<uint32_t>(this, ks::sel<"maxNumberOfInstancesToBatchFetch">());
  }
  // "OVGenericRecord" when no class name is set.
  KSString* className() { return ks::send<KSString*>(this, ks::sel<"className">()); }

  // ---- Attributes, relationships and key lists (OVEntity+Properties.cpp);
  // each answers nil when empty.
  KSArray* attributes() { return ks::send<KSArray*>(this, ks::sel<"attributes">()); }
  KSArray* relationships() { return ks::send<KSArray*>(this, ks::sel<"relationships">()); }
  OVAttribute* attributeNamed(KSString* name) {
    return ks::send<OVAttribute*>(this, ks::sel<"attributeNamed:">(), name);
  }
  OVRelationship* relationshipNamed(KSString* name) {
    return ks::send<OVRelationship*>(this, ks::sel<"relationshipNamed:">(), name);
  }
  OVAttribute* anyAttributeNamed(KSString* name) {
    return ks::send<OVAttribute*>(this, ks::sel<"anyAttributeNamed:">(), name);
  }
  OVRelationship* anyRelationshipNamed(KSString* name) {
    return ks::send<OVRelationship*>(this, ks::sel<"anyRelationshipNamed:">(), name);
  }
  KSArray* classProperties() { return ks::send<KSArray*>(this, ks::sel<"classProperties">()); }
  KSArray* primaryKeyAttributes() { return ks::send<KSArray*>(this, ks::sel<"primaryKeyAttributes">()); }
  KSArray* attributesUsedForLocking() { return ks::send<KSArray*>(this, ks::sel<"attributesUsedForLocking">()); }
  KSArray* classPropertyNames() { return ks::send<KSArray*>(this, ks::sel<"classPropertyNames">()); }
  KSArray* primaryKeyAttributeNames() { return ks::send<KSArray*>(this, ks::sel<"primaryKeyAttributeNames">()); }
  // Schema generation (OVEntity+SchemaGeneration.cpp): some attribute has
  // a non-empty column name; exactly one key attribute, of a KSNumber class.
  BOOL hasRealAttributes() { return ks::send<BOOL>(this, ks::sel<"hasRealAttributes">()); }
  BOOL hasSimplePrimaryKey() { return ks::send<BOOL>(this, ks::sel<"hasSimplePrimaryKey">()); }
  BOOL isValidClassProperty(id property) {
    return ks::send<BOOL>(this, ks::sel<"isValidClassProperty:">(), property);
  }
  BOOL isValidPrimaryKeyAttribute(id property) {
    return ks::send<BOOL>(this, ks::sel<"isValidPrimaryKeyAttribute:">(), property);
  }
  BOOL isValidAttributeUsedForLocking(id property) {
    return ks::send<BOOL>(this, ks::sel<"isValidAttributeUsedForLocking:">(), property);
  }
  KSString* primaryKeyRootName() { return ks::send<KSString*>(this, ks::sel<"primaryKeyRootName">()); }
  BOOL referencesProperty(id property) { return ks::send<BOOL>(this, ks::sel<"referencesProperty:">(), property); }
  KSArray* externalModelsReferenced() { return ks::send<KSArray*>(this, ks::sel<"externalModelsReferenced">()); }
  // Builds the attributes, relationships and fetch specifications.
  void _loadEntity() { ks::send<void>(this, ks::sel<"_loadEntity">()); }

  // ---- Inheritance
  OVEntity* rootParent() { return ks::send<OVEntity*>(this, ks::sel<"rootParent">()); }
  BOOL isSubEntityOf(OVEntity* entity) { return ks::send<BOOL>(this, ks::sel<"isSubEntityOf:">(), entity); }
  OVRelationship* parentRelationship() {
    return ks::send<OVRelationship*>(this, ks::sel<"parentRelationship">());
  }
  void _setParent(OVEntity* parent) { ks::send<void>(this, ks::sel<"_setParent:">(), parent); }
  KSMutableArray* _hiddenRelationships_() {
    return ks::send<KSMutableArray*>(this, ks::sel<"_hiddenRelationships">());
  }

  // ---- Class description (OVEntity+ClassDescription.cpp)
  // Made on first use and kept while the entity lives.
  OVClassDescription* classDescriptionForInstances() {
    return ks::send<OVClassDescription*>(this, ks::sel<"classDescriptionForInstances">());
  }
  // The validation exception of the first class-property relationship with
  // the deny rule that holds an object, or nil.
  KSException* validateObjectForDelete(id object) {
    return ks::send<KSException*>(this, ks::sel<"validateObjectForDelete:">(), object);
  }

  // ---- Fetch specifications and stored procedures
  // (OVEntity+Fetches.cpp)
  KSArray* fetchSpecificationNames() { return ks::send<KSArray*>(this, ks::sel<"fetchSpecificationNames">()); }
  OVFetchSpecification* fetchSpecificationNamed(KSString* name) {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"fetchSpecificationNamed:">(), name);
  }
  KSMutableDictionary* _fetchSpecificationDictionary_() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_fetchSpecificationDictionary">());
  }
  KSArray* _allFetchSpecifications() { return ks::send<KSArray*>(this, ks::sel<"_allFetchSpecifications">()); }
  KSString* _nameForFetchSpecification(OVFetchSpecification* spec) {
    return ks::send<KSString*>(this, ks::sel<"_nameForFetchSpecification:">(), spec);
  }
  void addFetchSpecification_withName(OVFetchSpecification* spec, KSString* name) {
    ks::send<void>(this, ks::sel<"addFetchSpecification:withName:">(), spec, name);
  }
  void removeFetchSpecificationNamed(KSString* name) {
    ks::send<void>(this, ks::sel<"removeFetchSpecificationNamed:">(), name);
  }
  OVStoredProcedure* storedProcedureForOperation(KSString* operation) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"storedProcedureForOperation:">(), operation);
  }
  void setStoredProcedure_forOperation(OVStoredProcedure* procedure, KSString* operation) {
    ks::send<void>(this, ks::sel<"setStoredProcedure:forOperation:">(), procedure, operation);
  }

  // ---- Editing (OVEntity+Editing.cpp); each sends willChange first.
  // Raises the exception validateName: answers.
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  void setExternalName(KSString* name) { ks::send<void>(this, ks::sel<"setExternalName:">(), name); }
  void setExternalQuery(KSString* query) { ks::send<void>(this, ks::sel<"setExternalQuery:">(), query); }
  void setRestrictingQualifier(OVQualifier* q) { ks::send<void>(this, ks::sel<"setRestrictingQualifier:">(), q); }
  void setReadOnly(BOOL flag) { ks::send<void>(this, ks::sel<"setReadOnly:">(), flag); }
  void setCachesObjects(BOOL flag) { ks::send<void>(this, ks::sel<"setCachesObjects:">(), flag); }
  void setIsAbstractEntity(BOOL flag) { ks::send<void>(this, ks::sel<"setIsAbstractEntity:">(), flag); }
  // No change notice.
  void setMaxNumberOfInstancesToBatchFetch(uint32_t n) {
    ks::send<void>(this, ks::sel<"setMaxNumberOfInstancesToBatchFetch:">(), n);
  }
  void setClassName(KSString* name) { ks::send<void>(this, ks::sel<"setClassName:">(), name); }
  void setUserInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"setUserInfo:">(), info); }
  void _setInternalInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"_setInternalInfo:">(), info); }
  // Each answers NO and changes nothing when one element is not valid.
  BOOL setClassProperties(KSArray* properties) {
    return ks::send<BOOL>(this, ks::sel<"setClassProperties:">(), properties);
  }
  BOOL setPrimaryKeyAttributes(KSArray* attributes) {
    return ks::send<BOOL>(this, ks::sel<"setPrimaryKeyAttributes:">(), attributes);
  }
  BOOL setAttributesUsedForLocking(KSArray* attributes) {
    return ks::send<BOOL>(this, ks::sel<"setAttributesUsedForLocking:">(), attributes);
  }
  // Raise KSInvalidArgumentException for nil, another entity's property or a
  // name already used by an attribute or relationship.
  void addAttribute(OVAttribute* attribute) { ks::send<void>(this, ks::sel<"addAttribute:">(), attribute); }
  void removeAttribute(OVAttribute* attribute) { ks::send<void>(this, ks::sel<"removeAttribute:">(), attribute); }
  void addRelationship(OVRelationship* r) { ks::send<void>(this, ks::sel<"addRelationship:">(), r); }
  void removeRelationship(OVRelationship* r) { ks::send<void>(this, ks::sel<"removeRelationship:">(), r); }
  void addSubEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"addSubEntity:">(), entity); }
  void removeSubEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"removeSubEntity:">(), entity); }
  // Drops every cache the row machinery computes from the description.
  void _setIsEdited() { ks::send<void>(this, ks::sel<"_setIsEdited">()); }

  // ---- Rows, primary keys and global IDs (OVEntity+GlobalIDs.cpp,
  // +ObjectClass.cpp, +AttributesToFetch.cpp, +SnapshotKeys.cpp,
  // +RelationshipPaths.cpp, +Rows.cpp). Caches are built once under the
  // lazy-loading lock and shared; arrays "last first" run from the last
  // element of their source list to the first.
  // Nil when the row lacks a primary-key value; more than 16 primary-key
  // attributes raise KSInternalInconsistencyException.
  OVKeyGlobalID* globalIDForRow(KSDictionary* row) {
    return ks::send<OVKeyGlobalID*>(this, ks::sel<"globalIDForRow:">(), row);
  }
  OVKeyGlobalID* globalIDForRow_isFinal(KSDictionary* row, BOOL isFinal) {
    return ks::send<OVKeyGlobalID*>(this, ks::sel<"globalIDForRow:isFinal:">(), row, isFinal);
  }
  KSMutableDictionary* primaryKeyForRow(KSDictionary* row) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"primaryKeyForRow:">(), row);
  }
  KSDictionary* primaryKeyForGlobalID(OVGlobalID* gid) {
    return ks::send<KSDictionary*>(this, ks::sel<"primaryKeyForGlobalID:">(), gid);
  }
  OVQualifier* qualifierForPrimaryKey(KSDictionary* key) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierForPrimaryKey:">(), key);
  }
  OVQualifier* qualifierForDBSnapshot(KSDictionary* snapshot) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierForDBSnapshot:">(), snapshot);
  }
  BOOL isQualifierForPrimaryKey(OVQualifier* qualifier) {
    return ks::send<BOOL>(this, ks::sel<"isQualifierForPrimaryKey:">(), qualifier);
  }
  BOOL isPrimaryKeyValidInObject(id object) {
    return ks::send<BOOL>(this, ks::sel<"isPrimaryKeyValidInObject:">(), object);
  }
  Class classForObjectWithGlobalID(OVGlobalID* gid) {
    return ks::send<Class>(this, ks::sel<"classForObjectWithGlobalID:">(), gid);
  }
  Class _biggestClass() { return ks::send<Class>(this, ks::sel<"_biggestClass">()); }
  // Room for the biggest class of the hierarchy, the class this entity's.
  id allocBiggestObjectWithZone(KSZone* zone) { return ks::send<id>(this, ks::sel<"allocBiggestObjectWithZone:">(), zone); }
  id initObject_editingContext_globalID(id object, id editingContext, OVGlobalID* gid) {
    return ks::send<id>(this, ks::sel<"initObject:editingContext:globalID:">(), object, editingContext, gid);
  }
  // Sorted by name; hidden "NeededByOVF<n>" attributes included.
  KSArray* attributesToFetch() { return ks::send<KSArray*>(this, ks::sel<"attributesToFetch">()); }
  KSArray* _attributesToFetch_() { return ks::send<KSArray*>(this, ks::sel<"_attributesToFetch">()); }
  KSArray* _attributesToSave_() { return ks::send<KSArray*>(this, ks::sel<"_attributesToSave">()); }
  KSArray* flattenedAttributes() { return ks::send<KSArray*>(this, ks::sel<"flattenedAttributes">()); }
  KSDictionary* _flattenedAttNameToSnapshotKeyMapping_() {
    return ks::send<KSDictionary*>(this, ks::sel<"_flattenedAttNameToSnapshotKeyMapping">());
  }
  KSString* snapshotKeyForAttributeName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"snapshotKeyForAttributeName:">(), name);
  }
  KSArray* dbSnapshotKeys() { return ks::send<KSArray*>(this, ks::sel<"dbSnapshotKeys">()); }
  KSArray* writableDBSnapshotKeys() { return ks::send<KSArray*>(this, ks::sel<"writableDBSnapshotKeys">()); }
  KSArray* rootAttributesUsedForLocking() { return ks::send<KSArray*>(this, ks::sel<"rootAttributesUsedForLocking">()); }
  KSArray* _classPropertyAttributes() { return ks::send<KSArray*>(this, ks::sel<"_classPropertyAttributes">()); }
  KSArray* classPropertyAttributeNames() { return ks::send<KSArray*>(this, ks::sel<"classPropertyAttributeNames">()); }
  KSArray* classPropertyToOneRelationshipNames() {
    return ks::send<KSArray*>(this, ks::sel<"classPropertyToOneRelationshipNames">());
  }
  KSArray* classPropertyToManyRelationshipNames() {
    return ks::send<KSArray*>(this, ks::sel<"classPropertyToManyRelationshipNames">());
  }
  KSMutableArray* _propertyNames() { return ks::send<KSMutableArray*>(this, ks::sel<"_propertyNames">()); }
  BOOL _hasReadOnlyAttributes() { return ks::send<BOOL>(this, ks::sel<"_hasReadOnlyAttributes">()); }
  uint32_t _numberOfRelationships() { return ks::send<uint32_t>(this, ks::sel<"_numberOfRelationships">()); }
  // New empty known-key dictionaries, autoreleased.
  KSMutableDictionary* _dictionaryForProperties() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_dictionaryForProperties">());
  }
  KSMutableDictionary* _dictionaryForPrimaryKey() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_dictionaryForPrimaryKey">());
  }
  _OVMKKDInitializer* _propertyDictionaryInitializer_() {
    return ks::send<_OVMKKDInitializer*>(this, ks::sel<"_propertyDictionaryInitializer">());
  }
  _OVMKKDInitializer* _primaryKeyDictionaryInitializer_() {
    return ks::send<_OVMKKDInitializer*>(this, ks::sel<"_primaryKeyDictionaryInitializer">());
  }
  _OVMKKDInitializer* _snapshotDictionaryInitializer_() {
    return ks::send<_OVMKKDInitializer*>(this, ks::sel<"_snapshotDictionaryInitializer">());
  }
  _OVMKKDInitializer* _adaptorDictionaryInitializer_() {
    return ks::send<_OVMKKDInitializer*>(this, ks::sel<"_adaptorDictionaryInitializer">());
  }
  _OVMKKDSubsetMapping* _snapshotToAdaptorRowSubsetMapping_() {
    return ks::send<_OVMKKDSubsetMapping*>(this, ks::sel<"_snapshotToAdaptorRowSubsetMapping">());
  }
  KSArray* _relationshipsToFaultForRow(KSDictionary* row) {
    return ks::send<KSArray*>(this, ks::sel<"_relationshipsToFaultForRow:">(), row);
  }
  // Relationship paths: names joined by ".".
  OVRelationship* relationshipForPath(KSString* path) {
    return ks::send<OVRelationship*>(this, ks::sel<"relationshipForPath:">(), path);
  }
  OVAttribute* attributeForPath(KSString* path) {
    return ks::send<OVAttribute*>(this, ks::sel<"attributeForPath:">(), path);
  }
  BOOL _relationshipPathIsToMany(KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"_relationshipPathIsToMany:">(), path);
  }
  BOOL _relationshipPathHasIdenticalKeys(KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"_relationshipPathHasIdenticalKeys:">(), path);
  }
  KSString* _inverseRelationshipPathForPath(KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"_inverseRelationshipPathForPath:">(), path);
  }
  OVAttribute* _mapAttribute_toDestinationAttributeInLastComponentOfRelationshipPath(OVAttribute* a, KSString* path) {
    return ks::send<OVAttribute*>(
        this, ks::sel<"_mapAttribute:toDestinationAttributeInLastComponentOfRelationshipPath:">(), a, path);
  }
  // "sourceKeys" and "destinationKeys", element i of one paired with element i of the other.
  KSDictionary* _keyMapForRelationshipPath(KSString* path) {
    return ks::send<KSDictionary*>(this, ks::sel<"_keyMapForRelationshipPath:">(), path);
  }
  KSDictionary* _keyMapForIdenticalKeyRelationshipPath(KSString* path) {
    return ks::send<KSDictionary*>(this, ks::sel<"_keyMapForIdenticalKeyRelationshipPath:">(), path);
  }
  void _addAttributesToFetchForRelationshipPath_atts(KSString* path, KSMutableDictionary* atts) {
    ks::send<void>(this, ks::sel<"_addAttributesToFetchForRelationshipPath:atts:">(), path, atts);
  }
  OVAttribute* _flattenAttribute_relationshipPath_currentAttributes(OVAttribute* a, KSString* path,
                                                                    KSMutableDictionary* current) {
    return ks::send<OVAttribute*>(this, ks::sel<"_flattenAttribute:relationshipPath:currentAttributes:">(), a, path,
                                  current);
  }

  // ---- Names (OVEntity+Names.cpp)
  // The validation exception for a name the entity cannot take, or nil.
  KSException* validateName(KSString* name) { return ks::send<KSException*>(this, ks::sel<"validateName:">(), name); }
  KSString* _newPropertyNameWithRoot(KSString* root) {
    return ks::send<KSString*>(this, ks::sel<"_newPropertyNameWithRoot:">(), root);
  }

  // ---- Expression descriptions (OVEntity+Descriptions.cpp): definition and
  // qualifier texts read into expression arrays, property names resolved
  // from this entity.
  // An attribute, relationship, string, other value or expression array, or
  // nil for an empty text. With isFormat, "%@", "%d", "%f", "%s" and "%A"
  // each take the next argument; one of another kind, or none left, adds
  // nothing. Raises KSParseErrorException for "%A" of an unknown name and
  // KSInternalInconsistencyException for an unterminated quote.
  id _parseDescription_isFormat_arguments(KSString* description, BOOL isFormat, KSArgList arguments) {
    return ks::send<id>(this, ks::sel<"_parseDescription:isFormat:arguments:">(), description, isFormat, arguments);
  }
  template <class... A>
  id _parseDescription_isFormat_arguments(KSString* description, BOOL isFormat, A... arguments) {
    return _parseDescription_isFormat_arguments(description, isFormat, ks::FormatArgs<A...>(arguments...).list());
  }
  // The attribute, relationship or property path a dotted name reaches, or nil.
  id _parsePropertyName(KSString* name) { return ks::send<id>(this, ks::sel<"_parsePropertyName:">(), name); }
  // The relationships a dotted path passes, or nil when a part names none.
  OVExpressionArray* _parseRelationshipPath(KSString* path) {
    return ks::send<OVExpressionArray*>(this, ks::sel<"_parseRelationshipPath:">(), path);
  }
  // A new string (owned by the caller) of the *length characters of buffer,
  // setting *length to 0; nil when length is null or *length is 0.
  KSString* _newStringWithBuffer_length(unichar* buffer, uint32_t* length) {
    return ks::send<KSString*>(this, ks::sel<"_newStringWithBuffer:length:">(), buffer, length);
  }
  // The external name as SQL.
  KSString* valueForSQLExpression(id sqlExpression) {
    return ks::send<KSString*>(this, ks::sel<"valueForSQLExpression:">(), sqlExpression);
  }

  // ---- Beautifying (OVEntity+OVBeautify.cpp): the name with initial
  // capitals, then every attribute and relationship renamed in turn.
  void beautifyName() { ks::send<void>(this, ks::sel<"beautifyName">()); }
};
