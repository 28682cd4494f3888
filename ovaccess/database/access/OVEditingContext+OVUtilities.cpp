// One-line answers of the editing context that need models and database
// contexts: objects and raw rows of an entity, exactly one object, raw SQL
// and stored procedures, keys, local instances and the entity of a class
// or object. Each composes operations of the fetch road; what is decided
// here is the lookup, the uniqueness rule and the message. Raw SQL and
// qualifier formats are run as given: callers never build them from
// request data (values go in as qualifier arguments or bound values).
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVQualifier.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVMoreThanOneException, "OVMoreThanOneException");

namespace {

using ks::sel;
using E = OVEditingContext;

KSString* nameOf(SEL cmd) { return KSStringFromSelector(cmd); }

// ---- Models and entities.

OVModelGroup* modelGroup(E* self, SEL cmd) {
  id root = ks::toId(self->rootObjectStore());
  if (!root || !ks::rootFace(root)->isKindOfClass(OVObjectStoreCoordinator::class_()))
    ks::raise(KSInvalidArgumentException,
              "%@: an OVEditingContext's root object store must be an OVObjectStoreCoordinator for this method to "
              "function.",
              nameOf(cmd));
  return ks::as<OVObjectStoreCoordinator>(root)->modelGroup();
}

OVEntity* entityNamed(E* self, SEL cmd, KSString* name) {
  OVEntity* entity = self->modelGroup()->entityNamed(name);
  if (!entity) ks::raise(KSObjectNotAvailableException, "%@: could not find entity named:%@", nameOf(cmd), name);
  return entity;
}

// A Java class name (pkg.Name) matches the run-time name of its class
// (pkg/Name).
bool namesClass(KSString* entityClassName, KSString* name) {
  if (!entityClassName) return false;
  if (entityClassName->isEqualToString(name)) return true;
  KSString* dot = ks::str<".">();
  if (!entityClassName->rangeOfString(dot).length) return false;
  return entityClassName->_stringByReplacingOccurencesOf_with(dot, ks::str<"/">())->isEqualToString(name);
}

OVEntity* entityForClass(E* self, SEL cmd, Class cls) {
  KSString* name = KSStringFromClass(cls);
  KSArray* models = self->modelGroup()->models();
  OVEntity* found = nullptr;
  for (uint32_t m = 0, mn = models ? models->count() : 0; m < mn; m++) {
    KSArray* entities = ks::as<OVModel>(models->objectAtIndex(m))->entities();
    for (uint32_t e = 0, en = entities ? entities->count() : 0; e < en; e++) {
      auto* entity = ks::as<OVEntity>(entities->objectAtIndex(e));
      if (!namesClass(entity->className(), name)) continue;
      if (found)
        ks::raise(OVMoreThanOneException, "%@ found more than one entity for class named %@", nameOf(cmd), name);
      found = entity;
    }
  }
  if (!found) ks::raise(KSObjectNotAvailableException, "%@ could not find entity for class named %@", nameOf(cmd), name);
  return found;
}

OVEntity* entityForObject(E*, SEL cmd, id object) {
  id description = ks::rootFace(object)->classDescription();
  if (!description || !ks::rootFace(description)->isKindOfClass(OVEntityClassDescription::class_()))
    ks::raise(KSInvalidArgumentException,
              "%@%@: the object's class description must be an OVEntityClassDescription for this method to function.",
              nameOf(cmd), object);
  return ks::as<OVEntityClassDescription>(description)->entity();
}

// ---- Fetching objects.

KSArray* fetch(E* self, KSString* entityName, OVQualifier* qualifier, bool rawRows) {
  OVFetchSpecification* spec =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entityName, qualifier,
                                                                                                nil);
  if (rawRows) spec->setFetchesRawRows(YES);
  return self->objectsWithFetchSpecification(spec);
}

KSDictionary* oneEntry(id value, KSString* key) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(value, key);
}

KSArray* objectsForEntityNamed(E* self, SEL, KSString* name) { return fetch(self, name, nullptr, false); }

KSArray* objectsOfClass(E* self, SEL, Class cls) { return self->objectsForEntityNamed(self->entityForClass(cls)->name()); }

