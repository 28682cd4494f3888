// Editing models: adding entities and stored procedures with their
// messages, removing a procedure from exactly the operations that used it,
// renaming, model groups and their sub-entity links, the name conversions,
// and threads racing to build one stub.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/tests/run_threads.h"

namespace model_editing_test {

namespace fs = std::filesystem;
using modeltest::ModelTest;
using modeltest::S;

// Counts OVEntityLoadedNotification.
struct LoadCounter : KSObject {
  KS_CLASS_FACE(LoadCounter)
};

namespace {

std::atomic<int> loads{0};
void entityLoaded(LoadCounter*, SEL, id) { loads++; }

}  // namespace

KS_CLASS_DEFINITION(LoadCounter, KSObject);
KS_REGISTER_CLASS(LoadCounter, {ks::method<entityLoaded>("entityLoaded:")});

namespace {

OVEntity* newEntity(const char* name) {
  OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
  entity->setName(S(name));
  return entity;
}

OVStoredProcedure* newProcedure(const char* name) {
  return OVStoredProcedure::class_()->alloc()->initWithName(name ? S(name) : nullptr)->autorelease();
}

class ModelEditing : public ModelTest {};

TEST_F(ModelEditing, AddEntityRefusesWithItsMessages) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  OVModel* other = OVModel::class_()->alloc()->init();
  OVEntity* elsewhere = newEntity("Elsewhere");
  other->addEntity(elsewhere);
  struct Case {
    OVEntity* entity;
    std::string reason;
  } cases[] = {
      {nullptr, "addEntity:: entity is nil !\n"},
      {elsewhere, "addEntity:: entity has a different model\n"},
      // Person is held only as a stub: no file has been read for it.
      {newEntity("Person"), "addEntity:: Cannot register two entities with the same name\n"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { model->addEntity(c.entity); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, c.reason);
  }
  EXPECT_EQ(model->_instantiatedEntities()->count(), 0u);
  OVEntity* fresh = newEntity("Fresh");
  model->addEntity(fresh);
  EXPECT_EQ(fresh->model(), model);
  EXPECT_EQ(model->entityNamed(S("Fresh")), fresh);
  model->removeEntity(fresh);
  EXPECT_FALSE(fresh->model());
  EXPECT_FALSE(model->entityNamed(S("Fresh")));
  other->release();
  model->release();
}

TEST_F(ModelEditing, AddStoredProcedureRefusesWithItsMessages) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  OVModel* other = OVModel::class_()->alloc()->init();
  OVStoredProcedure* elsewhere = newProcedure("elsewhere");
  other->addStoredProcedure(elsewhere);
  struct Case {
    OVStoredProcedure* procedure;
    std::string reason;
  } cases[] = {
      {nullptr, "addStoredProcedure: storedProcedure is nil !\n"},
      {newProcedure(nullptr), "addStoredProcedure: storedProcedure doesn't have a valid name: *nil*\n"},
      {elsewhere, "addStoredProcedure: storedProcedure has a different model\n"},
      // Held only by name until now.
      {newProcedure("nextPartyKey"),
       "addStoredProcedure: Cannot register two stored procedures with the name \"nextPartyKey\""},
  };
  for (const Case& c : cases) EXPECT_EQ(raisedBy([&] { model->addStoredProcedure(c.procedure); }).reason, c.reason);
  model->addStoredProcedure(newProcedure("another"));
  EXPECT_EQ(text(model->storedProcedureNames()->componentsJoinedByString(S(","))), "another,nextPartyKey");
  other->release();
  model->release();
}

TEST_F(ModelEditing, RemovingAProcedureClearsExactlyTheOperationsThatUsedIt) {
  OVModel* model = OVModel::class_()->alloc()->init();
  OVStoredProcedure* gone = newProcedure("gone");
  OVStoredProcedure* kept = newProcedure("kept");
  model->addStoredProcedure(gone);
  model->addStoredProcedure(kept);
  OVEntity* a = newEntity("A");
  OVEntity* b = newEntity("B");
  model->addEntity(a);
  model->addEntity(b);
  a->setStoredProcedure_forOperation(gone, OVInsertProcedureOperation);
  a->setStoredProcedure_forOperation(kept, OVDeleteProcedureOperation);
  b->setStoredProcedure_forOperation(gone, OVNextPrimaryKeyProcedureOperation);
  b->setStoredProcedure_forOperation(kept, OVFetchAllProcedureOperation);
  model->removeStoredProcedure(gone);
  EXPECT_FALSE(a->storedProcedureForOperation(OVInsertProcedureOperation));
  EXPECT_FALSE(b->storedProcedureForOperation(OVNextPrimaryKeyProcedureOperation));
  EXPECT_EQ(a->storedProcedureForOperation(OVDeleteProcedureOperation), kept);
  EXPECT_EQ(b->storedProcedureForOperation(OVFetchAllProcedureOperation), kept);
  EXPECT_FALSE(gone->model());
  EXPECT_EQ(text(model->storedProcedureNames()->componentsJoinedByString(S(","))), "kept");
  model->release();
}

TEST_F(ModelEditing, AnEntitysNewNameReachesItsFetchSpecifications) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  OVEntity* party = model->entityNamed(S("Party"));
  party->setName(S("Actor"));
  EXPECT_EQ(text(party->fetchSpecificationNamed(S("byName"))->entityName()), "Actor");
  model->release();
}

