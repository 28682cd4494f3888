// Adaptor channels on the test adaptor: the one-row checks, locking a row
// against its snapshot, performing operations alone and in batches with the
// delegate's hooks, row dictionaries on their three roads, and archived
// values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "test_adaptor.h"

namespace adaptor_channel_test {

// What a batch delegate is told and answers.
struct AdaptorChannelTestDelegate : KSObject {
  KS_CLASS_FACE(AdaptorChannelTestDelegate)
};

namespace {

using reltest::S;
using testadaptor::TestStack;

KSNumber* num(long long n) { return KSNumber::class_()->numberWithLongLong(n); }

// EMP, keyed by id, with name and salary.
OVEntity* emp() {
  return reltest::entity(
      reltest::modelFrom("{name = M; connectionDictionary = {database = emp;};"
                         " entities = ({name = EMP; externalName = EMP; primaryKeyAttributes = (id);"
                         " classProperties = (id, name, salary);"
                         " attributes = ({name = id; columnName = ID;}, {name = name; columnName = NAME;},"
                         " {name = salary; columnName = SALARY;});});}"),
      "EMP");
}

OVQualifier* idIs(long long n) { return OVQualifier::class_()->qualifierWithQualifierFormat(S("id = %@"), num(n)); }

KSDictionary* row(std::initializer_list<std::pair<const char*, id>> values) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : values) d->setObject_forKey(value, S(key));
  return d;
}

// "<selector> -- TestAdaptorChannel 0x<address>: <rest>".
std::string messageOf(const char* selector, OVAdaptorChannel* channel, const std::string& rest) {
  char address[32];
  std::snprintf(address, sizeof address, "%lx", reinterpret_cast<unsigned long>(channel));
  return std::string(selector) + " -- TestAdaptorChannel 0x" + address + ": " + rest;
}

std::string failureKind(const Raised& raised) {
  if (!raised.userInfo) return "none";
  return describe(ks::as<KSDictionary>(raised.userInfo)->objectForKey(OVAdaptorFailureKey));
}

TEST(AdaptorChannel, OneRowUpdateAndDeleteByCount) {
  struct Case {
    bool update;
    uint32_t count;
    const char* reason;  // empty: no exception
    const char* kind;    // the OVAdaptorFailureKey value, or "none"
  } cases[] = {
      {true, 1, "", ""},
      {true, 0, "method failed to update row in database", "OVAdaptorOptimisticLockingFailure"},
      {true, 2, "method updated 2 rows, it is only permitted to update 1 row", "none"},
      {false, 1, "", ""},
      {false, 0, "method failed to delete row in database", "OVAdaptorOptimisticLockingFailure"},
      {false, 2, "method deleted 2 rows, it is only permitted to update 1 row", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.update ? "update " : "delete ") + std::to_string(c.count));
    ks::AutoreleasePool pool;
    TestStack stack;
    OVEntity* entity = emp();
    stack.script().counts = {c.count};
    Raised raised = raisedBy([&] {
      if (c.update)
        stack.channel->updateValues_inRowDescribedByQualifier_entity(row({{"name", S("Ann")}}), idIs(7), entity);
      else
        stack.channel->deleteRowDescribedByQualifier_entity(idIs(7), entity);
    });
    ASSERT_EQ(stack.script().log.size(), 1u);
    if (!*c.reason) {
      EXPECT_EQ(raised.name, "");
      continue;
    }
    const char* selector =
        c.update ? "updateValues:inRowDescribedByQualifier:entity:" : "deleteRowDescribedByQualifier:entity:";
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason, messageOf(selector, stack.channel, c.reason));
    EXPECT_EQ(failureKind(raised), c.kind);
  }
}

