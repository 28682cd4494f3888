// Preparing and recording a save in the database context, over the test
// adaptor: the save state and its checks, the operation of each changed
// object, new to-many snapshots, forwarded updates and the key values of a
// fault.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "fetch_fixtures.h"
#include "save_fixtures.h"

namespace save_recording_test {

namespace {

using fetchtest::row;
using fetchtest::s;

std::string hex(const void* object) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
  return text;
}

class SaveRecording : public savetest::SaveTest {
 protected:
  std::string context() { return "OVDatabaseContext " + hex(dbc); }
  std::string editingContext() { return "OVEditingContext " + hex(ec); }
};

const char* const kInternal = "KSInternalInconsistencyException";

// The save state: a second prepare and every phase or record operation
// before prepare are refused, naming the operation that was called.
TEST_F(SaveRecording, SaveStateIsCheckedByEveryPhase) {
  id tag = fetched("Tag", "{id = 101; name = a;}");
  const std::string invalid = " is in invalid state, call prepareForSaveWithCoordinator:editingContext: before "
                              "calling this method\n";
  struct Case {
    const char* name;
    std::function<void()> steps;
    std::string reason;
  };
  const Case cases[] = {
      {"second prepare", [&] { prepare(); prepare(); },
       "prepareForSaveWithCoordinator:editingContext:: save for " + context() + " is already in progress\n"},
      {"record before prepare", [&] { record(); }, "recordChangesInEditingContext: " + context() + invalid},
      {"update before prepare", [&] { dbc->recordUpdateForObject_changes(tag, nil); },
       "recordUpdateForObject:changes:: " + context() + invalid},
      {"record after the save was cleaned up", [&] { prepare(); endSave(); record(); },
       "recordChangesInEditingContext: " + context() + invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raised raised = raisedBy(c.steps);
    EXPECT_EQ(raised.name, kInternal);
    EXPECT_EQ(raised.reason, c.reason);
    endSave();
  }
}

// The table exists from prepare to the clean-up: outside a save an object's
// operation is made on request but not kept, and a save can be prepared
// again once the last one was cleaned up.
TEST_F(SaveRecording, OperationTableLivesFromPrepareToCleanUp) {
  id tag = fetched("Tag", "{id = 101; name = a;}");
  OVGlobalID* gid = gidOf("Tag", 101);
  ASSERT_NE(dbc->databaseOperationForObject(tag), nullptr);
  EXPECT_EQ(dbc->databaseOperationForGlobalID(gid), nullptr);

  prepare();
  EXPECT_EQ(dbc->coordinator(), coordinator);
  OVDatabaseOperation* op = dbc->databaseOperationForObject(tag);
  EXPECT_EQ(dbc->databaseOperationForGlobalID(gid), op);
  EXPECT_EQ(dbc->databaseOperationForObject(tag), op);

  endSave();
  EXPECT_EQ(dbc->databaseOperationForGlobalID(gid), nullptr);
  EXPECT_EQ(raisedBy([&] { prepare(); }).name, "");
}

// An object's operation: the snapshot as fetched, the new row the snapshot
// with the object's present values for the snapshot keys (relationship
// values are not row values), no operator until one is recorded.
TEST_F(SaveRecording, OperationOfAnObjectStartsFromItsSnapshot) {
  id master = fetched("Master", "{id = 101; name = a;}");
  set(master, "name", s("b"));
  prepare();
  OVDatabaseOperation* op = dbc->databaseOperationForObject(master);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->object(), master);
  EXPECT_EQ(op->entity(), entity("Master"));
  EXPECT_TRUE(ks::rootFace(op->globalID())->isEqual(gidOf("Master", 101)));
  EXPECT_EQ(op->databaseOperator(), OVDatabaseNothingOperator);
  EXPECT_EQ(valueIn(op->dbSnapshot(), "name"), "a");
  EXPECT_EQ(valueIn(op->newRow(), "name"), "b");
  EXPECT_EQ(valueIn(op->newRow(), "id"), "101");
  EXPECT_EQ(valueIn(op->newRow(), "details"), "nil");
  EXPECT_EQ(valueIn(op->newRow(), "profile"), "nil");
}

std::vector<std::string> listing(KSDictionary* row) {
  uint32_t n = row->count();
  std::vector<id> keys(n);
  row->getKeys(keys.data());
  std::vector<std::string> names;
  for (id key : keys) names.push_back(describe(key));
  return names;
}

// An inserted object's new row lists its entries (the order its values
// are written in) as a hash dictionary of them, made at that size in the
// order of the entity's snapshot keys, lists them; on an entity wide
// enough that this is not the keys' own order.
TEST_F(SaveRecording, AnInsertedObjectsNewRowListsItsEntriesAsAHashRowWould) {
  id object = insertedWide(12);
  prepare();
  KSDictionary* newRow = dbc->databaseOperationForObject(object)->newRow();
  KSArray* keys = entity("Wide")->dbSnapshotKeys();
  uint32_t n = keys->count();
  std::vector<id> names(n), rowValues(n);
  keys->getObjects(names.data());
  for (uint32_t i = 0; i < n; i++) rowValues[i] = newRow->objectForKey(names[i]);
  KSDictionary* hashRow =
      KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(rowValues.data(), names.data(), n)
          ->autorelease();
  std::vector<std::string> ownOrder;
  for (id key : names) ownOrder.push_back(describe(key));
  ASSERT_NE(listing(hashRow), ownOrder);
  EXPECT_EQ(listing(newRow), listing(hashRow));
}

TEST_F(SaveRecording, OperationsAreRefusedForObjectsTheyCannotDescribe) {
  id stray = entity("Tag")->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(nil, nil,
                                                                                                         nullptr);
  // Outside a save an object is looked up in its own editing context.
  Raised unregistered = raisedBy([&] { dbc->databaseOperationForObject(stray); });
  EXPECT_EQ(unregistered.name, kInternal);
  EXPECT_EQ(unregistered.reason, "_globalIDForObject:: " + context() + " method was invoked with object " + hex(stray) +
                                     " which is not registered in any editingContext");
  // During a save, in the editing context being saved.
  prepare();
  Raised foreign = raisedBy([&] { dbc->databaseOperationForObject(stray); });
  EXPECT_EQ(foreign.name, kInternal);
  EXPECT_EQ(foreign.reason, "_globalIDForObject:: " + context() + " unable to obtain global id for OVGenericRecord object " +
                                hex(stray) + " from " + editingContext());
  endSave();
  // An inserted object of an entity without a primary key fails the prepare.
  inserted("Loose", "{name = x;}");
  Raised noKey = raisedBy([&] { prepare(); });
  EXPECT_EQ(noKey.name, kInternal);
  EXPECT_EQ(noKey.reason,
            "databaseOperationForObject:: " + context() +
                " attempted to process an OV mapped to entity 'Loose' which has no primary key defined. All entities "
                "must have a primary key specified. You should run the OVModeler consistency checker on the model "
                "containing this entity and perform whatever actions are necessary to ensure that the model is in a "
                "consistent state.");
}

// A delete needs the row as fetched and an insert must not have one.
TEST_F(SaveRecording, DeleteWithoutSnapshotAndInsertOverSnapshotAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> change;  // on a Tag of key 500, known to ec but never fetched
    std::string reason;
  };
  OVGlobalID* gid = gidOf("Tag", 500);
  auto newTag = [&] {
    return entity("Tag")->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(ec, gid,
                                                                                                        nullptr);
  };
  const Case cases[] = {
      {"deleted, never fetched",
       [&] {
         id tag = newTag();
         ec->recordObject_globalID(tag, gid);
         remove(tag);
       },
       "recordDeleteForObject:: " + context() + " failed to find a snapshot for OV with Global ID:" + describe(gid) +
           " that has been deleted from " + editingContext() +
           ". Cannot delete an object that has not been fetched from the database.\n"},
      {"inserted over a snapshot",
       [&] {
         dbc->database()->recordSnapshot_forGlobalID(row("{id = 500; name = old;}"), gid);
         ec->insertObject_withGlobalID(newTag(), gid);
       },
       "recordInsertForObject:: " + context() + " found a snapshot for OV with Global ID:" + describe(gid) +
           " that has been inserted into " + editingContext() +
           ". Cannot insert an object that is already in the database.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    Raised raised = raisedBy([&] { prepareAndRecord(); });
    EXPECT_EQ(raised.name, kInternal);
    EXPECT_EQ(raised.reason, c.reason);
    endSave();
    ec->revert();
  }
}

// One save with an update, a delete and an insert: each object gets the
// operator of its change, the update its new values, the insert its key.
TEST_F(SaveRecording, EachChangedObjectGetsItsOperation) {
  id changed = fetched("Tag", "{id = 101; name = a;}");
  id gone = fetched("Tag", "{id = 102; name = b;}");
  id added = inserted("Tag", "{name = c;}");
  set(changed, "name", s("a2"));
  remove(gone);
  prepareAndRecord();

  OVDatabaseOperation* update = operationFor(changed);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->databaseOperator(), OVDatabaseUpdateOperator);
  EXPECT_EQ(valueIn(update->newRow(), "name"), "a2");
  EXPECT_EQ(valueIn(dbc->_currentCommittedSnapshotForObject(changed), "name"), "a");

