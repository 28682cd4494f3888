// The database context's creation and settings, its update strategy, the
// transaction messages it passes on, and the database channel's basics.
#include <gtest/gtest.h>

#include <string>

#include "database_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVKeyGlobalID.h"

// A test context whose createAdaptorChannel answers nil.
struct DBCNoChannelContext : TestAdaptorContext {
  KS_CLASS_FACE(DBCNoChannelContext)
};

namespace {
OVAdaptorChannel* noChannel(DBCNoChannelContext*, SEL) { return nullptr; }
}  // namespace

KS_CLASS_DEFINITION(DBCNoChannelContext, TestAdaptorContext);
KS_REGISTER_CLASS(DBCNoChannelContext, {ks::method<noChannel>("createAdaptorChannel")}, {}, {});

namespace dbctest {
namespace {

using ks::str;

std::string hex(id object) { return describe(ks::format("0x%x", object)); }

class DatabaseContextBasics : public DatabaseContextTest {
 protected:
  OVDatabaseContext* contextOf(OVModel* model) {
    OVDatabase* database = OVDatabase::class_()->alloc()->initWithModel(model)->autorelease();
    return OVDatabaseContext::class_()->alloc()->initWithDatabase(database)->autorelease();
  }
  testadaptor::Script& script(OVDatabaseContext* context) {
    return ks::as<TestAdaptor>(context->database()->adaptor())->script();
  }
};

TEST_F(DatabaseContextBasics, AMissingAdaptorContextOrChannelIsReportedWithBothParties) {
  // The "None" adaptor makes no contexts.
  OVModel* none = addModel("Nothing", "{}", "NothingE");
  none->setAdaptorName(str<"None">());
  OVDatabase* database = OVDatabase::class_()->alloc()->initWithModel(none)->autorelease();
  Raised noContext = raisedBy([&] { OVDatabaseContext::class_()->alloc()->initWithDatabase(database); });
  EXPECT_EQ(noContext.name, "KSInternalInconsistencyException");
  EXPECT_EQ(noContext.reason, "initWithDatabase:: OVDatabase " + hex(database) +
                                  " is unable to obtain new context from OVNoneAdaptor " + hex(database->adaptor()));
  EXPECT_EQ(database->registeredContexts(), nullptr);

  OVDatabaseContext* context = contextOf(addModel("Wanted", "{db = a;}", "WantedE"));
  OVAdaptorContext* adaptorContext = context->adaptorContext();
  adaptorContext->isa = DBCNoChannelContext::class_();  // no field of its own: the class may change in place
  Raised noChannel = raisedBy([&] { OVDatabaseChannel::class_()->alloc()->initWithDatabaseContext(context); });
  EXPECT_EQ(noChannel.name, "KSInternalInconsistencyException");
  EXPECT_EQ(noChannel.reason, "initWithDatabaseContext:: OVDatabaseContext " + hex(context) +
                                  " is unable to obtain new channel from DBCNoChannelContext " + hex(adaptorContext));
  adaptorContext->isa = TestAdaptorContext::class_();
}

TEST_F(DatabaseContextBasics, ANewContextIsRegisteredWithItsDatabaseAndHasToManyLayersOnlyWhileCachingIsOn) {
  OVModel* model = addModel("Wanted", "{db = a;}", "WantedE");
  for (bool caching : {true, false}) {
    SCOPED_TRACE(caching ? "caching on" : "caching off");
    OVDatabaseContext::class_()->_setUseToManyCaching(caching);
    OVDatabaseContext* context = contextOf(model);
    OVDatabaseContext::class_()->_setUseToManyCaching(YES);
    EXPECT_EQ(context->_uniqueArrayStack != nullptr, caching);
    EXPECT_NE(context->_uniqueStack, nullptr);
    EXPECT_NE(context->_deleteStack, nullptr);
    EXPECT_EQ(context->_currentGeneration, 1u);
    EXPECT_EQ(context->updateStrategy(), 0u);
    EXPECT_EQ(context->registeredChannels()->count(), 0u);
    EXPECT_EQ(context->database()->registeredContexts()->lastObject(), context);
    EXPECT_EQ(context->adaptorContext()->adaptor(), context->database()->adaptor());
  }
  EXPECT_TRUE(_OVDatabaseContextUsesToManyCaching());
}

TEST_F(DatabaseContextBasics, PessimisticLockingIsRefusedOnceTheDatabaseHoldsASnapshot) {
  OVDatabaseContext* context = contextOf(addModel("Wanted", "{db = a;}", "WantedE"));
  struct Case {
    const char* name;
    bool snapshot;
    OVUpdateStrategy asked;
    bool refused;
  };
  const Case cases[] = {
      {"fresh database: pessimistic", false, 1, false},
      {"fresh database: back to 0", false, 0, false},
      {"any other value is stored", false, 7, false},
      {"a snapshot held: pessimistic refused", true, 1, true},
      {"a snapshot held: 0 still taken", true, 0, false},
  };
  id key = str<"1">();
  OVGlobalID* gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(str<"WantedE">(), &key, 1, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.snapshot) context->database()->recordSnapshot_forGlobalID(dict("{id = 1;}"), gid);
    OVUpdateStrategy before = context->updateStrategy();
    Raised raised = raisedBy([&] { context->setUpdateStrategy(c.asked); });
    if (c.refused) {
      EXPECT_EQ(raised.name, "KSInvalidArgumentException");
      EXPECT_EQ(raised.reason, "setUpdateStrategy: -- OVDatabaseContext " + hex(context) +
                                   ": Unable to change update strategy to 'Pessimistic' once objects have been fetched. "
                                   "Invoke -invalidateAllObjects before calling this method or set strategy before "
                                   "fetching.");
      EXPECT_EQ(context->updateStrategy(), before);
    } else {
      EXPECT_EQ(raised.name, "") << raised.reason;
      EXPECT_EQ(context->updateStrategy(), c.asked);
    }
  }
}

TEST_F(DatabaseContextBasics, TransactionsPassToTheAdaptorContextAndEndOnlyWhenOneIsOpen) {
  OVDatabaseContext* context = contextOf(addModel("Wanted", "{db = a;}", "WantedE"));
  EXPECT_FALSE(context->canNestTransactions());
  EXPECT_FALSE(context->hasBusyChannels());
  struct Step {
    const char* name;
    void (OVDatabaseContext::*message)();
    const char* sent;  // what the adaptor context was asked, "" for nothing
    uint32_t level;    // nesting level and snapshot layers afterwards
  };
  const Step steps[] = {
      {"commit without a transaction", &OVDatabaseContext::commitTransaction, "", 0},
      {"rollback without a transaction", &OVDatabaseContext::rollbackTransaction, "", 0},
      {"begin", &OVDatabaseContext::beginTransaction, "beginTransaction", 1},
      {"commit", &OVDatabaseContext::commitTransaction, "commitTransaction", 0},
      {"begin again", &OVDatabaseContext::beginTransaction, "beginTransaction", 1},
      {"rollback", &OVDatabaseContext::rollbackTransaction, "rollbackTransaction", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    std::vector<std::string>& log = script(context).log;
    size_t logged = log.size();
    (context->*s.message)();
    if (*s.sent) {
      ASSERT_EQ(log.size(), logged + 1);
      EXPECT_EQ(log.back(), s.sent);
    } else {
      EXPECT_EQ(log.size(), logged);
    }
    EXPECT_EQ(context->transactionNestingLevel(), s.level);
    EXPECT_EQ(context->_uniqueStack->count(), s.level);
  }
}

TEST_F(DatabaseContextBasics, AChannelOpensOnceAndCancelsOnlyAFetchInProgress) {
  OVDatabaseContext* context = contextOf(addModel("Wanted", "{db = a;}", "WantedE"));
  OVDatabaseChannel* channel = context->availableChannel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->databaseContext(), context);
  EXPECT_TRUE(isOpen(channel));
  channel->_openChannel();  // already open: not asked again
  testadaptor::Script& log = script(context);
  EXPECT_EQ(log.calls["openChannel"], 1u);
  EXPECT_EQ(log.calls["cancelFetch"], 0u);
  channel->cancelFetch();  // nothing in progress
  EXPECT_EQ(log.calls["cancelFetch"], 0u);
  setBusy(channel, true);
  EXPECT_TRUE(channel->isFetchInProgress());
  EXPECT_TRUE(context->hasBusyChannels());
  channel->cancelFetch();
  EXPECT_EQ(log.calls["cancelFetch"], 1u);
  EXPECT_FALSE(channel->isFetchInProgress());
  channel->_closeChannel();
  EXPECT_FALSE(isOpen(channel));
  EXPECT_EQ(log.calls["closeChannel"], 1u);
}

}  // namespace
}  // namespace dbctest