TEST(AdaptorChannel, LockingComparesTheLockedRowWithTheSnapshot) {
  struct Case {
    const char* name;
    bool keyOnly;                            // nil attributes: the primary key alone
    std::vector<KSDictionary*> (*rows)();    // what the select finds
    KSDictionary* (*snapshot)();
    const char* reason;  // empty: locked
    const char* kind;
    std::vector<std::string> tail;  // the log after the select
  } cases[] = {
      {"key only, other values differ", true, [] { return std::vector<KSDictionary*>{row({{"id", num(7)}})}; },
       [] { return row({{"id", num(7)}, {"name", S("Ann")}}); }, "", "", {}},
      {"null matches null", false,
       [] { return std::vector<KSDictionary*>{row({{"id", num(7)}, {"name", OVNull::class_()->null()}})}; },
       [] { return row({{"id", num(7)}, {"name", OVNull::class_()->null()}}); }, "", "", {}},
      {"no row", true, [] { return std::vector<KSDictionary*>{}; }, [] { return row({{"id", num(7)}}); },
       "lock operation failed to select any rows", "OVAdaptorOptimisticLockingFailure", {}},
      {"two rows", true, [] { return std::vector<KSDictionary*>{row({{"id", num(7)}}), row({{"id", num(7)}})}; },
       [] { return row({{"id", num(7)}}); }, "lock operation locked more than one row", "none", {"cancelFetch"}},
      {"changed value", false,
       [] { return std::vector<KSDictionary*>{row({{"id", num(7)}, {"name", S("Bob")}})}; },
       [] { return row({{"id", num(7)}, {"name", S("Ann")}}); },
       "lock operation fetched row with different values than snapshot", "OVAdaptorOptimisticLockingFailure", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    TestStack stack;
    OVEntity* entity = emp();
    KSArray* attributes = nil;
    if (!c.keyOnly)
      attributes = KSArray::class_()->arrayWithObjects(entity->attributeNamed(S("id")),
                                                       entity->attributeNamed(S("name")));
    stack.script().addResultSet(c.rows());
    Raised raised = raisedBy([&] {
      stack.channel->lockRowComparingAttributes_entity_qualifier_snapshot(attributes, entity, idIs(7), c.snapshot());
    });
    std::vector<std::string> expected = {
        "beginTransaction",
        std::string("selectAttributes:fetchSpecification:lock:entity: EMP (") + (c.keyOnly ? "id" : "id, name") +
            ") lock " + describe(idIs(7))};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(stack.script().log, expected);
    EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
    if (!*c.reason) {
      EXPECT_EQ(raised.name, "");
      continue;
    }
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason, messageOf("lockRowComparingAttributes:entity:qualifier:snapshot:", stack.channel,
                                       c.reason));
    EXPECT_EQ(failureKind(raised), c.kind);
  }
}

TEST(AdaptorChannel, LockingInsideAnOpenTransactionBeginsNone) {
  ks::AutoreleasePool pool;
  TestStack stack;
  OVEntity* entity = emp();
  stack.context->beginTransaction();
  stack.script().addResultSet({row({{"id", num(1)}})});
  stack.channel->lockRowComparingAttributes_entity_qualifier_snapshot(nil, entity, idIs(1), row({{"id", num(1)}}));
  EXPECT_EQ(stack.script().calls["beginTransaction"], 1u);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
}

OVAdaptorOperation* operation(OVEntity* entity, int32_t op, KSDictionary* values = nil, OVQualifier* qualifier = nil) {
  OVAdaptorOperation* made = OVAdaptorOperation::class_()->alloc()->initWithEntity(entity)->autorelease();
  made->setAdaptorOperator(static_cast<OVAdaptorOperator>(op));
  made->setChangedValues(values);
  made->setQualifier(qualifier);
  return made;
}

