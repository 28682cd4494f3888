// OVDatabaseDataSource, the data source of one entity's objects, fetched
// into an editing context through a fetch specification. An auxiliary
// qualifier narrows the fetch further, bindings fill the variables of both
// qualifiers, and a data source made for a relationship of one object
// (qualifyWithRelationshipKey:ofObject:) fetches that object's destination
// rows. Setting up takes two steps: the partial initialisation keeps what
// it is given, and finishing it (in the initialiser, or when an archive is
// awakened) looks the entity up, takes a named fetch specification and
// makes sure a database context serves the entity's model.
//
//   OVDatabaseDataSource* people = OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(
//       ec, ks::str<"Employee">());
//   people->setAuxiliaryQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(ks::str<"name like 'J*'">()));
//   KSArray* shown = people->fetchObjects();
#pragma once

#include "ovcontrol/OVDataSource.h"

struct KSDictionary;
struct OVDatabaseContext;
struct OVEntity;
struct OVFetchSpecification;
struct OVQualifier;

struct OVDatabaseDataSource : OVDataSource {
  KS_CLASS_FACE(OVDatabaseDataSource)

  // Bits of _flags; the other 31 are reserved.
  enum : uint32_t { kFetchEnabled = 1u << 0 };

  OVEditingContext* _editingContext;         // retained
  KSString* _fetchSpecificationName;         // a copy, or nil
  OVFetchSpecification* _fetchSpecification;  // retained; its entity name names the entity
  OVQualifier* _auxiliaryQualifier;          // retained, or nil
  KSDictionary* _bindings;                   // retained, or nil
  uint32_t _flags;

  // Both raise KSInvalidArgumentException when no model of the editing
  // context's (or the default) model group has the entity; the half-made
  // data source is freed first.
  OVDatabaseDataSource* initWithEditingContext_entityName_fetchSpecificationName(OVEditingContext* ec,
                                                                                KSString* entityName,
                                                                                KSString* fetchName) {
    return ks::send<OVDatabaseDataSource*>(this, ks::sel<"initWithEditingContext:entityName:fetchSpecificationName:">(),
                                           ec, entityName, fetchName);
  }
  OVDatabaseDataSource* initWithEditingContext_entityName(OVEditingContext* ec, KSString* entityName) {
    return ks::send<OVDatabaseDataSource*>(this, ks::sel<"initWithEditingContext:entityName:">(), ec, entityName);
  }
  // The first step alone: nothing is looked up.
  OVDatabaseDataSource* _initWithEditingContext_entityName_fetchSpecificationName(OVEditingContext* ec,
                                                                                 KSString* entityName,
                                                                                 KSString* fetchName) {
    return ks::send<OVDatabaseDataSource*>(
        this, ks::sel<"_initWithEditingContext:entityName:fetchSpecificationName:">(), ec, entityName, fetchName);
  }
  void _finishInitialization() { ks::send<void>(this, ks::sel<"_finishInitialization">()); }

  void setEditingContext(OVEditingContext* ec) { ks::send<void>(this, ks::sel<"setEditingContext:">(), ec); }
  // The entity named by the fetch specification, in the model group of the
  // editing context's root store when it has one, else the default group.
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  // Registered for the entity's model when none serves it yet.
  OVDatabaseContext* databaseContext() { return ks::send<OVDatabaseContext*>(this, ks::sel<"databaseContext">()); }

  OVFetchSpecification* fetchSpecification() {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"fetchSpecification">());
  }
  // Forgets the fetch specification name.
  void setFetchSpecification(OVFetchSpecification* fetch) {
    ks::send<void>(this, ks::sel<"setFetchSpecification:">(), fetch);
  }
  // The entity's named fetch specification; a name it lacks raises
  // KSObjectNotAvailableException and changes nothing.
  void setFetchSpecificationByName(KSString* name) {
    ks::send<void>(this, ks::sel<"setFetchSpecificationByName:">(), name);
  }
  KSString* fetchSpecificationName() { return ks::send<KSString*>(this, ks::sel<"fetchSpecificationName">()); }
  void setAuxiliaryQualifier(OVQualifier* qualifier) {
    ks::send<void>(this, ks::sel<"setAuxiliaryQualifier:">(), qualifier);
  }
  OVQualifier* auxiliaryQualifier() { return ks::send<OVQualifier*>(this, ks::sel<"auxiliaryQualifier">()); }
  // The variable names of both qualifiers, each once.
  KSArray* qualifierBindingKeys() { return ks::send<KSArray*>(this, ks::sel<"qualifierBindingKeys">()); }
  void setQualifierBindings(KSDictionary* bindings) {
    ks::send<void>(this, ks::sel<"setQualifierBindings:">(), bindings);
  }
  KSDictionary* qualifierBindings() { return ks::send<KSDictionary*>(this, ks::sel<"qualifierBindings">()); }
  void setFetchEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setFetchEnabled:">(), flag); }
  BOOL isFetchEnabled() { return ks::send<BOOL>(this, ks::sel<"isFetchEnabled">()); }
  // What fetchObjects fetches: nil without a fetch specification; the
  // fetch specification itself when nothing changes it; else an autoreleased copy
  // with the substituted qualifier and-ed with the auxiliary one.
  OVFetchSpecification* fetchSpecificationForFetch() {
    return ks::send<OVFetchSpecification*>(this, ks::sel<"fetchSpecificationForFetch">());
  }
  void setParentDataSource_relationshipKey(OVDataSource* parent, KSString* key) {
    ks::send<void>(this, ks::sel<"setParentDataSource:relationshipKey:">(), parent, key);
  }
};