  OVDatabaseOperation* del = operationFor(gone);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->databaseOperator(), OVDatabaseDeleteOperator);

  OVDatabaseOperation* insert = operationFor(added);
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->databaseOperator(), OVDatabaseInsertOperator);
  EXPECT_EQ(insert->dbSnapshot()->count(), 0u);
  EXPECT_EQ(valueIn(insert->newRow(), "name"), "c");
  EXPECT_NE(valueIn(insert->newRow(), "id"), "NULL");
  EXPECT_NE(valueIn(insert->newRow(), "id"), "nil");
  EXPECT_EQ(dbc->_currentCommittedSnapshotForObject(added)->count(), 0u);
  EXPECT_EQ(operations().size(), 3u);
}

// A to-many relationship that gained a member records its new snapshot in
// the source's operation: the members' global IDs, or the null object while
// one of them is not saved yet; nothing while to-many caching is off.
TEST_F(SaveRecording, NewToManySnapshots) {
  struct Case {
    const char* name;
    long long master;  // keys of its own, so that no case finds another's rows
    bool newMember;
    bool caching;
    std::string expected;  // the recorded value: "gids" for the array, "nil" for none
  };
  const Case cases[] = {
      {"saved member added", 110, false, true, "gids"},
      {"unsaved member added", 120, true, true, "NULL"},
      {"caching off", 130, false, false, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string m = std::to_string(c.master);
    std::string d1 = std::to_string(c.master + 100), d2 = std::to_string(c.master + 101);
    id master = fetched("Master", ("{id = " + m + "; name = m;}").c_str());
    filled(master, "details", {("{id = " + d1 + "; masterId = " + m + "; name = d1;}").c_str()});
    id member = c.newMember ? inserted("Detail", "{name = d2;}")
                            : fetched("Detail", ("{id = " + d2 + "; masterId = NULL; name = d2;}").c_str());
    addTo(master, "details", member);
    OVDatabaseContext::class_()->_setUseToManyCaching(c.caching);
    Raised raised = raisedBy([&] { prepareAndRecord(); });
    OVDatabaseContext::class_()->_setUseToManyCaching(YES);
    ASSERT_EQ(raised.reason, "");
    OVDatabaseOperation* op = operationFor(master);
    ASSERT_NE(op, nullptr);
    if (c.expected == "gids") {
      KSArray* gids = ks::as<KSArray>(op->toManySnapshots()->objectForKey(s("details")));
      ASSERT_NE(gids, nullptr);
      ASSERT_EQ(gids->count(), 2u);
      EXPECT_TRUE(ks::rootFace(gids->objectAtIndex(0))->isEqual(gidOf("Detail", c.master + 100)));
      EXPECT_TRUE(ks::rootFace(gids->objectAtIndex(1))->isEqual(gidOf("Detail", c.master + 101)));
    } else {
      EXPECT_EQ(valueIn(op->toManySnapshots(), "details"), c.expected);
    }
    endSave();
    ec->revert();
  }
}

// A change of an object of another database goes through the coordinator
// to the context that owns it.
TEST_F(SaveRecording, UpdateOfAnotherStoresObjectIsForwarded) {
  OVDatabaseContext* remote = addModel(
      "{name = Remote; adaptorName = SaveTest; connectionDictionary = {remote = Y;}; entities = ("
      "{name = Note; className = OVGenericRecord; externalName = NOTE;"
      " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
      "  {name = text; columnName = TEXT; valueClassName = KSString;});"
      " primaryKeyAttributes = (id); classProperties = (text);});}");
  ASSERT_NE(remote, dbc);
  ks::as<TestAdaptor>(remote->database()->adaptor())->script().addResultSet({row("{id = 7; text = t;}")});
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s("Note"), nullptr,
                                                                                              nullptr);
  id note = remote->objectsWithFetchSpecification_editingContext(fetch, ec)->objectAtIndex(0);
  id tag = fetched("Tag", "{id = 101; name = a;}");
  EXPECT_FALSE(dbc->isObjectStoreForObject(note));
  EXPECT_TRUE(dbc->isObjectStoreForObject(tag));

  prepare();
  remote->prepareForSaveWithCoordinator_editingContext(coordinator, ec);
  dbc->recordUpdateForObject_changes(note, row("{text = changed;}"));
  OVDatabaseOperation* op = remote->databaseOperationForGlobalID(ec->globalIDForObject(note));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->databaseOperator(), OVDatabaseUpdateOperator);
  EXPECT_EQ(valueIn(op->newRow(), "text"), "changed");
  EXPECT_EQ(operationFor(note), nullptr);
}