TEST(AdaptorChannel, OneOperationByItsOperator) {
  struct Case {
    int32_t op;
    std::vector<std::string> after;  // the log after "beginTransaction"
  } cases[] = {
      {0, {"selectAttributes:fetchSpecification:lock:entity: EMP (id) lock (id = 3)"}},
      {1, {"insertRow:forEntity: EMP {id = 3; name = Ann}"}},
      {2, {"updateValues:inRowsDescribedByQualifier:entity: EMP {id = 3; name = Ann} (id = 3)"}},
      {3, {"deleteRowsDescribedByQualifier:entity: EMP (id = 3)"}},
      {4, {"executeStoredProcedure:withValues: nextKey {id = 3; name = Ann}",
           "returnValuesForLastStoredProcedureInvocation"}},
      {5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    ks::AutoreleasePool pool;
    TestStack stack;
    OVAdaptorOperation* op = operation(emp(), c.op, row({{"id", num(3)}, {"name", S("Ann")}}), idIs(3));
    op->setStoredProcedure(OVStoredProcedure::class_()->alloc()->initWithName(S("nextKey"))->autorelease());
    // The lock compares the key with the changed values, which hold it.
    stack.script().addResultSet({row({{"id", num(3)}})});
    stack.channel->performAdaptorOperation(op);
    std::vector<std::string> expected = {"beginTransaction"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(stack.script().log, expected);
    EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
  }
}

// What the batch delegate does, set by each test.
struct DelegateScript {
  bool emptyList = false;
  bool answerNil = false;
  KSException* answer = nil;  // answered from the after-hook when set
  int afterCalls = 0;
  KSArray* toldOperations = nil;
  KSException* toldException = nil;
};
DelegateScript* delegateScript = nullptr;

KSArray* willPerform(AdaptorChannelTestDelegate*, SEL, id, KSArray* operations) {
  return delegateScript->emptyList ? KSArray::class_()->array() : operations;
}

KSException* didPerform(AdaptorChannelTestDelegate*, SEL, id, KSArray* operations, KSException* exception) {
  delegateScript->afterCalls++;
  delegateScript->toldOperations = operations;
  delegateScript->toldException = exception;
  if (delegateScript->answerNil) return nil;
  return delegateScript->answer ? delegateScript->answer : exception;
}

class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    delegateScript = &script;
    entity = emp();
    for (int i = 1; i <= 3; i++) {
      ops[i - 1] = operation(entity, OVAdaptorInsertOperator, row({{"id", num(i)}}));
      list->addObject(ops[i - 1]);
    }
  }
  void TearDown() override { delegateScript = nullptr; }
  void useDelegate() {
    stack.channel->setDelegate(AdaptorChannelTestDelegate::class_()->alloc()->init()->autorelease());
  }
  std::vector<std::string> inserts() {
    std::vector<std::string> done;
    for (const std::string& line : stack.script().log)
      if (line.rfind("insertRow:", 0) == 0) done.push_back(line);
    return done;
  }

  ks::AutoreleasePool pool;
  TestStack stack;
  DelegateScript script;
  OVEntity* entity = nil;
  OVAdaptorOperation* ops[3] = {};
  KSMutableArray* list = KSMutableArray::class_()->array();
};

TEST_F(Batch, AdaptorFailureStopsTheBatchAndIsRaisedWithTheOperations) {
  KSDictionary* info = row({{"detail", S("kept")}});
  stack.script().failAt("insertRow:forEntity:", 2, nil, "no room", info);
  Raised raised = raisedBy([&] { stack.channel->performAdaptorOperations(list); });
  EXPECT_EQ(inserts(), (std::vector<std::string>{"insertRow:forEntity: EMP {id = 1}", "insertRow:forEntity: EMP {id = 2}"}));
  EXPECT_EQ(ops[0]->exception(), nil);
  ASSERT_NE(ops[1]->exception(), nil);
  EXPECT_EQ(text(ops[1]->exception()->reason()), "no room");
  EXPECT_EQ(ops[2]->exception(), nil);
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(raised.reason, "no room");
  KSDictionary* raisedInfo = ks::as<KSDictionary>(raised.userInfo);
  ASSERT_NE(raisedInfo, nil);
  EXPECT_EQ(raisedInfo->objectForKey(OVAdaptorOperationsKey), ks::toId(list));
  EXPECT_EQ(raisedInfo->objectForKey(OVFailedAdaptorOperationKey), ks::toId(ops[1]));
  EXPECT_EQ(describe(raisedInfo->objectForKey(S("detail"))), "kept");
  // The caught exception itself is left as it was.
  EXPECT_EQ(ops[1]->exception()->userInfo(), ks::toId(info));
}

TEST_F(Batch, EachOperationRunsInAPoolOfItsOwn) {
  // Logging a request autoreleases its texts: without a pool per operation
  // the current pool would grow from one insert to the next.
  std::vector<uint32_t> pooled;
  stack.script().onCall = [&](const std::string& selector) {
    if (selector == "insertRow:forEntity:") pooled.push_back(KSAutoreleasePool::class_()->topAutoreleasePoolCount());
  };
  stack.channel->performAdaptorOperations(list);
  ASSERT_EQ(pooled.size(), 3u);
  EXPECT_EQ(pooled[0], pooled[1]);
  EXPECT_EQ(pooled[1], pooled[2]);
}

