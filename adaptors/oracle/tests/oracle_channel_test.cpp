// OracleChannel on the stand-in: parse reuse, array fetches and their row
// capacity, the end of a fetch, statements refused before and by the
// server, transactions the channel begins, keys from sequences seeded by
// schema generation, describing results, a returned cursor swapped in,
// database users made with their password never shown, and the locks of a
// FOR UPDATE select let go when its fetch ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/tests/oracle_test_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/Procedures.h"
#include "runtime/ks_cast.h"

using namespace oratest;

namespace {

using sqlstandin::Control;

std::string utf8(KSString* string) { return string ? string->UTF8String() : "nil"; }

class OracleChannelTest : public OracleTest {
 protected:
  void SetUp() override {
    OracleTest::SetUp();
    KSDictionary* connection = dictionaryOf({{"userName", "scott"}, {"password", "tiger"}});
    adaptor = adaptorWith(connection);
    model = shopModel(connection);
    context = contextOf(adaptor);
    channel = ks::as<OracleChannel>(context->createAdaptorChannel());
    channel->openChannel();
  }

  auto* expressions() { return ks::asClass<OVSQLExpression>(OracleSQLExpression::class_()); }

  void exec(const std::string& sql) { channel->evaluateExpression(expressions()->expressionForString(S(sql))); }

  void createShopTables() {
    exec("create table OWNER (OWNER_ID NUMBER(10) NOT NULL, NAME VARCHAR2(40))");
    exec("create table ITEM (ITEM_ID NUMBER(10) NOT NULL, NAME VARCHAR2(40), PRICE NUMBER(10,2), NOTE LONG, "
         "\"_FLAG\" NUMBER(1), MADE DATE, CODE RAW(8), OWNER_ID NUMBER(10))");
  }

  static OVAttribute* attr(const char* name, const char* type, uint32_t width, const char* valueClass = "KSString") {
    OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
    made->setName(S(name));
    made->setColumnName(S(name));
    made->setValueClassName(S(valueClass));
    made->setExternalType(S(type));
    made->setWidth(width);
    if (std::string(valueClass) == "KSNumber") made->setValueType(S("i"));
    return made;
  }

  static OVKeyValueQualifier* equal(const char* key, id value) {
    return OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
        S(key), ks::sel<"isEqualTo:">(), value)->autorelease();
  }

  static id number(int value) { return KSNumber::class_()->numberWithInt(value); }

  // Every row of the query, fetched through the channel.
  std::vector<KSDictionary*> fetchAll(const std::string& sql, KSArray* attributes) {
    exec(sql);
    channel->setAttributesToFetch(attributes);
    std::vector<KSDictionary*> rows;
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) rows.push_back(row);
    return rows;
  }

  OracleAdaptor* adaptor = nullptr;
  OVModel* model = nullptr;
  OracleContext* context = nullptr;
  OracleChannel* channel = nullptr;
};

TEST_F(OracleChannelTest, RepeatedUpdatesParseOnceAndQueriesEveryTime) {
  createShopTables();
  exec("insert into OWNER values (1, 'a')");
  OVEntity* owner = entityNamed(model, "Owner");
  Control::instance().reset();
  for (const char* name : {"b", "c"}) {
    KSDictionary* row = KSDictionary::class_()->dictionaryWithObject_forKey(S(name), S("name"));
    channel->evaluateExpression(expressions()->updateStatementForRow_qualifier_entity(row, equal("ownerID", number(1)), owner));
    EXPECT_EQ(channel->_cda->rowsProcessed, 1u);
  }
  EXPECT_EQ(Control::instance().calls("oparse"), 1u);
  EXPECT_EQ(Control::instance().calls("oexec"), 2u);
  auto connection = connect();
  EXPECT_EQ(column(*connection, "select NAME from OWNER"), std::vector<std::string>{"c"});

  Control::instance().reset();
  KSArray* attributes = KSArray::class_()->arrayWithObject(attr("NAME", "VARCHAR2", 40));
  for (int i = 0; i < 2; i++) EXPECT_EQ(fetchAll("select NAME from OWNER", attributes).size(), 1u);
  EXPECT_EQ(Control::instance().calls("oparse"), 2u);
}