KSArray* objectsWithFormat(E* self, SEL, KSString* name, KSString* format, KSArgList args) {
  return fetch(self, name, OVQualifier::class_()->qualifierWithQualifierFormat_varargList(format, args), false);
}

KSArray* objectsMatchingValues(E* self, SEL, KSDictionary* values, KSString* name) {
  return fetch(self, name, OVQualifier::class_()->qualifierToMatchAllValues(values), false);
}

KSArray* objectsMatchingValue(E* self, SEL, id value, KSString* key, KSString* name) {
  return self->objectsMatchingValues_entityNamed(oneEntry(value, key), name);
}

KSArray* objectsWithNamedFetch(E* self, SEL cmd, KSString* fetchName, KSString* name, KSDictionary* bindings) {
  OVFetchSpecification* spec = self->modelGroup()->fetchSpecificationNamed_entityNamed(fetchName, name);
  if (!spec)
    ks::raise(KSObjectNotAvailableException, "%@: no fetch named '%@' in entity named '%@'",
              nameOf(cmd), fetchName, name);
  return self->objectsWithFetchSpecification(spec->fetchSpecificationWithQualifierBindings(bindings));
}

// ---- Exactly one object. The messages name the operation, then what the
// caller asked with.

id single(KSArray* objects, KSString* none, KSString* many) {
  uint32_t count = objects->count();
  if (count == 0) ks::raiseReason(KSObjectNotAvailableException, none);
  if (count > 1) ks::raiseReason(OVMoreThanOneException, many);
  return objects->objectAtIndex(0);
}

id objectWithNamedFetch(E* self, SEL cmd, KSString* fetchName, KSString* name, KSDictionary* bindings) {
  KSArray* objects = self->objectsWithFetchSpecificationNamed_entityNamed_bindings(fetchName, name, bindings);
  return single(objects,
                ks::format("%@: No item selected for fetch %@ in entity %@ with bindings %@",
                           nameOf(cmd), fetchName, name, bindings),
                ks::format("%@: Selected more than one item for fetch %@ in entity %@ with bindings %@",
                           nameOf(cmd), fetchName, name, bindings));
}

id objectWithFormat(E* self, SEL cmd, KSString* name, KSString* format, KSArgList args) {
  KSArray* objects = objectsWithFormat(self, cmd, name, format, args);
  return single(objects, ks::format("%@: No item selected for entity %@ qualified by %@", nameOf(cmd), name, format),
                ks::format("%@: Selected more than one item for entity %@ qualified by %@", nameOf(cmd), name, format));
}

id objectMatchingValue(E* self, SEL cmd, id value, KSString* key, KSString* name) {
  KSArray* objects = self->objectsMatchingValue_forKey_entityNamed(value, key, name);
  return single(objects, ks::format("%@: No %@ found with key %@ matching %@", nameOf(cmd), name, key, value),
                ks::format("%@: Selected more than one %@ with key %@ matching %@", nameOf(cmd), name, key, value));
}

id objectMatchingValues(E* self, SEL cmd, KSDictionary* values, KSString* name) {
  KSArray* objects = self->objectsMatchingValues_entityNamed(values, name);
  return single(objects, ks::format("%@: No %@ found matching %@", nameOf(cmd), name, values),
                ks::format("%@: Selected more than one %@ matching %@", nameOf(cmd), name, values));
}

// ---- Objects by primary key.

id objectWithPrimaryKey(E* self, SEL, KSDictionary* key, KSString* name) {
  OVGlobalID* gid = self->entityNamed(name)->globalIDForRow(key);
  return self->faultForGlobalID_editingContext(gid, self);
}

id objectWithPrimaryKeyValue(E* self, SEL, id value, KSString* name) {
  KSArray* keys = self->entityNamed(name)->primaryKeyAttributeNames();
  if (!keys || keys->count() != 1)
    ks::raise(KSInvalidArgumentException,
              "objectWithPrimaryKeyValue:%@ entityNamed:%@ may only be called for entities with one primary key "
              "attribute. For entities with compound primary keys, use objectWithPrimaryKey:entityNamed and provide "
              "a dictionary for the primary key.",
              value, name);
  return self->objectWithPrimaryKey_entityNamed(oneEntry(value, ks::as<KSString>(keys->objectAtIndex(0))), name);
}