TEST_F(ModelEditing, AGroupFindsEntitiesAcrossModelsAndRefusesClashes) {
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init();
  OVModel* sample = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(sample);
  group->addModel(sample);
  EXPECT_EQ(sample->modelGroup(), group);
  OVModel* other = OVModel::class_()->alloc()->init();
  other->setName(S("Other"));
  other->addEntity(newEntity("Ledger"));
  group->addModel(other);
  // The sub-entity link recorded while the stubs were read went to the group.
  EXPECT_EQ(group->entityNamed(S("Person"))->parentEntity(), group->entityNamed(S("Party")));
  EXPECT_EQ(group->entityNamed(S("Ledger"))->model(), other);
  OVModel* clash = OVModel::class_()->alloc()->init();
  clash->setName(S("Clash"));
  clash->addEntity(newEntity("Party"));
  Raised raised = raisedBy([&] { group->addModel(clash); });
  EXPECT_NE(raised.reason.find("has an entity name conflict"), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find("Party"), std::string::npos);
  EXPECT_EQ(raised.reason.find("Ledger"), std::string::npos);
  Raised twice = raisedBy([&] { group->addModel(other); });
  EXPECT_NE(twice.reason.find("Illegal attempt to add model named 'Other' more than once."), std::string::npos);
  group->removeModel(other);
  EXPECT_FALSE(group->modelNamed(S("Other")));
  EXPECT_FALSE(other->modelGroup());
  clash->release();
  other->release();
  group->release();
  sample->release();
}

TEST_F(ModelEditing, UnbindingTurnsBuiltEntitiesBackIntoCompleteStubs) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  OVEntity* party = model->entityNamed(S("Party"));
  ASSERT_TRUE(party);
  party->setExternalName(S("PARTIES"));
  EXPECT_EQ(model->_instantiatedEntities()->count(), 2u);  // Person came with its parent
  EXPECT_EQ(party->subEntities()->count(), 1u);
  model->unbindFromExternalReferences();
  EXPECT_EQ(model->_instantiatedEntities()->count(), 0u);
  OVEntity* rebuilt = model->entityNamed(S("Party"));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(text(rebuilt->externalName()), "PARTIES");
  EXPECT_EQ(model->entityNamed(S("Person"))->parentEntity(), rebuilt);
  EXPECT_EQ(rebuilt->subEntities()->count(), 1u);
  model->release();
}

// ---- Names.

TEST(ModelNames, DatabaseNamesConvertBothWays) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* from;
    bool flag;
    const char* internal;  // nameForExternalName with "_"
  } toInternal[] = {
      {"ORDER_LINE", true, "OrderLine"},
      {"ORDER_LINE", false, "orderLine"},
      {"order_line", true, "OrderLine"},
      {"OrderLine", false, "OrderLine"},  // mixed case, no "_": unchanged
      {"_LEADING", false, "Leading"},
  };
  for (const Case& c : toInternal)
    EXPECT_EQ(text(KSString::class_()->nameForExternalName_separatorString_initialCaps(S(c.from), S("_"), c.flag)),
              c.internal)
        << c.from;
  struct Back {
    const char* from;
    bool caps;
    const char* external;
  } toExternal[] = {{"orderLine", true, "ORDER_LINE"}, {"orderLine", false, "order_line"}};
  for (const Back& c : toExternal)
    EXPECT_EQ(text(KSString::class_()->externalNameForInternalName_separatorString_useAllCaps(S(c.from), S("_"), c.caps)),
              c.external)
        << c.from;
}

TEST(ModelNames, BeautifyNamesRenamesEveryEntity) {
  ks::AutoreleasePool pool;
  OVModel* model = OVModel::class_()->alloc()->init();
  model->addEntity(newEntity("ORDER_LINE"));
  model->addEntity(newEntity("CUSTOMER"));
  model->beautifyNames();
  EXPECT_EQ(text(model->entityNames()->componentsJoinedByString(S(","))), "Customer,OrderLine");
  model->release();
}

// ---- Threads.

TEST_F(ModelEditing, ThreadsRacingToOneStubBuildItOnce) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  LoadCounter* counter = LoadCounter::class_()->alloc()->init();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      counter, ks::sel<"entityLoaded:">(), OVEntityLoadedNotification, nil);
  loads = 0;
  OVEntity* seen[8] = {};
  runOnThreads(8, [&](int i) { seen[i] = model->entityNamed(S("Person")); });
  ASSERT_TRUE(seen[0]);
  for (OVEntity* entity : seen) EXPECT_EQ(entity, seen[0]);
  // Person and, through it, its parent Party: each built once.
  EXPECT_EQ(loads.load(), 2);
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(counter);
  counter->release();
  model->release();
}

}  // namespace

}  // namespace model_editing_test