TEST_F(OracleChannelTest, RowsTravelInArraysAsTheFetchBufferHolds) {
  exec("create table WIDE (A VARCHAR2(100), B VARCHAR2(100), C VARCHAR2(100), D LONG)");
  for (int i = 0; i < 120; i++)
    exec("insert into WIDE values ('a" + std::to_string(i) + "', 'b', 'c', 'long " + std::to_string(i) + "')");
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  for (const char* name : {"A", "B", "C"}) attributes->addObject(attr(name, "VARCHAR2", 100));
  Control::instance().reset();
  std::vector<KSDictionary*> rows = fetchAll("select A, B, C from WIDE", attributes);
  ASSERT_EQ(rows.size(), 120u);
  EXPECT_EQ(utf8(ks::as<KSString>(rows[119]->objectForKey(S("A")))), "a119");
  EXPECT_EQ(Control::instance().counters().rowsPerFetch, (std::vector<uint32_t>{54, 54, 12}));
  EXPECT_FALSE(channel->isFetchInProgress());
  EXPECT_EQ(context->transactionNestingLevel(), 0u);

  attributes->addObject(attr("D", "LONG", 0));
  exec("select A, B, C, D from WIDE");
  channel->setAttributesToFetch(attributes);
  EXPECT_EQ(channel->_rowCapacity, 1u);
  KSDictionary* first = channel->fetchRowWithZone(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(utf8(ks::as<KSString>(first->objectForKey(S("D")))).rfind("long ", 0), 0u);
  channel->cancelFetch();
  EXPECT_FALSE(channel->isFetchInProgress());
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
}

TEST_F(OracleChannelTest, AQueryWithoutRowsLeavesFetchModeAtOnce) {
  createShopTables();
  exec("select OWNER_ID from OWNER");
  EXPECT_TRUE(channel->isFetchInProgress());
  EXPECT_EQ(context->transactionNestingLevel(), 1u);
  channel->setAttributesToFetch(KSArray::class_()->arrayWithObject(attr("OWNER_ID", "NUMBER", 0, "KSNumber")));
  EXPECT_EQ(channel->fetchRowWithZone(nullptr), nullptr);
  EXPECT_FALSE(channel->isFetchInProgress());
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  EXPECT_EQ(context->fetchesInProgress(), 0u);
}

TEST_F(OracleChannelTest, StatementsRefusedBeforeAndByTheServer) {
  createShopTables();
  // A character the database encoding lacks never reaches the server.
  OracleAdaptor* ascii = adaptorWith(dictionaryOf({{"userName", "scott"}, {"password", "tiger"}, {"databaseEncoding", "ASCII"}}));
  OracleContext* asciiContext = contextOf(ascii);
  auto* asciiChannel = ks::as<OracleChannel>(asciiContext->createAdaptorChannel());
  asciiChannel->openChannel();
  Control::instance().reset();
  Raised encoding = raisedBy([&] {
    asciiChannel->evaluateExpression(expressions()->expressionForString(S("insert into OWNER values (1, 'caf\u00e9')")));
  });
  EXPECT_EQ(encoding.name, "KSInvalidArgumentException");
  EXPECT_NE(encoding.reason.find("can not be converted to target database encoding"), std::string::npos);
  EXPECT_EQ(asciiContext->transactionNestingLevel(), 0u);
  EXPECT_EQ(Control::instance().calls("oparse"), 0u);
  asciiChannel->closeChannel();

  // A failure at execution marks the statement where the server stopped.
  Raised failed = raisedBy([&] { exec("insert into OWNER (OWNER_ID, NAME) values (1, 'a' 'b')"); });
  EXPECT_EQ(failed.name, "OVGeneralAdaptorException");
  EXPECT_EQ(failed.reason.rfind("ORA-", 0), 0u) << failed.reason;
  EXPECT_NE(failed.reason.find("insert into OWNER (OWNER_ID, NAME) values (1, 'a'  !!! 'b')"), std::string::npos)
      << failed.reason;
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  EXPECT_EQ(channel->_lastStatementParsed, nullptr);
}

TEST_F(OracleChannelTest, InsertsCommitAtOnceOnlyOutsideATransaction) {
  createShopTables();
  OVEntity* owner = entityNamed(model, "Owner");
  auto row = [](int id, const char* name) {
    KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
    made->setObject_forKey(number(id), S("ownerID"));
    made->setObject_forKey(S(name), S("name"));
    return made;
  };
  auto other = connect();
  channel->insertRow_forEntity(row(1, "alone"), owner);
  EXPECT_EQ(column(*other, "select NAME from OWNER"), std::vector<std::string>{"alone"});
  context->beginTransaction();
  channel->insertRow_forEntity(row(2, "inside"), owner);
  EXPECT_EQ(column(*other, "select NAME from OWNER"), std::vector<std::string>{"alone"});
  context->rollbackTransaction();
  EXPECT_EQ(column(*other, "select NAME from OWNER"), std::vector<std::string>{"alone"});

  Control::instance().reset();
  EXPECT_EQ(channel->primaryKeyForNewRowWithEntity(entityNamed(model, "Pair")), nullptr);
  EXPECT_EQ(Control::instance().calls("oparse"), 0u);
}

TEST_F(OracleChannelTest, SchemaGenerationSeedsSequencesAboveTheLargestKey) {
  createShopTables();
  exec("insert into OWNER values (41, 'old')");
  exec("insert into ITEM (ITEM_ID, NAME) values (17, 'old')");
  OVEntity* item = entityNamed(model, "Item");
  OVEntity* owner = entityNamed(model, "Owner");
  auto* cls = OracleSQLExpression::class_();
  for (OVEntity* entity : {item, owner}) {
    KSArray* statements = cls->primaryKeySupportStatementsForEntityGroup(KSArray::class_()->arrayWithObject(entity));
    for (uint32_t i = 0; i < statements->count(); i++)
      channel->evaluateExpression(ks::as<OVSQLExpression>(statements->objectAtIndex(i)));
  }
  KSDictionary* itemKey = channel->primaryKeyForNewRowWithEntity(item);
  KSDictionary* ownerKey = channel->primaryKeyForNewRowWithEntity(owner);
  ASSERT_NE(itemKey, nullptr);
  ASSERT_NE(ownerKey, nullptr);
  EXPECT_EQ(ks::as<KSNumber>(itemKey->objectForKey(S("itemID")))->intValue(), 18);
  EXPECT_EQ(ks::as<KSNumber>(ownerKey->objectForKey(S("ownerID")))->intValue(), 42);
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
}

TEST_F(OracleChannelTest, DescribeResults) {
  createShopTables();
  exec("select OWNER_ID, NAME from OWNER");
  KSArray* described = channel->describeResults();
  ASSERT_EQ(described->count(), 2u);
  auto* second = ks::as<OVAttribute>(described->objectAtIndex(1));
  EXPECT_EQ(utf8(second->columnName()), "NAME");
  EXPECT_EQ(utf8(second->externalType()), "VARCHAR2");
  channel->cancelFetch();
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
}

TEST_F(OracleChannelTest, AReturnedCursorIsSwappedInAndFetched) {
  createShopTables();
  for (int id : {3, 1, 2}) exec("insert into OWNER values (" + std::to_string(id) + ", 'o')");
  sqlstandin::NativeProcedure rows;
  rows.name = "owner_rows";
  rows.text = "create procedure owner_rows (rc out refcursor) is begin open rc for select OWNER_ID from OWNER; end;";
  rows.arguments = {{"RC", "REFCURSOR", sqlstandin::ArgumentMode::Out}};
  rows.body = [](sqlstandin::Session&, std::vector<sqlstandin::Value>& arguments, std::vector<sqlstandin::Value>&,
                 sqlstandin::SqlError*) {
    arguments[0] = std::string("select OWNER_ID from OWNER order by OWNER_ID");
    return true;
  };
  sqlstandin::registerNativeProcedure(rows);
  exec(rows.text);

  OVAttribute* cursorArgument = attr("RC", "REFCURSOR", 0, "OracleChannel");
  OracleSQLExpression* call =
      ks::as<OracleSQLExpression>(OracleSQLExpression::class_()->expressionForString(S("begin owner_rows ( RC => :RC ); end;")));
  KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionary();
  binding->setObject_forKey(S("RC"), OVBindVariableNameKey);
  binding->setObject_forKey(S(":RC"), OVBindVariablePlaceHolderKey);
  binding->setObject_forKey(cursorArgument, OVBindVariableAttributeKey);
  binding->setObject_forKey(OVNull::class_()->null(), OVBindVariableValueKey);
  call->addBindVariableDictionary(binding);
  channel->evaluateExpression(call);
  auto* kept = ks::as<KSDictionary>(channel->_bindVariables->objectAtIndex(0));
  auto* cursorColumn = ks::as<OracleRefCursorColumn>(kept->objectForKey(OVBindVariableColumnKey));
  OracleCursorArea* own = channel->_cda;
  channel->swapInReturnedCursor(cursorColumn->cursorFromColumn());
  EXPECT_TRUE(channel->isFetchInProgress());
  KSArray* described = channel->describeResults();
  channel->setAttributesToFetch(described);
  std::vector<int> ids;
  while (KSDictionary* row = channel->fetchRowWithZone(nullptr))
    ids.push_back(ks::as<KSNumber>(row->objectForKey(ks::as<OVAttribute>(described->objectAtIndex(0))->name()))->intValue());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(channel->_cda, own);
  EXPECT_EQ(channel->_extraCda, nullptr);
  EXPECT_FALSE(channel->isFetchInProgress());
  exec("delete from OWNER where OWNER_ID = 1");
  EXPECT_EQ(channel->_cda->rowsProcessed, 1u);
}

TEST_F(OracleChannelTest, AUserIsMadeWithAPasswordNeverShown) {
  auto* cls = OracleSQLExpression::class_();
  KSArray* statements = cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
      dictionaryOf({{"userName", "shop"}, {"password", "Secret_9"}}), dictionaryOf({}));
  channel->setDebugEnabled(YES);
  std::vector<std::string> lines = reltest::loggedBy([&] {
    for (uint32_t i = 0; i < statements->count(); i++)
      channel->evaluateExpression(ks::as<OVSQLExpression>(statements->objectAtIndex(i)));
  });
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_NE(all.find("CREATE USER shop IDENTIFIED BY ********"), std::string::npos) << all;
  EXPECT_EQ(all.find("Secret_9"), std::string::npos) << all;
  Connection shop;
  EXPECT_EQ(logon(shop, "shop/Secret_9"), 0);

  // Made again, the server refuses; its error shows no password either.
  Raised again = raisedBy([&] { channel->evaluateExpression(ks::as<OVSQLExpression>(statements->objectAtIndex(0))); });
  EXPECT_EQ(again.name, "OVGeneralAdaptorException");
  EXPECT_EQ(again.reason.find("Secret_9"), std::string::npos) << again.reason;
}

TEST_F(OracleChannelTest, ALockingSelectOutsideATransactionLetsItsRowsGo) {
  createShopTables();
  exec("insert into OWNER values (1, 'a')");
  OVEntity* owner = entityNamed(model, "Owner");
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Owner"), nullptr,
                                                                                              nullptr);
  channel->selectAttributes_fetchSpecification_lock_entity(owner->attributes(), fetch, YES, owner);
  std::vector<KSDictionary*> rows;
  while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) rows.push_back(row);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  auto other = connect();
  auto cursor = open(*other);
  ASSERT_EQ(parse(*cursor, "update OWNER set NAME = 'b'"), 0);
  EXPECT_EQ(oexec(&cursor->cda), 0);
  EXPECT_EQ(ocom(&other->lda), 0);
}

}  // namespace