// ---- Raw rows.

KSArray* rawRowsWithFormat(E* self, SEL, KSString* name, KSString* format, KSArgList args) {
  return fetch(self, name, OVQualifier::class_()->qualifierWithQualifierFormat_varargList(format, args), true);
}

KSArray* rawRowsMatchingValues(E* self, SEL, KSDictionary* values, KSString* name) {
  return fetch(self, name, OVQualifier::class_()->qualifierToMatchAllValues(values), true);
}

KSArray* rawRowsMatchingValue(E* self, SEL, id value, KSString* key, KSString* name) {
  return self->rawRowsMatchingValues_entityNamed(oneEntry(value, key), name);
}

// The adaptor channel of the context's available channel, opened.
OVAdaptorChannel* openAdaptorChannel(OVDatabaseContext* context, SEL cmd) {
  OVDatabaseChannel* channel = context->availableChannel();
  if (!channel)
    ks::raise(KSInternalInconsistencyException, "%@: no database channel is available", nameOf(cmd));
  OVAdaptorChannel* adaptorChannel = channel->adaptorChannel();
  if (!adaptorChannel->isOpen()) adaptorChannel->openChannel();
  return adaptorChannel;
}

KSMutableArray* rowsOf(OVAdaptorChannel* channel, E* self) {
  channel->setAttributesToFetch(channel->describeResults());
  KSMutableArray* rows = KSMutableArray::class_()->array();
  while (KSDictionary* row = channel->fetchRowWithZone(self->zone())) rows->addObject(row);
  return rows;
}

KSArray* rawRowsWithSQL(E* self, SEL cmd, KSString* sql, KSString* modelName) {
  OVAdaptorChannel* channel = openAdaptorChannel(self->databaseContextForModelNamed(modelName), cmd);
  channel->evaluateExpression(OVSQLExpression::class_()->expressionForString(sql));
  return rowsOf(channel, self);
}

OVAdaptorChannel* executeProcedure(E* self, SEL cmd, KSString* name, KSDictionary* arguments) {
  OVStoredProcedure* procedure = self->modelGroup()->storedProcedureNamed(name);
  if (!procedure)
    ks::raise(KSObjectNotAvailableException, "%@: could not find stored procedure named:%@", nameOf(cmd), name);
  OVDatabaseContext* context =
      OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(procedure->model(), self);
  OVAdaptorChannel* channel = openAdaptorChannel(context, cmd);
  channel->executeStoredProcedure_withValues(procedure, arguments);
  return channel;
}

KSArray* rawRowsWithProcedure(E* self, SEL cmd, KSString* name, KSDictionary* arguments) {
  return rowsOf(executeProcedure(self, cmd, name, arguments), self);
}

KSDictionary* executeStoredProcedure(E* self, SEL cmd, KSString* name, KSDictionary* arguments) {
  return executeProcedure(self, cmd, name, arguments)->returnValuesForLastStoredProcedureInvocation();
}

id objectFromRawRow(E* self, SEL, KSDictionary* row, KSString* name) { return self->faultForRawRow_entityNamed(row, name); }

// ---- Database contexts and connections.

OVModel* modelNamed(E* self, SEL cmd, KSString* name) {
  OVModel* model = self->modelGroup()->modelNamed(name);
  if (!model)
    ks::raise(KSObjectNotAvailableException, "%@: cannot find model named %@ associated with this OVEditingContext",
              nameOf(cmd), name);
  return model;
}

OVDatabaseContext* databaseContextForModelNamed(E* self, SEL cmd, KSString* name) {
  return OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(modelNamed(self, cmd, name),
                                                                                       self);
}

void connectWithModelNamed(E* self, SEL cmd, KSString* name, KSDictionary* overrides) {
  OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(
      modelNamed(self, cmd, name), overrides, self);
}

// ---- Keys.

KSDictionary* primaryKeyForObject(E* self, SEL, id object) {
  OVGlobalID* gid = self->globalIDForObject(object);
  if (!gid || gid->isTemporary()) return nullptr;
  return self->entityForObject(object)->primaryKeyForGlobalID(gid);
}