TEST_F(Batch, OtherExceptionsPassWithoutTheAfterHook) {
  useDelegate();
  stack.script().failAt("insertRow:forEntity:", 2, S("KSInvalidArgumentException"), "bad row");
  Raised raised = raisedBy([&] { stack.channel->performAdaptorOperations(list); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.userInfo, nil);
  EXPECT_EQ(ops[1]->exception(), nil);
  EXPECT_EQ(inserts().size(), 2u);
  EXPECT_EQ(script.afterCalls, 0);
}

TEST_F(Batch, DelegateHooks) {
  struct Case {
    const char* name;
    bool emptyList;
    bool fail;
    bool answerNil;
    bool answerException;
    size_t inserts;
    const char* raised;  // empty: nothing
  } cases[] = {
      {"empty list", true, false, false, false, 0, ""},
      {"nil answer swallows a failure", false, true, true, false, 2, ""},
      {"an exception answer fails a good batch", false, false, false, true, 3, "DelegateSaysNo"},
      {"failure passed on", false, true, false, false, 2, "OVGeneralAdaptorException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStack fresh;
    script = DelegateScript{c.emptyList, c.answerNil};
    if (c.answerException)
      script.answer = KSException::class_()->exceptionWithName_reason_userInfo(S("DelegateSaysNo"), S("no"), nil);
    fresh.channel->setDelegate(AdaptorChannelTestDelegate::class_()->alloc()->init()->autorelease());
    if (c.fail) fresh.script().failAt("insertRow:forEntity:", 2);
    Raised raised = raisedBy([&] { fresh.channel->performAdaptorOperations(list); });
    size_t done = 0;
    for (const std::string& line : fresh.script().log) done += line.rfind("insertRow:", 0) == 0;
    EXPECT_EQ(done, c.inserts);
    EXPECT_EQ(raised.name, c.raised);
    EXPECT_EQ(script.afterCalls, 1);
    EXPECT_EQ(script.toldOperations->count(), c.emptyList ? 0u : 3u);
    EXPECT_EQ(script.toldException != nil, c.fail);
  }
}

// Rows: the entity's fetch list and the raw list by identity, else key by key.
TEST(AdaptorChannel, RowDictionariesOnTheirThreeRoads) {
  ks::AutoreleasePool pool;
  OVEntity* entity = emp();
  TestStack stack(entity->model());
  EXPECT_EQ(testadaptor::argumentText(stack.adaptor->connectionDictionary()), "{database = emp}");
  KSArray* fetchList = entity->_attributesToFetch_();
  ASSERT_EQ(fetchList->count(), 3u);
  KSArray* rawList = KSArray::class_()->arrayWithObjects(
      entity->attributeNamed(S("salary")), entity->attributeNamed(S("name")), entity->attributeNamed(S("id")));
  stack.channel->_setRawDictionaryInitializerForAttributes(rawList);
  _OVMKKDInitializer* raw = stack.channel->_rawDictionaryInitializer;
  stack.channel->_setRawDictionaryInitializerForAttributes(rawList);
  EXPECT_EQ(stack.channel->_rawDictionaryInitializer, raw) << "the same list keeps its key set";

  id values[3] = {num(1), nil, S("x")};
  auto initializerOf = [](KSMutableDictionary* d) -> _OVMKKDInitializer* {
    if (!ks::rootFace(d)->isKindOfClass(_OVMutableKnownKeyDictionary::class_())) return nullptr;
    return ks::as<_OVMutableKnownKeyDictionary>(d)->ovMKKDInitializer();
  };
  struct Case {
    const char* name;
    KSArray* list;
    _OVMKKDInitializer* initializer;  // nullptr: a plain mutable dictionary
  } cases[] = {
      {"the entity's fetch list", fetchList, entity->_adaptorDictionaryInitializer_()},
      {"the raw list", rawList, raw},
      {"a copy of the raw list, first attribute not the entity's first", KSArray::class_()->arrayWithArray(rawList),
       nullptr},
      {"a copy of the fetch list", KSArray::class_()->arrayWithArray(fetchList),
       entity->attributes()->objectAtIndex(0) == fetchList->objectAtIndex(0) ? entity->_adaptorDictionaryInitializer_()
                                                                              : nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSMutableDictionary* d = stack.channel->dictionaryWithObjects_forAttributes_zone(values, c.list, nil);
    EXPECT_EQ(initializerOf(d), c.initializer);
    // Slot 1 is nil: left out.
    EXPECT_EQ(d->count(), 2u);
    KSString* first = ks::as<OVAttribute>(c.list->objectAtIndex(0))->name();
    KSString* second = ks::as<OVAttribute>(c.list->objectAtIndex(1))->name();
    EXPECT_EQ(d->objectForKey(first), values[0]);
    EXPECT_EQ(d->objectForKey(second), nil);
  }
  stack.channel->_setRawDictionaryInitializerForAttributes(nil);
  EXPECT_EQ(stack.channel->_rawDictionaryInitializer, nullptr);
  EXPECT_EQ(stack.channel->_rawAttributesCache, nil);
}

// A channel remembers the last entity list that made a row; the next
// rows must still follow the entity when it changes between fetches, and
// another entity's list must not take the remembered keys.
TEST(AdaptorChannel, RowKeysFollowTheEntityAcrossFetches) {
  ks::AutoreleasePool pool;
  OVEntity* entity = emp();
  OVEntity* other = emp();
  TestStack stack(entity->model());
  id values[3] = {num(1), S("Ann"), num(5)};
  auto rowFor = [&](KSArray* list) { return stack.channel->dictionaryWithObjects_forAttributes_zone(values, list, nil); };
  auto keysOf = [](KSMutableDictionary* d) {
    return ks::as<_OVMutableKnownKeyDictionary>(d)->ovMKKDInitializer();
  };

  KSArray* before = entity->_attributesToFetch_();
  EXPECT_EQ(describe(rowFor(before)->objectForKey(S("salary"))), "5");
  EXPECT_EQ(keysOf(rowFor(other->_attributesToFetch_())), other->_adaptorDictionaryInitializer_());
  EXPECT_EQ(keysOf(rowFor(before)), entity->_adaptorDictionaryInitializer_());

  // A rename keeps the attribute objects and their order: only the keys change.
  entity->attributeNamed(S("salary"))->setName(S("wage"));
  KSArray* after = entity->_attributesToFetch_();
  ASSERT_NE(after, before) << "the edit drops the entity's fetch list";
  struct Case {
    const char* name;
    KSArray* list;
  } cases[] = {{"the entity's new list", after}, {"the list a fetch made before the change", before}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSMutableDictionary* d = rowFor(c.list);
    EXPECT_EQ(keysOf(d), entity->_adaptorDictionaryInitializer_());
    EXPECT_EQ(describe(d->objectForKey(S("wage"))), "5");
    EXPECT_EQ(d->objectForKey(S("salary")), nil);
  }
}

TEST(AdaptorChannel, FetchedRowsComeFromTheScriptThroughTheFetchList) {
  ks::AutoreleasePool pool;
  TestStack stack;
  OVEntity* entity = emp();
  stack.script().addResultSet({row({{"id", num(1)}, {"name", S("Ann")}}), row({{"id", num(2)}})});
  stack.channel->selectAttributes_fetchSpecification_lock_entity(entity->_attributesToFetch_(), nil, NO, entity);
  KSMutableDictionary* first = stack.channel->fetchRowWithZone(nil);
  KSMutableDictionary* second = stack.channel->fetchRowWithZone(nil);
  EXPECT_EQ(describe(first->objectForKey(S("name"))), "Ann");
  EXPECT_EQ(second->count(), 1u);
  EXPECT_TRUE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.channel->fetchRowWithZone(nil), nil);
  EXPECT_FALSE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.script().calls["fetchRowWithZone:"], 3u);
}

TEST(AdaptorChannel, AbstractAndEmptyOperationsOfTheBase) {
  ks::AutoreleasePool pool;
  TestStack stack;
  OVAdaptorChannel* bare = OVAdaptorChannel::class_()->alloc()->initWithAdaptorContext(stack.context)->autorelease();
  const char* abstract[] = {"isOpen",          "openChannel",       "closeChannel", "isFetchInProgress",
                            "describeResults", "attributesToFetch", "cancelFetch",
                            "returnValuesForLastStoredProcedureInvocation"};
  for (const char* name : abstract) {
    SCOPED_TRACE(name);
    Raised raised = raisedBy([&] { ks::send<id>(bare, sel_registerName(name)); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  }
  EXPECT_EQ(bare->primaryKeyForNewRowWithEntity(emp()), nil);
  EXPECT_EQ(bare->describeTableNames(), nil);
  EXPECT_EQ(bare->describeModelWithTableNames(nil), nil);
}

TEST(AdaptorChannel, ArchivedValuesComeBackEqual) {
  ks::AutoreleasePool pool;
  KSArray* value = KSArray::class_()->arrayWithObjects(S("a"), num(2));
  KSData* archived = ks::rootFace(value)->archiveData();
  ASSERT_NE(archived, nil);
  id back = KSObject::class_()->objectWithArchiveData(archived);
  EXPECT_TRUE(ks::rootFace(back)->isEqual(value));
  EXPECT_NE(back, ks::toId(value));
}

}  // namespace

KS_CLASS_DEFINITION(AdaptorChannelTestDelegate, KSObject);
KS_REGISTER_CLASS(AdaptorChannelTestDelegate,
                  {
                      ks::method<willPerform>("adaptorChannel:willPerformOperations:"),
                      ks::method<didPerform>("adaptorChannel:didPerformOperations:exception:"),
                  });

}  // namespace adaptor_channel_test
