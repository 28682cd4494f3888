// What a save keeps while it runs so that its rows need not ask the same
// again: the operation last found for an object, the entity last found by
// name, the make-up of an entity's new rows, and the facts of each entity
// (attribute groups, attributes by key, snapshot keys). Each case changes
// what the kept answer stands for in the middle of a save and checks that
// the save follows the change.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "runtime/obrt.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVModel.h"
#include "model_stack.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVGlobalID.h"
#include "fetch_fixtures.h"
#include "save_fixtures.h"

namespace save_facts_test {

// Answers databaseContext:newPrimaryKeyForObject:entity: with {id = 50;},
// after putting a new operation in place of the object's own.
struct FactsReplacingDelegate : KSObject {
  KS_CLASS_FACE(FactsReplacingDelegate)
  OVDatabaseOperation* _replacement;  // retained: the operation put in place
};

// A database context that counts the operation look-ups it is sent, the
// look-ups by object and those by global ID they make.
struct FactsCountingContext : OVDatabaseContext {
  KS_CLASS_FACE(FactsCountingContext)
};

// A database context that keeps the objects it is sent
// relayPrimaryKey:object:entity: for, with the key of each.
struct FactsRelayingContext : OVDatabaseContext {
  KS_CLASS_FACE(FactsRelayingContext)
};

// A generic record whose stored value for "name" is always "stored",
// whatever its dictionary holds.
struct FactsStoredValueRecord : OVGenericRecord {
  KS_CLASS_FACE(FactsStoredValueRecord)
};

// A generic record whose entity name is namedAs, whatever its class
// description says.
struct FactsNamedRecord : OVGenericRecord {
  KS_CLASS_FACE(FactsNamedRecord)
};

// A generic record whose class description is answeredEntity's, whatever
// description it holds.
struct FactsDescribedRecord : OVGenericRecord {
  KS_CLASS_FACE(FactsDescribedRecord)
};

// An entity's class description, and an entity, that answer their entity
// name, and name, as "Detail".
struct FactsNamingDescription : OVEntityClassDescription {
  KS_CLASS_FACE(FactsNamingDescription)
};
struct FactsDetailNamedEntity : OVEntity {
  KS_CLASS_FACE(FactsDetailNamedEntity)
};

// A generic record whose stored value for "name" is read after the context
// has made the operation of reentrantTarget.
struct FactsReentrantRecord : OVGenericRecord {
  KS_CLASS_FACE(FactsReentrantRecord)
};

// Databases and a model that answer entityNamed: or entityForObject: with
// answeredEntity; FactsLaterDatabase gets its entityNamed: only while a
// test runs.
struct FactsNamingDatabase : OVDatabase {
  KS_CLASS_FACE(FactsNamingDatabase)
};
struct FactsObjectDatabase : OVDatabase {
  KS_CLASS_FACE(FactsObjectDatabase)
};
struct FactsLaterDatabase : OVDatabase {
  KS_CLASS_FACE(FactsLaterDatabase)
};
struct FactsNamingModel : OVModel {
  KS_CLASS_FACE(FactsNamingModel)
};

// An entity whose primary key attribute names are ("name").
struct FactsKeyNamesEntity : OVEntity {
  KS_CLASS_FACE(FactsKeyNamesEntity)
};

// A database context that counts the recordInsertForObject: it is sent.
struct FactsInsertCountingContext : OVDatabaseContext {
  KS_CLASS_FACE(FactsInsertCountingContext)
};

// A database context that makes an object's operation itself, its new row
// holding made = yes, when the table has none for the object yet.
struct FactsMakingContext : OVDatabaseContext {
  KS_CLASS_FACE(FactsMakingContext)
};

// Entities whose lists that a new row is made from answer otherwise than
// the lists the entity keeps: class property names and row keys ("id"), no
// key attributes.
struct FactsIdPropertiesEntity : OVEntity {
  KS_CLASS_FACE(FactsIdPropertiesEntity)
};
struct FactsIdRowKeysEntity : OVEntity {
  KS_CLASS_FACE(FactsIdRowKeysEntity)
};
struct FactsKeylessEntity : OVEntity {
  KS_CLASS_FACE(FactsKeylessEntity)
};
// And one that counts the classProperties it is sent.
struct FactsCountedPropertiesEntity : OVEntity {
  KS_CLASS_FACE(FactsCountedPropertiesEntity)
};

// A database context that counts the recordUpdateForObject:changes: it is sent.
struct FactsUpdateCountingContext : OVDatabaseContext {
  KS_CLASS_FACE(FactsUpdateCountingContext)
};

// Classes that count what record sends them and answer as their
// superclass does: a context its _assertValidStateWithSelector:, an
// operation its setDatabaseOperator:, an entity its relationships, a
// generic record its entityName.
struct FactsStateCountingContext : OVDatabaseContext {
  KS_CLASS_FACE(FactsStateCountingContext)
};
struct FactsOperatorCountingOperation : OVDatabaseOperation {
  KS_CLASS_FACE(FactsOperatorCountingOperation)
};
struct FactsCountedRelationshipsEntity : OVEntity {
  KS_CLASS_FACE(FactsCountedRelationshipsEntity)
};
struct FactsCountedNameRecord : OVGenericRecord {
  KS_CLASS_FACE(FactsCountedNameRecord)
};

// Adds an attribute "note" to the entity of the first object it is asked a
// key for, and answers no key.
struct FactsEditingDelegate : KSObject {
  KS_CLASS_FACE(FactsEditingDelegate)
};

namespace {

using fetchtest::row;
using fetchtest::s;

KSString* namedAs = nullptr;
OVEntity* answeredEntity = nullptr;
OVDatabaseContext* reentrantContext = nullptr;
id reentrantTarget = nil;
uint32_t updatesRecorded = 0;
id firstAskedForKey = nil;
// The record, its class and its entity whose answers a case of
// EntityFoundByNameFollowsTheDatabase changes.
id namingRecord = nil;
Class namingRecordClass = nullptr;
OVEntity* namingTag = nullptr;
OVClassDescription* namingDescription() { return static_cast<OVGenericRecord*>(namingRecord)->_classDescription; }

KSString* fixedEntityName(FactsNamedRecord*, SEL) { return namedAs; }
OVClassDescription* answeredDescription(FactsDescribedRecord*, SEL) {
  return answeredEntity->classDescriptionForInstances();
}
KSString* detailName(id, SEL) { return s("Detail"); }

KSArray* nameAsKey(FactsKeyNamesEntity*, SEL) { return KSArray::class_()->arrayWithObject(s("name")); }

id storedAfterAnotherRow(FactsReentrantRecord* self, SEL cmd, KSString* key) {
  if (reentrantTarget && key->isEqualToString(s("name"))) reentrantContext->databaseOperationForObject(reentrantTarget);
  return ks::sendSuper<id>(&FactsReentrantRecord::_obrt_class, self, cmd, key);
}

OVEntity* answerByName(OVDatabase*, SEL, KSString*) { return answeredEntity; }
OVEntity* answerByObject(OVDatabase*, SEL, id) { return answeredEntity; }
id modelAnswerByName(OVModel*, SEL, KSString*) { return answeredEntity; }

uint32_t insertsRecorded = 0;

void countedInsert(FactsInsertCountingContext* self, SEL cmd, id object) {
  insertsRecorded++;
  ks::sendSuper<void>(&FactsInsertCountingContext::_obrt_class, self, cmd, object);
}

OVDatabaseOperation* madeByContext(FactsMakingContext* self, SEL cmd, id object) {
  OVGlobalID* gid = self->_editingContext->globalIDForObject(object);
  if (gid && !self->databaseOperationForGlobalID(gid)) {
    OVDatabaseOperation* op = OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(
        gid, object, self->database()->entityForObject(object));
    op->setDBSnapshot(KSDictionary::class_()->dictionary());
    op->setNewRow(row("{made = yes;}")->mutableCopy()->autorelease());
    self->recordDatabaseOperation(op);
    op->release();
  }
  return ks::sendSuper<OVDatabaseOperation*>(&FactsMakingContext::_obrt_class, self, cmd, object);
}

KSArray* idOnly(OVEntity*, SEL) { return KSArray::class_()->arrayWithObject(s("id")); }
KSArray* noList(OVEntity*, SEL) { return nil; }
uint32_t classPropertiesAsked = 0;
KSArray* countedClassProperties(FactsCountedPropertiesEntity* self, SEL cmd) {
  classPropertiesAsked++;
  return ks::sendSuper<KSArray*>(&FactsCountedPropertiesEntity::_obrt_class, self, cmd);
}

void countedUpdate(FactsUpdateCountingContext* self, SEL cmd, id object, KSDictionary* changes) {
  updatesRecorded++;
  ks::sendSuper<void>(&FactsUpdateCountingContext::_obrt_class, self, cmd, object, changes);
}

uint32_t recordSends = 0;

void countedStateCheck(FactsStateCountingContext* self, SEL cmd, SEL checked) {
  recordSends++;
  ks::sendSuper<void>(&FactsStateCountingContext::_obrt_class, self, cmd, checked);
}
void countedOperator(FactsOperatorCountingOperation* self, SEL cmd, OVDatabaseOperator op) {
  recordSends++;
  ks::sendSuper<void>(&FactsOperatorCountingOperation::_obrt_class, self, cmd, op);
}
KSArray* countedRelationships(FactsCountedRelationshipsEntity* self, SEL cmd) {
  recordSends++;
  return ks::sendSuper<KSArray*>(&FactsCountedRelationshipsEntity::_obrt_class, self, cmd);
}
KSString* countedEntityName(FactsCountedNameRecord* self, SEL cmd) {
  recordSends++;
  return ks::sendSuper<KSString*>(&FactsCountedNameRecord::_obrt_class, self, cmd);
}

KSDictionary* editEntityOnce(FactsEditingDelegate*, SEL, OVDatabaseContext*, id object, OVEntity* entity) {
  if (firstAskedForKey) return nil;
  firstAskedForKey = object;
  OVAttribute* note = OVAttribute::class_()->alloc()->initWithPropertyList_owner(
      row("{name = note; columnName = NOTE; valueClassName = KSString;}"), entity);
  entity->addAttribute(note);
  note->release();
  entity->setClassProperties(entity->classProperties()->arrayByAddingObject(note));
  return nil;
}

uint32_t byObject = 0;
uint32_t byGlobalID = 0;

KSDictionary* replaceAndAnswer(FactsReplacingDelegate* self, SEL, OVDatabaseContext* context, id object,
                               OVEntity* entity) {
  OVGlobalID* gid = context->databaseOperationForObject(object)->globalID();
  OVDatabaseOperation* replacement =
      OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(gid, object, entity);
  replacement->setDBSnapshot(KSDictionary::class_()->dictionary());
  replacement->setNewRow(KSMutableDictionary::class_()->dictionary());
  replacement->setDatabaseOperator(OVDatabaseInsertOperator);
  context->recordDatabaseOperation(replacement);
  KSRelease(self->_replacement);
  self->_replacement = replacement;
  return row("{id = 50;}");
}

void replacingDealloc(FactsReplacingDelegate* self, SEL cmd) {
  KSRelease(self->_replacement);
  ks::sendSuper<void>(&FactsReplacingDelegate::_obrt_class, self, cmd);
}

OVDatabaseOperation* countedByObject(FactsCountingContext* self, SEL cmd, id object) {
  byObject++;
  return ks::sendSuper<OVDatabaseOperation*>(&FactsCountingContext::_obrt_class, self, cmd, object);
}

OVDatabaseOperation* countedByGlobalID(FactsCountingContext* self, SEL cmd, OVGlobalID* gid) {
  byGlobalID++;
  return ks::sendSuper<OVDatabaseOperation*>(&FactsCountingContext::_obrt_class, self, cmd, gid);
}

std::vector<std::pair<id, std::string>> relayed;

void keptRelay(FactsRelayingContext* self, SEL cmd, KSDictionary* key, id object, OVEntity* entity) {
  id value = key ? key->objectForKey(s("id")) : nil;
  relayed.emplace_back(object, value ? describe(value) : "nil");
  ks::sendSuper<void>(&FactsRelayingContext::_obrt_class, self, cmd, key, object, entity);
}

id storedName(FactsStoredValueRecord* self, SEL cmd, KSString* key) {
  if (key->isEqualToString(s("name"))) return s("stored");
  return ks::sendSuper<id>(&FactsStoredValueRecord::_obrt_class, self, cmd, key);
}

}  // namespace

KS_CLASS_DEFINITION(FactsNamedRecord, OVGenericRecord);
KS_REGISTER_CLASS(FactsNamedRecord, {ks::method<fixedEntityName>("entityName")}, {}, {});
KS_CLASS_DEFINITION(FactsDescribedRecord, OVGenericRecord);
KS_REGISTER_CLASS(FactsDescribedRecord, {ks::method<answeredDescription>("classDescription")}, {}, {});
KS_CLASS_DEFINITION(FactsNamingDescription, OVEntityClassDescription);
KS_REGISTER_CLASS(FactsNamingDescription, {ks::method<detailName>("entityName")}, {}, {});
KS_CLASS_DEFINITION(FactsDetailNamedEntity, OVEntity);
KS_REGISTER_CLASS(FactsDetailNamedEntity, {ks::method<detailName>("name")}, {}, {});
KS_CLASS_DEFINITION(FactsReentrantRecord, OVGenericRecord);
KS_REGISTER_CLASS(FactsReentrantRecord, {ks::method<storedAfterAnotherRow>("storedValueForKey:")}, {}, {});
KS_CLASS_DEFINITION(FactsNamingDatabase, OVDatabase);
KS_REGISTER_CLASS(FactsNamingDatabase, {ks::method<answerByName>("entityNamed:")}, {}, {});
KS_CLASS_DEFINITION(FactsObjectDatabase, OVDatabase);
KS_REGISTER_CLASS(FactsObjectDatabase, {ks::method<answerByObject>("entityForObject:")}, {}, {});
KS_CLASS_DEFINITION(FactsLaterDatabase, OVDatabase);
KS_REGISTER_CLASS(FactsLaterDatabase, {}, {}, {});
KS_CLASS_DEFINITION(FactsNamingModel, OVModel);
KS_REGISTER_CLASS(FactsNamingModel, {ks::method<modelAnswerByName>("entityNamed:")}, {}, {});
KS_CLASS_DEFINITION(FactsKeyNamesEntity, OVEntity);
KS_REGISTER_CLASS(FactsKeyNamesEntity, {ks::method<nameAsKey>("primaryKeyAttributeNames")}, {}, {});
KS_CLASS_DEFINITION(FactsInsertCountingContext, OVDatabaseContext);
KS_REGISTER_CLASS(FactsInsertCountingContext, {ks::method<countedInsert>("recordInsertForObject:")}, {}, {});
KS_CLASS_DEFINITION(FactsMakingContext, OVDatabaseContext);
KS_REGISTER_CLASS(FactsMakingContext, {ks::method<madeByContext>("databaseOperationForObject:")}, {}, {});
KS_CLASS_DEFINITION(FactsIdPropertiesEntity, OVEntity);
KS_REGISTER_CLASS(FactsIdPropertiesEntity, {ks::method<idOnly>("classPropertyNames")}, {}, {});
KS_CLASS_DEFINITION(FactsIdRowKeysEntity, OVEntity);
KS_REGISTER_CLASS(FactsIdRowKeysEntity, {ks::method<idOnly>("dbSnapshotKeys")}, {}, {});
KS_CLASS_DEFINITION(FactsKeylessEntity, OVEntity);
KS_REGISTER_CLASS(FactsKeylessEntity, {ks::method<noList>("primaryKeyAttributes")}, {}, {});
KS_CLASS_DEFINITION(FactsCountedPropertiesEntity, OVEntity);
KS_REGISTER_CLASS(FactsCountedPropertiesEntity, {ks::method<countedClassProperties>("classProperties")}, {}, {});
KS_CLASS_DEFINITION(FactsUpdateCountingContext, OVDatabaseContext);
KS_REGISTER_CLASS(FactsUpdateCountingContext, {ks::method<countedUpdate>("recordUpdateForObject:changes:")}, {}, {});
KS_CLASS_DEFINITION(FactsStateCountingContext, OVDatabaseContext);
KS_REGISTER_CLASS(FactsStateCountingContext, {ks::method<countedStateCheck>("_assertValidStateWithSelector:")}, {}, {});
KS_CLASS_DEFINITION(FactsOperatorCountingOperation, OVDatabaseOperation);
KS_REGISTER_CLASS(FactsOperatorCountingOperation, {ks::method<countedOperator>("setDatabaseOperator:")}, {}, {});
KS_CLASS_DEFINITION(FactsCountedRelationshipsEntity, OVEntity);
KS_REGISTER_CLASS(FactsCountedRelationshipsEntity, {ks::method<countedRelationships>("relationships")}, {}, {});
KS_CLASS_DEFINITION(FactsCountedNameRecord, OVGenericRecord);
KS_REGISTER_CLASS(FactsCountedNameRecord, {ks::method<countedEntityName>("entityName")}, {}, {});
KS_CLASS_DEFINITION(FactsEditingDelegate, KSObject);
KS_REGISTER_CLASS(FactsEditingDelegate, {ks::method<editEntityOnce>("databaseContext:newPrimaryKeyForObject:entity:")},
                  {}, {});
KS_CLASS_DEFINITION(FactsStoredValueRecord, OVGenericRecord);
KS_REGISTER_CLASS(FactsStoredValueRecord, {ks::method<storedName>("storedValueForKey:")}, {}, {});
KS_CLASS_DEFINITION(FactsReplacingDelegate, KSObject);
KS_REGISTER_CLASS(FactsReplacingDelegate,
                  {ks::method<replaceAndAnswer>("databaseContext:newPrimaryKeyForObject:entity:"),
                   ks::method<replacingDealloc>("dealloc")},
                  {}, {ks::ivar<&FactsReplacingDelegate::_replacement>("_replacement")});
KS_CLASS_DEFINITION(FactsCountingContext, OVDatabaseContext);
KS_REGISTER_CLASS(FactsCountingContext,
                  {ks::method<countedByObject>("databaseOperationForObject:"),
                   ks::method<countedByGlobalID>("databaseOperationForGlobalID:")},
                  {}, {});
KS_CLASS_DEFINITION(FactsRelayingContext, OVDatabaseContext);
KS_REGISTER_CLASS(FactsRelayingContext, {ks::method<keptRelay>("relayPrimaryKey:object:entity:")}, {}, {});

namespace {

class SaveFacts : public savetest::SaveTest {};

// The delegate replaces the operation of the object whose key it is asked
// for: the key goes into the operation now in the table, not into the one
// the save found a moment before.
TEST_F(SaveFacts, ReplacedOperationIsTheOneTheKeyGoesTo) {
  FactsReplacingDelegate* delegate = FactsReplacingDelegate::class_()->new_()->autorelease();
  dbc->setDelegate(delegate);
  id tag = inserted("Tag", "{name = a;}");
  prepare();
  ASSERT_NE(delegate->_replacement, nullptr);
  EXPECT_EQ(operationFor(tag), delegate->_replacement);
  EXPECT_EQ(valueIn(delegate->_replacement->newRow(), "id"), "50");
  endSave();
  dbc->setDelegate(nil);
}

// An operation replaced between prepare and record is the one record
// writes into: the relayed foreign key goes to the operation now in the
// table, not to the one prepare found for the object.
TEST_F(SaveFacts, OperationReplacedBetweenPhasesIsTheOneRecordWritesInto) {
  id master = fetched("Master", "{id = 101; name = m;}");
  id detail = inserted("Detail", "{name = d;}");
  addTo(master, "details", detail);
  prepare();
  OVDatabaseOperation* found = operationFor(detail);
  OVDatabaseOperation* replacement = OVDatabaseOperation::class_()
                                         ->alloc()
                                         ->initWithGlobalID_object_entity(found->globalID(), detail, entity("Detail"))
                                         ->autorelease();
  replacement->setDBSnapshot(KSDictionary::class_()->dictionary());
  replacement->setNewRow(KSMutableDictionary::class_()->dictionary());
  replacement->setDatabaseOperator(OVDatabaseInsertOperator);
  dbc->recordDatabaseOperation(replacement);
  record();
  EXPECT_EQ(operationFor(detail), replacement);
  EXPECT_EQ(valueIn(replacement->newRow(), "masterId"), "101");
  // The save's walks find the replacement where the replaced one was, and
  // the replaced one nowhere.
  auto* walked = ks::as<KSArray>(dbc->_databaseContextState()->objectForKey(s("databaseOperations")));
  ASSERT_EQ(walked->count(), 2u);
  EXPECT_EQ(walked->objectAtIndex(0), static_cast<id>(replacement));
  EXPECT_EQ(walked->indexOfObjectIdenticalTo(found), KSNotFound);
  endSave();
}

// An inserted object's new row holds its stored values, the null object
// for none, as its class's storedValueForKey: answers them.
TEST_F(SaveFacts, NewRowHoldsTheStoredValuesTheObjectsClassAnswers) {
  struct Case {
    const char* label;
    bool overriding;  // the record is a FactsStoredValueRecord
    const char* values;
    bool nullName;  // name set to the null object
    const char* name;
  };
  const Case cases[] = {
      {"value", false, "{name = a;}", false, "a"},
      {"no value", false, "{}", false, "NULL"},
      {"null object", false, "{}", true, "NULL"},
      {"overriding class, value", true, "{name = a;}", false, "stored"},
      {"overriding class, no value", true, "{}", false, "stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    id tag = inserted("Tag", c.values);
    if (c.nullName) set(tag, "name", ks::toId(OVNull::class_()->null()));
    Class original = tag->isa;
    if (c.overriding) tag->isa = FactsStoredValueRecord::class_();
    prepare();
    EXPECT_EQ(valueIn(operationFor(tag)->newRow(), "name"), c.name);
    endSave();
    tag->isa = original;
    ec->revert();
  }
  // Records of both classes in one save, read in either order.
  for (bool overridingFirst : {true, false}) {
    SCOPED_TRACE(overridingFirst ? "overriding record inserted first" : "plain record inserted first");
    id first = inserted("Tag", "{name = a;}");
    id second = inserted("Tag", "{name = b;}");
    id overriding = overridingFirst ? first : second;
    id plain = overridingFirst ? second : first;
    Class original = overriding->isa;
    overriding->isa = FactsStoredValueRecord::class_();
    prepare();
    EXPECT_EQ(valueIn(operationFor(overriding)->newRow(), "name"), "stored");
    EXPECT_EQ(valueIn(operationFor(plain)->newRow(), "name"), overridingFirst ? "b" : "a");
    endSave();
    overriding->isa = original;
    ec->revert();
  }
}

// A context class with its own look-up by global ID is sent it for every
// look-up by object, as a save always did (and more).
TEST_F(SaveFacts, OverriddenLookUpByGlobalIDIsSentForEveryObjectLookUp) {
  Class original = dbc->isa;
  dbc->isa = FactsCountingContext::class_();
  byObject = byGlobalID = 0;
  id master = inserted("Master", "{name = m;}");
  addTo(master, "details", inserted("Detail", "{name = d;}"));
  prepareAndRecord();
  endSave();
  dbc->isa = original;
  // The committed snapshot of a source is also read by global ID alone.
  EXPECT_GT(byObject, 4u);
  EXPECT_GE(byGlobalID, byObject);
}

// A context class with its own relaying is sent it with the key of an
// object whose entity has no relationship to relay along: once as the
// save prepares, once as it records.
TEST_F(SaveFacts, OverriddenRelayIsSentForAnEntityWithoutRelationships) {
  Class original = dbc->isa;
  dbc->isa = FactsRelayingContext::class_();
  relayed.clear();
  id tag = inserted("Tag", "{name = a;}");
  prepareAndRecord();
  endSave();
  dbc->isa = original;
  // The test adaptor's first new key.
  std::vector<std::pair<id, std::string>> expected = {{tag, "1"}, {tag, "1"}};
  EXPECT_EQ(relayed, expected);
}

// An attribute added to an entity between two rows of one save is written
// with the second row: the entity's facts are gathered again.
TEST_F(SaveFacts, AttributeAddedDuringTheSaveIsWrittenWithTheNextRow) {
  id first = inserted("Tag", "{name = a;}");
  id second = inserted("Tag", "{name = b;}");
  prepareAndRecord();
  OVDatabaseOperation* firstOp = operationFor(first);
  dbc->createAdaptorOperationsForDatabaseOperation(firstOp);
  ASSERT_EQ(firstOp->adaptorOperations()->count(), 1u);
  KSDictionary* firstValues = ks::as<OVAdaptorOperation>(firstOp->adaptorOperations()->objectAtIndex(0))->changedValues();
  EXPECT_EQ(valueIn(firstValues, "note"), "nil");

  OVEntity* tag = entity("Tag");
  OVAttribute* note = OVAttribute::class_()->alloc()->initWithPropertyList_owner(
      row("{name = note; columnName = NOTE; valueClassName = KSString;}"), tag);
  tag->addAttribute(note);
  note->release();
  OVDatabaseOperation* secondOp = operationFor(second);
  secondOp->newRow()->setObject_forKey(s("x"), s("note"));
  dbc->createAdaptorOperationsForDatabaseOperation(secondOp);
  ASSERT_EQ(secondOp->adaptorOperations()->count(), 1u);
  KSDictionary* secondValues =
      ks::as<OVAdaptorOperation>(secondOp->adaptorOperations()->objectAtIndex(0))->changedValues();
  EXPECT_EQ(valueIn(secondValues, "note"), "x");
  EXPECT_EQ(valueIn(secondValues, "name"), "b");
  endSave();
}

// The entity a save finds for an object while it records: the one the
// database answers, also after the save has found one for the same name
// and the answer has changed since.
TEST_F(SaveFacts, EntityFoundByNameFollowsTheDatabase) {
  OVDatabase* db = dbc->database();
  OVEntity* tag = entity("Tag");
  OVEntity* detail = entity("Detail");
  OVModel* later = accesstest::readModel(
      "{name = Later; adaptorName = SaveTest; connectionDictionary = {}; entities = ("
      "{name = Tag; className = OVGenericRecord; externalName = TAG2;"
      " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;});"
      " primaryKeyAttributes = (id); classProperties = ();});}");
  static bool laterAnswers = false;
  struct Case {
    const char* label;
    const char* namedAs;  // the record answers this entity name; null: its description's
    void (*change)(OVDatabase*, OVModel* shop, OVModel* later);
    void (*undo)(OVDatabase*, OVModel* shop, OVModel* later);
    OVEntity* expected;
    bool addsMethod;  // adds entityNamed: to FactsLaterDatabase, once a process
  };
  auto none = [](OVDatabase*, OVModel*, OVModel*) {};
  const Case cases[] = {
      {"nothing changed", nullptr, none, none, tag, false},
      {"a class answering another name", "Detail", none, none, detail, false},
      {"a model added after the entity's", nullptr, [](OVDatabase* d, OVModel*, OVModel* l) { d->addModel(l); },
       [](OVDatabase* d, OVModel*, OVModel* l) { d->removeModel(l); }, later->entityNamed(s("Tag")), false},
      {"the entity's model removed", nullptr, [](OVDatabase* d, OVModel* m, OVModel*) { d->removeModel(m); },
       [](OVDatabase* d, OVModel* m, OVModel*) { d->addModel(m); }, nullptr, false},
      {"the entity renamed", "Tag",
       [](OVDatabase* d, OVModel*, OVModel*) { d->entityNamed(s("Tag"))->setName(s("Label")); },
       [](OVDatabase* d, OVModel*, OVModel*) { d->entityNamed(s("Label"))->setName(s("Tag")); }, nullptr, false},
      {"a database class with its own entityNamed:", nullptr,
       [](OVDatabase* d, OVModel*, OVModel*) { d->isa = FactsNamingDatabase::class_(); },
       [](OVDatabase* d, OVModel*, OVModel*) { d->isa = OVDatabase::class_(); }, detail, false},
      {"a database class with its own entityForObject:", nullptr,
       [](OVDatabase* d, OVModel*, OVModel*) { d->isa = FactsObjectDatabase::class_(); },
       [](OVDatabase* d, OVModel*, OVModel*) { d->isa = OVDatabase::class_(); }, detail, false},
      {"a model class with its own entityNamed:", nullptr,
       [](OVDatabase*, OVModel* m, OVModel*) { m->isa = FactsNamingModel::class_(); },
       [](OVDatabase*, OVModel* m, OVModel*) { m->isa = OVModel::class_(); }, detail, false},
      // The entity name read through the record's class description.
      {"a record class with a class description of its own", nullptr,
       [](OVDatabase*, OVModel*, OVModel*) { namingRecord->isa = FactsDescribedRecord::class_(); },
       [](OVDatabase*, OVModel*, OVModel*) { namingRecord->isa = namingRecordClass; }, detail, false},
      {"a description class with its own entityName", nullptr,
       [](OVDatabase*, OVModel*, OVModel*) { namingDescription()->isa = FactsNamingDescription::class_(); },
       [](OVDatabase*, OVModel*, OVModel*) { namingDescription()->isa = OVEntityClassDescription::class_(); }, detail,
       false},
      {"an entity class with its own name", nullptr,
       [](OVDatabase* d, OVModel*, OVModel*) { d->entityNamed(s("Tag"))->isa = FactsDetailNamedEntity::class_(); },
       [](OVDatabase*, OVModel*, OVModel*) { namingTag->isa = OVEntity::class_(); }, detail, false},
      {"entityNamed: added to the database's class", nullptr,
       [](OVDatabase*, OVModel*, OVModel*) {
         if (!laterAnswers)
           class_addMethods(FactsLaterDatabase::class_(),
                            ks::makeMethodList({ks::method<answerByName>("entityNamed:")}));
         laterAnswers = true;
       },
       none, detail, true},
  };
  answeredEntity = detail;
  id record = inserted("Tag", "{name = a;}");
  Class recordClass = record->isa;
  namingRecord = record;
  namingRecordClass = recordClass;
  namingTag = tag;
  ASSERT_EQ(namingDescription()->isa, OVEntityClassDescription::class_());
  ASSERT_EQ(tag->isa, OVEntity::class_());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.addsMethod && laterAnswers) continue;
    // A class of its own, with nothing added yet, for the last case.
    Class databaseClass = db->isa;
    if (!laterAnswers) db->isa = FactsLaterDatabase::class_();
    prepare();
    {
      ovdbc::RecordingPhase phase(dbc);
      // The very name string the entity holds, as its description answers it.
      namedAs = c.namedAs && std::string(c.namedAs) == "Tag" ? tag->name() : s(c.namedAs ? c.namedAs : "");
      if (c.namedAs) record->isa = FactsNamedRecord::class_();
      EXPECT_EQ(ovdbc::entityForObject(dbc, record), c.namedAs ? entity(c.namedAs) : tag);
      c.change(db, model, later);
      EXPECT_EQ(ovdbc::entityForObject(dbc, record), c.expected);
      c.undo(db, model, later);
      record->isa = recordClass;
    }
    endSave();
    db->isa = databaseClass;
  }
  answeredEntity = nullptr;
  namedAs = nullptr;
  namingRecord = nil;
  namingTag = nullptr;
}

// A new row is made of the entity's class properties as they are when the
// row is made: a class property added while the save prepares is in the
// rows made after it.
TEST_F(SaveFacts, ClassPropertyAddedDuringPrepareIsInTheRowsMadeAfterIt) {
  FactsEditingDelegate* delegate = FactsEditingDelegate::class_()->new_()->autorelease();
  dbc->setDelegate(delegate);
  firstAskedForKey = nil;
  id first = inserted("Tag", "{name = a;}");
  id second = inserted("Tag", "{name = b;}");
  prepare();
  ASSERT_TRUE(firstAskedForKey == first || firstAskedForKey == second);
  id later = firstAskedForKey == first ? second : first;
  EXPECT_EQ(valueIn(operationFor(firstAskedForKey)->newRow(), "note"), "nil");
  EXPECT_EQ(valueIn(operationFor(later)->newRow(), "note"), "NULL");
  EXPECT_EQ(valueIn(operationFor(later)->newRow(), "name"), firstAskedForKey == first ? "b" : "a");
  endSave();
  dbc->setDelegate(nil);
  firstAskedForKey = nil;
}

// A stored value read while a row is made may make another entity's row
// first: each row holds its own entity's values.
TEST_F(SaveFacts, RowMadeWhileAnotherIsReadHoldsItsOwnValues) {
  id profile = inserted("Profile", "{note = p;}");
  id tag = inserted("Tag", "{name = t;}");
  Class original = tag->isa;
  tag->isa = FactsReentrantRecord::class_();
  reentrantContext = dbc;
  reentrantTarget = profile;
  prepare();
  reentrantTarget = nil;
  KSDictionary* tagRow = operationFor(tag)->newRow();
  KSDictionary* profileRow = operationFor(profile)->newRow();
  EXPECT_EQ(valueIn(tagRow, "name"), "t");
  EXPECT_EQ(valueIn(tagRow, "note"), "nil");
  EXPECT_EQ(valueIn(profileRow, "note"), "p");
  EXPECT_EQ(valueIn(profileRow, "name"), "nil");
  endSave();
  tag->isa = original;
}

// A context class with its own recordUpdateForObject:changes: is sent it
// for every changed object in both passes of record, also for an entity
// without relationships.
TEST_F(SaveFacts, OverriddenUpdateRecordingIsSentForAnEntityWithoutRelationships) {
  Class original = dbc->isa;
  dbc->isa = FactsUpdateCountingContext::class_();
  updatesRecorded = 0;
  inserted("Tag", "{name = a;}");
  prepareAndRecord();
  endSave();
  dbc->isa = original;
  EXPECT_EQ(updatesRecorded, 2u);
}

// A context class with its own recordInsertForObject: is sent it for each
// inserted object as the save prepares, and one with its own
// databaseOperationForObject: is the one asked to make their operations.
TEST_F(SaveFacts, OverriddenInsertRecordingMakesTheInsertedObjectsOperations) {
  struct Case {
    const char* label;
    Class contextClass;
    uint32_t inserts;  // recordInsertForObject: counted
    const char* made;  // the value under "made" in each new row
  };
  const Case cases[] = {
      {"own recordInsertForObject:", FactsInsertCountingContext::class_(), 2, "nil"},
      {"own databaseOperationForObject:", FactsMakingContext::class_(), 0, "yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Class original = dbc->isa;
    dbc->isa = c.contextClass;
    insertsRecorded = 0;
    id first = inserted("Tag", "{name = a;}");
    id second = inserted("Tag", "{name = b;}");
    prepare();
    EXPECT_EQ(insertsRecorded, c.inserts);
    EXPECT_EQ(valueIn(operationFor(first)->newRow(), "made"), c.made);
    EXPECT_EQ(valueIn(operationFor(second)->newRow(), "made"), c.made);
    endSave();
    dbc->isa = original;
    ec->revert();
  }
}

// An entity class with its own list of class property names or of row
// keys makes the new rows of that list, once the entity keeps its own; one
// answering no key attributes stops the save; one with its own
// classProperties is sent it for the row's class property names.
TEST_F(SaveFacts, OverriddenRowListsOfTheEntityMakeTheNewRow) {
  struct Case {
    const char* label;
    Class entityClass;
    bool raises;
    const char* name;  // the value under "name" in the new row
    bool asksClassProperties;
  };
  const Case cases[] = {
      {"own classPropertyNames", FactsIdPropertiesEntity::class_(), false, "nil", false},
      {"own dbSnapshotKeys", FactsIdRowKeysEntity::class_(), false, "nil", false},
      {"no primaryKeyAttributes", FactsKeylessEntity::class_(), true, "", false},
      {"own classProperties", FactsCountedPropertiesEntity::class_(), false, "a", true},
  };
  OVEntity* tag = entity("Tag");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A row made first, so the entity keeps each list as OVEntity answers it.
    inserted("Tag", "{name = a;}");
    prepare();
    endSave();
    ec->revert();
    ASSERT_NE(tag->_classPropertyNames, nullptr);
    ASSERT_NE(tag->_dbSnapshotKeys, nullptr);
    ASSERT_NE(tag->_primaryKeyAttributeNames, nullptr);
    id object = inserted("Tag", "{name = a;}");
    Class original = tag->isa;
    tag->isa = c.entityClass;
    classPropertiesAsked = 0;
    bool raised = !raisedBy([&] { prepare(); }).name.empty();
    tag->isa = original;
    EXPECT_EQ(raised, c.raises);
    if (c.asksClassProperties) {
      EXPECT_GE(classPropertiesAsked, 1u);
    }
    if (!raised) {
      EXPECT_EQ(valueIn(operationFor(object)->newRow(), "name"), c.name);
    }
    endSave();
    ec->revert();
  }
}

// An entity class with its own primaryKeyAttributeNames is asked for them
// when the save checks whether a row holds its key. Between the phases the
// row gets a value for the key the entity keeps and loses the one for the
// key its class names: record makes the object a new key.
TEST_F(SaveFacts, OverriddenKeyNamesDecideWhetherTheRowHoldsItsKey) {
  OVEntity* tag = entity("Tag");
  ASSERT_NE(tag->primaryKeyAttributeNames(), nullptr);  // OVEntity's own, kept by the entity
  Class original = tag->isa;
  tag->isa = FactsKeyNamesEntity::class_();
  id object = inserted("Tag", "{name = a;}");
  prepare();
  KSMutableDictionary* newRow = operationFor(object)->newRow();
  EXPECT_EQ(valueIn(newRow, "id"), "nil");  // the row held the key its class names
  newRow->setObject_forKey(KSNumber::class_()->numberWithInt(7), s("id"));
  newRow->setObject_forKey(ks::toId(OVNull::class_()->null()), s("name"));
  record();
  EXPECT_EQ(valueIn(newRow, "id"), "1");  // the test adaptor's first new key
  endSave();
  tag->isa = original;
}

// Record's second pass over objects of an entity without relationships
// records their updates again only to change nothing; it still sends each
// step to a class that answers it its own way: two objects, each sent the
// step once per pass (the entity's relationships once more, by the key
// step of the first pass).
TEST_F(SaveFacts, RecordSendsBothPassesToClassesWithTheirOwnSteps) {
  struct Case {
    const char* label;
    // Puts the counting class in place once prepare is over; answers what
    // puts the original back.
    std::function<std::function<void()>(id, id)> swap;
    uint32_t sends;  // counted while record runs
  };
  OVDatabaseContext* context = dbc;
  OVEntity* tag = entity("Tag");
  auto swapped = [](id object, Class cls) {
    Class original = object->isa;
    object->isa = cls;
    return std::function<void()>([object, original] { object->isa = original; });
  };
  const Case cases[] = {
      {"context's own state check", [&](id, id) { return swapped(context, FactsStateCountingContext::class_()); },
       1 + 2 * 2},
      {"operations' own setDatabaseOperator:",
       [&](id first, id second) {
         std::function<void()> a = swapped(operationFor(first), FactsOperatorCountingOperation::class_());
         std::function<void()> b = swapped(operationFor(second), FactsOperatorCountingOperation::class_());
         return std::function<void()>([a, b] { a(); b(); });
       },
       2 * 2},
      {"entity's own relationships", [&](id, id) { return swapped(tag, FactsCountedRelationshipsEntity::class_()); },
       2 * 3},
      {"records' own entityName",
       [&](id first, id second) {
         std::function<void()> a = swapped(first, FactsCountedNameRecord::class_());
         std::function<void()> b = swapped(second, FactsCountedNameRecord::class_());
         return std::function<void()>([a, b] { a(); b(); });
       },
       2 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    id first = inserted("Tag", "{name = a;}");
    id second = inserted("Tag", "{name = b;}");
    prepare();
    std::function<void()> restore = c.swap(first, second);
    recordSends = 0;
    record();
    EXPECT_EQ(recordSends, c.sends);
    EXPECT_EQ(operationFor(first)->databaseOperator(), OVDatabaseInsertOperator);
    restore();
    endSave();
    ec->revert();
  }
}

}  // namespace

}  // namespace save_facts_test