// A fault asked only for its primary-key values answers from its global ID
// and stays a fault; any other key (or more keys than the key has) fires it.
TEST_F(SaveRecording, FaultAnswersKeyValuesWithoutFiring) {
  struct Case {
    const char* name;
    long long key;  // a fault of its own for each case
    std::vector<const char*> keys;
    bool fires;
  };
  const Case cases[] = {
      {"key only", 150, {"id"}, false},
      {"key and name", 151, {"id", "name"}, true},
      {"more keys than the key has", 152, {"id", "id"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key = std::to_string(c.key);
    id fault = ec->faultForGlobalID_editingContext(gidOf("Master", c.key), ec);
    ASSERT_TRUE(OVFault::class_()->isFault(fault));
    script().addResultSet({row(("{id = " + key + "; name = fetched;}").c_str())});
    KSMutableArray* keys = KSMutableArray::class_()->array();
    for (const char* name : c.keys) keys->addObject(s(name));
    uint32_t selects = script().calls["selectAttributes:fetchSpecification:lock:entity:"];
    prepare();
    KSDictionary* values = dbc->valuesForKeys_object(keys, fault);
    EXPECT_EQ(valueIn(values, "id"), key);
    EXPECT_EQ(valueIn(values, "name"), c.keys.size() == 2 && std::string(c.keys[1]) == "name" ? "fetched" : "nil");
    EXPECT_EQ(OVFault::class_()->isFault(fault), !c.fires);
    EXPECT_EQ(script().calls["selectAttributes:fetchSpecification:lock:entity:"] - selects, c.fires ? 1u : 0u);
    endSave();
    if (!c.fires) script().takeResultSet();
  }
}

}  // namespace

}  // namespace save_recording_test
