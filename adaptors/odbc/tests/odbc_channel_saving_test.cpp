// The ODBC channel selecting and saving the rows of a model's entity on
// SQLite and PostgreSQL: selects (by qualifier or by the entity's external
// query) with the delegate's view of them, inserts, updates and deletes
// with bound values, and a batch whose update finds its row changed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_channel_fixtures.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

using channeltest::Raised;
using channeltest::raisedBy;
using channeltest::Stack;
using channeltest::text;
using odbctest::Source;

namespace {

KSString* S(const std::string& s) { return KSString::class_()->stringWithCString(s.c_str()); }

// Item (ITEM, key itemID, locked on label too) and Cheap, the same table
// read through an external query. The external types are the names each
// driver lists for an integer and a varchar.
std::string modelText(Source source) {
  std::string integer = source == Source::SQLite ? "integer" : "int4";
  std::string attributes =
      "({name = itemID; columnName = ITEM_ID; externalType = " + integer +
      "; valueClassName = KSNumber; valueType = i;}, "
      "{name = label; columnName = LABEL; externalType = varchar; valueClassName = KSString; width = 20;}, "
      "{name = price; columnName = PRICE; externalType = " +
      integer + "; valueClassName = KSNumber; valueType = i;})";
  return "{name = Shop; adaptorName = ODBC; entities = ("
         "{name = Item; externalName = ITEM; primaryKeyAttributes = (itemID); "
         " attributesUsedForLocking = (itemID, label); classProperties = (itemID, label, price); attributes = " +
         attributes +
         ";}, "
         "{name = Cheap; externalName = ITEM; primaryKeyAttributes = (itemID); classProperties = (itemID, label, price); "
         " externalQuery = \"SELECT ITEM_ID, LABEL, PRICE FROM ITEM WHERE PRICE < 6 ORDER BY ITEM_ID\"; "
         " attributes = " +
         attributes + ";});}";
}

KSDictionary* dictionaryOf(std::initializer_list<std::pair<const char*, id>> pairs) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : pairs) made->setObject_forKey(value, S(key));
  return made;
}

KSNumber* N(int value) { return KSNumber::class_()->numberWithInt(value); }
OVQualifier* Q(const char* format) { return OVQualifier::class_()->qualifierWithQualifierFormat(S(format)); }

std::string valueText(id value) {
  if (ks::rootFace(value)->isKindOfClass(OVNull::class_())) return "NULL";
  return text(ks::rootFace(value)->description());
}

// A row as "itemID|label|price".
std::vector<std::string> fetchAll(ODBCChannel* channel) {
  std::vector<std::string> rows;
  while (KSMutableDictionary* row = channel->fetchRowWithZone(nullptr))
    rows.push_back(valueText(row->objectForKey(S("itemID"))) + "|" + valueText(row->objectForKey(S("label"))) + "|" +
                   valueText(row->objectForKey(S("price"))));
  return rows;
}

std::vector<std::string> tableRows(Source source) {
  std::vector<std::string> rows;
  for (const odbctest::Row& row : odbctest::query(source, "SELECT ITEM_ID, LABEL, PRICE FROM ITEM ORDER BY ITEM_ID"))
    rows.push_back(row[0].value_or("NULL") + "|" + row[1].value_or("NULL") + "|" + row[2].value_or("NULL"));
  return rows;
}

class ODBCChannelSavingTest : public testing::TestWithParam<Source> {
 protected:
  ks::AutoreleasePool pool;
  Source source = GetParam();
  Stack stack{source};
  OVModel* model = nullptr;

  void SetUp() override {
    odbctest::execute(source, "CREATE TABLE ITEM (ITEM_ID INTEGER PRIMARY KEY, LABEL VARCHAR(20), PRICE INTEGER)");
    odbctest::execute(source, "INSERT INTO ITEM VALUES (1, 'pen', 3)");
    odbctest::execute(source, "INSERT INTO ITEM VALUES (2, 'ink  ', 5)");
    odbctest::execute(source, "INSERT INTO ITEM VALUES (3, 'paper', 9)");
    auto* plist = ks::as<KSDictionary>(S(modelText(source))->propertyList());
    model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
    model->setConnectionDictionary(stack.adaptor->connectionDictionary());
    stack.channel->openChannel();
  }
  OVEntity* entity(const char* name) { return model->entityNamed(S(name)); }
};

