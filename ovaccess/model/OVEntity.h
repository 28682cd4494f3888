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

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSMutableArray;
struct KSMutableDictionary;
struct OVAttribute;
struct OVClassDescription;
struct OVFetchSpecification;
struct OVModel;
struct OVQualifier;
struct OVRelationship;
struct OVStoredProcedure;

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

  // ---- Names (OVEntity+Names.cpp)
  // The validation exception for a name the entity cannot take, or nil.
  KSException* validateName(KSString* name) { return ks::send<KSException*>(this, ks::sel<"validateName:">(), name); }
  KSString* _newPropertyNameWithRoot(KSString* root) {
    return ks::send<KSString*>(this, ks::sel<"_newPropertyNameWithRoot:">(), root);
  }
};