KSMutableDictionary* destinationKey(E* self, SEL cmd, id object, KSString* name) {
  OVEntity* entity = self->entityForObject(object);
  OVRelationship* relationship = entity->relationshipNamed(name);
  if (!relationship)
    ks::raise(KSObjectNotAvailableException, "%@: entity %@ does not have relationship named %@", nameOf(cmd),
              entity->name(), name);
  OVDatabaseContext* context = self->databaseContextForModelNamed(entity->model()->name());
  KSDictionary* row = context->database()->snapshotForGlobalID(self->globalIDForObject(object));
  KSMutableDictionary* key = KSMutableDictionary::class_()->dictionary();
  KSArray* joins = relationship->joins();
  for (uint32_t i = 0, n = row && joins ? joins->count() : 0; i < n; i++) {
    auto* join = ks::as<OVJoin>(joins->objectAtIndex(i));
    if (id value = row->objectForKey(join->sourceAttribute()->name()))
      key->setObject_forKey(value, join->destinationAttribute()->name());
  }
  return key;
}

// ---- Local instances.

id localInstance(E* self, SEL, id object) {
  OVEditingContext* theirs = ks::as<OVEditingContext>(ks::rootFace(object)->editingContext());
  return self->faultForGlobalID_editingContext(theirs->globalIDForObject(object), self);
}

KSArray* localInstances(E* self, SEL, KSArray* objects) {
  KSMutableArray* local = KSMutableArray::class_()->arrayWithCapacity(objects->count());
  for (uint32_t i = 0, n = objects->count(); i < n; i++) local->addObject(self->localInstanceOfObject(objects->objectAtIndex(i)));
  return local;
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVUtilities,
                     {
                         ks::method<modelGroup>("modelGroup"),
                         ks::method<entityNamed>("entityNamed:"),
                         ks::method<entityForClass>("entityForClass:"),
                         ks::method<entityForObject>("entityForObject:"),
                         ks::method<objectsForEntityNamed>("objectsForEntityNamed:"),
                         ks::method<objectsOfClass>("objectsOfClass:"),
                         ks::method<objectsWithFormat>("objectsForEntityNamed:qualifierFormat:"),
                         ks::method<objectsMatchingValues>("objectsMatchingValues:entityNamed:"),
                         ks::method<objectsMatchingValue>("objectsMatchingValue:forKey:entityNamed:"),
                         ks::method<objectsWithNamedFetch>("objectsWithFetchSpecificationNamed:entityNamed:bindings:"),
                         ks::method<objectWithNamedFetch>("objectWithFetchSpecificationNamed:entityNamed:bindings:"),
                         ks::method<objectWithFormat>("objectForEntityNamed:qualifierFormat:"),
                         ks::method<objectMatchingValue>("objectMatchingValue:forKey:entityNamed:"),
                         ks::method<objectMatchingValues>("objectMatchingValues:entityNamed:"),
                         ks::method<objectWithPrimaryKey>("objectWithPrimaryKey:entityNamed:"),
                         ks::method<objectWithPrimaryKeyValue>("objectWithPrimaryKeyValue:entityNamed:"),
                         ks::method<rawRowsWithFormat>("rawRowsForEntityNamed:qualifierFormat:"),
                         ks::method<rawRowsMatchingValues>("rawRowsMatchingValues:entityNamed:"),
                         ks::method<rawRowsMatchingValue>("rawRowsMatchingValue:forKey:entityNamed:"),
                         ks::method<rawRowsWithSQL>("rawRowsWithSQL:modelNamed:"),
                         ks::method<rawRowsWithProcedure>("rawRowsWithStoredProcedureNamed:arguments:"),
                         ks::method<executeStoredProcedure>("executeStoredProcedureNamed:arguments:"),
                         ks::method<objectFromRawRow>("objectFromRawRow:entityNamed:"),
                         ks::method<databaseContextForModelNamed>("databaseContextForModelNamed:"),
                         ks::method<connectWithModelNamed>("connectWithModelNamed:connectionDictionaryOverrides:"),
                         ks::method<primaryKeyForObject>("primaryKeyForObject:"),
                         ks::method<destinationKey>("destinationKeyForSourceObject:relationshipNamed:"),
                         ks::method<localInstance>("localInstanceOfObject:"),
                         ks::method<localInstances>("localInstancesOfObjects:"),
                     });
