// How a relationship change reaches the rows of a save: relaying writes the
// join's key values from one side into the row that holds the foreign key,
// nullifying writes nulls there, and a many-to-many relationship inserts or
// deletes the row of its join table, which has a database operation but no
// object.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"

namespace {

using M = OVDatabaseContext;

KSArray* sourceKeys(KSDictionary* map) { return ks::as<KSArray>(map->objectForKey(ks::str<"sourceKeys">())); }
KSArray* destinationKeys(KSDictionary* map) {
  return ks::as<KSArray>(map->objectForKey(ks::str<"destinationKeys">()));
}

// values' entries for from, moved to the keys of to (a missing value is the
// null object).
KSMutableDictionary* moved(KSDictionary* values, KSArray* from, KSArray* to) {
  KSMutableDictionary* result = ks::rootFace(values)->valuesForKeys(from)->mutableCopy()->autorelease();
  result->translateFromKeys_toKeys(from, to);
  return result;
}

// ---- One destination.

KSMutableDictionary* relay(M* self, SEL _cmd, OVRelationship* relationship, id source, id destination) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (!destination) return nil;
  if (relationship->isToManyToOne()) {
    self->recordInsertForIntermediateRowFromSourceObject_relationship_destinationObject(source, relationship,
                                                                                       destination);
    return nil;
  }
  KSDictionary* map = relationship->_sourceToDestinationKeyMap_();
  if (relationship->foreignKeyInDestination()) {
    KSMutableDictionary* values =
        moved(self->databaseOperationForObject(source)->newRow(), sourceKeys(map), destinationKeys(map));
    self->recordUpdateForObject_changes(destination, values);
    return values;
  }
  KSMutableDictionary* values =
      moved(self->valuesForKeys_object(destinationKeys(map), destination), destinationKeys(map), sourceKeys(map));
  self->databaseOperationForObject(source)->newRow()->addEntriesFromDictionary(values);
  return values;
}

void nullify(M* self, SEL _cmd, OVRelationship* relationship, id source, id destination) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (!destination) return;
  if (relationship->isToManyToOne()) {
    self->recordDeleteForIntermediateRowFromSourceObject_relationship_destinationObject(source, relationship,
                                                                                       destination);
    return;
  }
  KSDictionary* map = relationship->_sourceToDestinationKeyMap_();
  if (relationship->foreignKeyInDestination()) {
    self->recordUpdateForObject_changes(destination,
                                        KSDictionary::class_()->dictionaryWithNullValuesForKeys(destinationKeys(map)));
    return;
  }
  KSMutableDictionary* row = self->databaseOperationForObject(source)->newRow();
  KSArray* keys = sourceKeys(map);
  id null = OVNull::class_()->null();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) row->setObject_forKey(null, keys->objectAtIndex(i));
}

// ---- Every destination, last first.

void relayEach(M* self, SEL _cmd, OVRelationship* relationship, id source, KSArray* destinations) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  for (uint32_t i = destinations ? destinations->count() : 0; i-- > 0;)
    self->relayAttributesInRelationship_sourceObject_destinationObject(relationship, source,
                                                                       destinations->objectAtIndex(i));
}

void nullifyEach(M* self, SEL _cmd, OVRelationship* relationship, id source, KSArray* destinations) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  for (uint32_t i = destinations ? destinations->count() : 0; i-- > 0;)
    self->nullifyAttributesInRelationship_sourceObject_destinationObject(relationship, source,
                                                                         destinations->objectAtIndex(i));
}

// ---- Join-table rows.

// The source's key on the left side of the join table, the destination's on
// the right, both read from the rows the save will write.
KSMutableDictionary* intermediateRow(M* self, SEL _cmd, id source, OVRelationship* relationship, id destination) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSDictionary* left = relationship->_leftSideKeyMap();
  KSDictionary* right = relationship->_rightSideKeyMap();
  KSMutableDictionary* row =
      moved(self->databaseOperationForObject(source)->newRow(), sourceKeys(left), destinationKeys(left));
  row->addEntriesFromDictionary(
      moved(self->databaseOperationForObject(destination)->newRow(), destinationKeys(right), sourceKeys(right)));
  return row;
}

OVDatabaseOperation* intermediateOperation(M* self, SEL _cmd, id source, OVRelationship* relationship,
                                           id destination) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSMutableDictionary* row =
      self->primaryKeyForIntermediateRowFromSourceObject_relationship_destinationObject(source, relationship,
                                                                                       destination);
  OVEntity* entity = relationship->intermediateEntity();
  OVGlobalID* gid = entity->globalIDForRow(row);
  if (OVDatabaseOperation* known = self->databaseOperationForGlobalID(gid)) return known;
  OVDatabaseOperation* op = OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(gid, nil, entity);
  op->autorelease();
  op->setDBSnapshot(row);
  op->setNewRow(row->mutableCopy()->autorelease());
  self->recordDatabaseOperation(op);
  return op;
}

void recordIntermediateInsert(M* self, SEL _cmd, id source, OVRelationship* relationship, id destination) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  self->databaseOperationForIntermediateRowFromSourceObject_relationship_destinationObject(source, relationship,
                                                                                           destination)
      ->setDatabaseOperator(OVDatabaseInsertOperator);
}

void recordIntermediateDelete(M* self, SEL _cmd, id source, OVRelationship* relationship, id destination) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  self->databaseOperationForIntermediateRowFromSourceObject_relationship_destinationObject(source, relationship,
                                                                                           destination)
      ->setDatabaseOperator(OVDatabaseDeleteOperator);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Relaying,
                     {
                         ks::method<relay>("relayAttributesInRelationship:sourceObject:destinationObject:"),
                         ks::method<nullify>("nullifyAttributesInRelationship:sourceObject:destinationObject:"),
                         ks::method<relayEach>("relayAttributesInRelationship:sourceObject:destinationObjects:"),
                         ks::method<nullifyEach>("nullifyAttributesInRelationship:sourceObject:destinationObjects:"),
                         ks::method<intermediateRow>(
                             "primaryKeyForIntermediateRowFromSourceObject:relationship:destinationObject:"),
                         ks::method<intermediateOperation>(
                             "databaseOperationForIntermediateRowFromSourceObject:relationship:destinationObject:"),
                         ks::method<recordIntermediateInsert>(
                             "recordInsertForIntermediateRowFromSourceObject:relationship:destinationObject:"),
                         ks::method<recordIntermediateDelete>(
                             "recordDeleteForIntermediateRowFromSourceObject:relationship:destinationObject:"),
                     });