namespace dbctest {
namespace {

class DatabaseChannelEntity : public DatabaseContextTest {};

TEST_F(DatabaseChannelEntity, TheCurrentEntityBringsTheStoresOfTheModelsItsRelationshipsReach) {
  OVModel* customers = addModel("Customers", "{db = c;}", "Customer");
  OVModel* orders = addModel("Orders", "{db = o;}", "Item");
  OVEntity* order = OVEntity::class_()->alloc()->initWithPropertyList_owner(
      dict("{name = Order; className = OVGenericRecord; primaryKeyAttributes = (id);"
           " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
           " {name = customerID; columnName = CUSTOMER_ID; valueClassName = KSNumber;});"
           " relationships = ({name = customer; destination = Customer; isToMany = N; joinSemantic = OVInnerJoin;"
           " joins = ({sourceAttribute = customerID; destinationAttribute = id;});});}"),
      orders);
  orders->addEntity(order);
  order->release();
  OVEntity* item = orders->entityNamed(str<"Item">());
  OVDatabaseContext* context =
      OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(orders, coordinator);
  OVDatabaseChannel* channel = context->availableChannel();
  channel->setCurrentEditingContext(ec);
  EXPECT_EQ(channel->currentEditingContext(), ec);
  EXPECT_EQ(contexts().size(), 1u);  // the coordinator holds the context once

  struct Step {
    const char* name;
    OVEntity* entity;
    size_t contexts;        // database contexts of the coordinator afterwards
    bool samePropertyList;  // _propertiesToFetch answers the array it answered before
  };
  const Step steps[] = {
      {"an entity without relationships", item, 1, false},
      {"the same entity again keeps the property cache", item, 1, true},
      {"a relationship into another model brings its store", order, 2, false},
      {"again: nothing new", order, 2, true},
  };
  KSArray* previous = nullptr;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    channel->setCurrentEntity(s.entity);
    EXPECT_EQ(channel->_currentEntity, s.entity);
    KSArray* properties = channel->_propertiesToFetch();
    EXPECT_EQ(properties == previous, s.samePropertyList);
    EXPECT_EQ(properties->count(), s.entity->_attributesToFetch_()->count());
    previous = properties;
    EXPECT_EQ(contexts().size(), s.contexts);
  }
  EXPECT_TRUE(holdsModel(contexts()[1], customers));
}

}  // namespace
}  // namespace dbctest