TEST_P(ODBCChannelSavingTest, SelectReadsByQualifierOrByTheExternalQuery) {
  struct Case {
    const char* entity;
    const char* qualifier;  // none when null
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"Item", "price > 4", {"2|ink  |5", "3|paper|9"}},
      {"Item", "label = 'pen'", {"1|pen|3"}},
      {"Cheap", nullptr, {"1|pen|3", "2|ink  |5"}},
      {"Cheap", "price > 8", {"3|paper|9"}},  // a qualifier overrides the external query
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + " " + (c.qualifier ? c.qualifier : "-"));
    OVEntity* e = entity(c.entity);
    KSArray* sorts = KSArray::class_()->arrayWithObject(
        OVSortOrdering::class_()->sortOrderingWithKey_selector(S("itemID"), sel_registerName("compareAscending:")));
    OVFetchSpecification* fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        e->name(), c.qualifier ? Q(c.qualifier) : nullptr, sorts);
    stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
    EXPECT_EQ(fetchAll(stack.channel), c.rows);
    EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  }
}

TEST_P(ODBCChannelSavingTest, DelegateHearsASelectAndItsRowsInOrder) {
  stack.watch();
  OVEntity* e = entity("Item");
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(e->name(), Q("itemID = 1"), nil);
  stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
  EXPECT_EQ(fetchAll(stack.channel), (std::vector<std::string>{"1|pen|3"}));
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldSelect", "shouldEvaluate", "didBegin", "didEvaluate",
                                                 "didSelect", "willFetchRow", "didFetchRow", "willFetchRow",
                                                 "didCommit", "didFinishFetching"}));

  stack.log.clear();
  stack.delegate->_refuseSelection = YES;
  stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
  EXPECT_FALSE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldSelect"}));
}

TEST_P(ODBCChannelSavingTest, InsertUpdateAndDeleteCommitOutsideATransaction) {
  OVEntity* e = entity("Item");
  stack.channel->insertRow_forEntity(dictionaryOf({{"itemID", N(4)}, {"label", S("it's")}, {"price", N(8)}}), e);
  EXPECT_EQ(stack.channel->updateValues_inRowsDescribedByQualifier_entity(dictionaryOf({{"price", N(6)}}),
                                                                           Q("price > 4"), e),
            3u);
  EXPECT_EQ(stack.channel->deleteRowsDescribedByQualifier_entity(Q("label = 'pen'"), e), 1u);
  EXPECT_EQ(stack.channel->deleteRowsDescribedByQualifier_entity(Q("label = 'none'"), e), 0u);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"2|ink  |6", "3|paper|6", "4|it's|6"}));
}

// A batch runs in the caller's transaction; an update whose locking
// qualifier no longer finds its row (another connection changed it) fails
// as an optimistic locking failure naming the operation.
TEST_P(ODBCChannelSavingTest, BatchUpdateOfAChangedRowFailsAsOptimisticLocking) {
  OVEntity* e = entity("Item");
  auto operation = [&](OVAdaptorOperator op, KSDictionary* values, OVQualifier* qualifier) {
    OVAdaptorOperation* made = OVAdaptorOperation::class_()->alloc()->initWithEntity(e)->autorelease();
    made->setAdaptorOperator(op);
    made->setChangedValues(values);
    made->setQualifier(qualifier);
    return made;
  };
  KSMutableArray* batch = KSMutableArray::class_()->array();
  batch->addObject(operation(OVAdaptorInsertOperator,
                             dictionaryOf({{"itemID", N(5)}, {"label", S("clip")}, {"price", N(1)}}), nil));
  // The trailing blanks of a VARCHAR are data: the locking qualifier finds its row.
  batch->addObject(operation(OVAdaptorUpdateOperator, dictionaryOf({{"price", N(4)}}), Q("itemID = 2 and label = 'ink  '")));
  batch->addObject(operation(OVAdaptorDeleteOperator, nil, Q("itemID = 3 and label = 'paper'")));
  stack.channel->performAdaptorOperations(batch);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 1u) << "the batch runs in the caller's transaction";
  stack.context->commitTransaction();
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pen|3", "2|ink  |4", "5|clip|1"}));

  odbctest::execute(source, "UPDATE ITEM SET LABEL = 'pencil' WHERE ITEM_ID = 1");
  OVAdaptorOperation* stale = operation(OVAdaptorUpdateOperator, dictionaryOf({{"price", N(2)}}),
                                        Q("itemID = 1 and label = 'pen'"));
  Raised raised = raisedBy([&] { stack.channel->performAdaptorOperations(KSArray::class_()->arrayWithObject(stale)); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  KSDictionary* info = ks::as<KSDictionary>(raised.userInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(text(ks::as<KSString>(info->objectForKey(OVAdaptorFailureKey))), "OVAdaptorOptimisticLockingFailure");
  EXPECT_EQ(info->objectForKey(OVFailedAdaptorOperationKey), stale);
  stack.context->rollbackTransaction();
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pencil|3", "2|ink  |4", "5|clip|1"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCChannelSavingTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
