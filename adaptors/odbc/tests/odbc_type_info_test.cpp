// Type information read from the real drivers: what each lists, the
// external types chosen from it, and its cache in a model's connection
// dictionary, which goes into the model's file and is not read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/tests/odbc_channel_fixtures.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "odbc_type_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "runtime/ks_cast.h"

namespace odbc_type_info_test {

using odbctest::Source;
using odbctypes::plist;
using odbctypes::s;

namespace {

class ODBCTypeInfo : public testing::TestWithParam<Source> {
 protected:
  bool sqlite() const { return GetParam() == Source::SQLite; }
  ks::AutoreleasePool pool_;
};

KSDictionary* entry(KSDictionary* typeInfo, const char* type) {
  return ks::as<KSDictionary>(typeInfo->objectForKey(s(type)));
}

TEST_P(ODBCTypeInfo, ReadThroughAClosedChannelWhichStaysClosed) {
  channeltest::Stack stack(GetParam());
  KSDictionary* typeInfo = stack.channel->odbcTypeInfo();
  EXPECT_FALSE(stack.channel->isOpen());
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  // Entries as each driver lists them; the second driver's precision
  // column is named "RECISION" and is read by its position.
  struct Case {
    const char* type;
    const char* expected;  // nullptr: no entry
  };
  const Case sqliteCases[] = {
      {"integer", "{defaultODBCType = (INTEGER); precision = 9; isNullable = YES; isSearchable = YES;"
                  " isUnsigned = NO; createParams = 0;}"},
      {"numeric", "{defaultODBCType = (DOUBLE); precision = 15; isNullable = YES; isSearchable = YES;"
                  " isUnsigned = NO; createParams = 0;}"},
      {"varchar", "{defaultODBCType = (VARCHAR); precision = 255; isNullable = YES; isSearchable = YES;"
                  " createParams = 1;}"},
      {"timestamp", "{defaultODBCType = (TIMESTAMP); precision = 32; minScale = 0; maxScale = 3; isNullable = YES;"
                    " isSearchable = YES; createParams = 0;}"},
  };
  const Case postgresCases[] = {
      {"int4", "{defaultODBCType = (INTEGER); precision = 10; minScale = 0; maxScale = 0; isNullable = YES;"
               " isSearchable = YES; isUnsigned = NO; createParams = 0;}"},
      {"int2", "{defaultODBCType = (SMALLINT, TINYINT); precision = 5; minScale = 0; maxScale = 0; isNullable = YES;"
               " isSearchable = YES; isUnsigned = NO; createParams = 0;}"},
      {"numeric", "{defaultODBCType = (DECIMAL, NUMERIC); precision = 28; minScale = 0; maxScale = 6;"
                  " isNullable = YES; isSearchable = YES; isUnsigned = NO; createParams = 2;}"},
      {"varchar", "{defaultODBCType = (VARCHAR); precision = 255; isNullable = YES; isSearchable = YES;"
                  " createParams = 1;}"},
      {"uuid", nullptr},  // a wide type the table lacks
  };
  for (const Case& c : sqlite() ? std::vector<Case>(std::begin(sqliteCases), std::end(sqliteCases))
                                : std::vector<Case>(std::begin(postgresCases), std::end(postgresCases))) {
    SCOPED_TRACE(c.type);
    if (c.expected)
      EXPECT_TRUE(odbctypes::equalsPlist(entry(typeInfo, c.type), c.expected));
    else
      EXPECT_EQ(entry(typeInfo, c.type), nil);
  }
}

TEST_P(ODBCTypeInfo, ReadingInsideATransactionIsRefusedAndChangesNothing) {
  channeltest::Stack stack(GetParam());
  stack.channel->openChannel();
  stack.context->beginTransaction();
  Raised raised = raisedBy([&] { stack.channel->odbcTypeInfo(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("attempted to begin a transaction within a transaction"), std::string::npos)
      << raised.reason;
  EXPECT_TRUE(stack.channel->isOpen());
  EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
  stack.context->rollbackTransaction();
  // Usable again, and left open as it was found.
  EXPECT_NE(entry(stack.channel->odbcTypeInfo(), sqlite() ? "integer" : "int4"), nil);
  EXPECT_TRUE(stack.channel->isOpen());
  stack.channel->closeChannel();
}

// A model of one entity whose attributes are an integer, a 12-digit
// integer, a decimal(10,2), strings of width 40 and 0, data and a date.
OVModel* newModel(KSDictionary* connection) {
  OVModel* model = OVModel::class_()->alloc()->init();
  model->setName(s("Kinds"));
  model->setAdaptorName(s("ODBC"));
  model->setConnectionDictionary(connection);
  OVEntity* entity = OVEntity::class_()->alloc()->initWithPropertyList_owner(
      ks::as<KSDictionary>(plist("{name = Kind; externalName = KIND; attributes = ("
                                 "{name = count; columnName = COUNT; valueClassName = KSNumber; valueType = i;},"
                                 "{name = big; columnName = BIG; valueClassName = KSNumber; precision = 12;},"
                                 "{name = price; columnName = PRICE; valueClassName = KSDecimalNumber;"
                                 " precision = 10; scale = 2;},"
                                 "{name = code; columnName = CODE; valueClassName = KSString; width = 40;},"
                                 "{name = note; columnName = NOTE; valueClassName = KSString;},"
                                 "{name = photo; columnName = PHOTO; valueClassName = KSData;},"
                                 "{name = born; columnName = BORN; valueClassName = KSCalendarDate;});}")),
      model);
  model->addEntity(entity);
  entity->release();
  return model;
}

TEST_P(ODBCTypeInfo, ExternalTypesChosenForEachKindOfAttribute) {
  OVModel* model = newModel(odbctest::connectionDictionary(GetParam()));
  struct Case {
    const char* attribute;
    const char* sqliteType;  // "a|b": either, where the data source lists two names for one type
    const char* postgresType;
  } cases[] = {
      {"count", "integer", "int4"},        {"big", "bigint", "int8"},
      {"price", "double|numeric", "numeric"}, {"code", "char", "char"},
      {"note", "text|longvarchar", "text"}, {"photo", "longvarbinary", "bytea"},
      {"born", "timestamp", "timestamptz"},
  };
  OVEntity* entity = model->entityNamed(s("Kind"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    OVAttribute* attribute = entity->attributeNamed(s(c.attribute));
    ODBCAdaptor::class_()->assignExternalTypeForAttribute(attribute);
    std::string expected = sqlite() ? c.sqliteType : c.postgresType;
    std::string chosen = describe(attribute->externalType());
    EXPECT_TRUE(("|" + expected + "|").find("|" + chosen + "|") != std::string::npos) << chosen;
  }
  // BIGINT values are 64-bit numbers.
  KSString* bigint = ODBCAdaptor::class_()->externalTypeForOdbcType_model(-5, model);
  EXPECT_EQ(describe(bigint), sqlite() ? "bigint" : "int8");
  EXPECT_EQ(describe(ODBCAdaptor::class_()->internalTypeForExternalType_model(bigint, model)), "KSNumber");
  model->release();
}

TEST_P(ODBCTypeInfo, BuiltOnceCachedInTheModelAndWrittenWithIt) {
  OVModel* model = newModel(odbctest::connectionDictionary(GetParam()));
  KSDictionary* typeInfo = ODBCAdaptor::class_()->typeInfoForModel(model);
  ASSERT_GT(typeInfo->count(), 5u);
  // The model holds that very dictionary (immutable, so shared rather than
  // copied), and the next look-up answers it rather than reading again.
  EXPECT_EQ(model->connectionDictionary()->objectForKey(s("typeInfo")), typeInfo);
  EXPECT_EQ(ODBCAdaptor::class_()->typeInfoForModel(model), typeInfo);

  std::string path = odbctest::temporaryDirectory() + "/Kinds.ovmodeld";
  model->writeToFile(s(path.c_str()));
  OVModel* read = OVModel::class_()->alloc()->initWithContentsOfFile(s(path.c_str()));
  ASSERT_NE(read, nullptr);
  KSDictionary* readInfo = ks::as<KSDictionary>(read->connectionDictionary()->objectForKey(s("typeInfo")));
  EXPECT_TRUE(ks::rootFace(readInfo)->isEqual(typeInfo));
  EXPECT_EQ(ODBCAdaptor::class_()->typeInfoForModel(read), readInfo);
  read->release();
  model->release();
}

TEST_P(ODBCTypeInfo, ConvertingAWholeModelReadsTheInformationAfresh) {
  KSMutableDictionary* connection = odbctest::connectionDictionary(GetParam())->mutableCopy()->autorelease();
  connection->setObject_forKey(plist("{stale = {defaultODBCType = (INTEGER); precision = 10;};}"), s("typeInfo"));
  connection->setObject_forKey(plist("{DBMS_NAME = stale;}"), s("driverInfo"));
  OVModel* model = newModel(connection);
  ODBCAdaptor::class_()->assignExternalInfoForEntireModel(model);
  KSDictionary* typeInfo = ks::as<KSDictionary>(model->connectionDictionary()->objectForKey(s("typeInfo")));
  EXPECT_EQ(entry(typeInfo, "stale"), nil);
  EXPECT_NE(entry(typeInfo, sqlite() ? "integer" : "int4"), nil);
  KSDictionary* driverInfo = ks::as<KSDictionary>(model->connectionDictionary()->objectForKey(s("driverInfo")));
  EXPECT_NE(describe(driverInfo->objectForKey(s("DBMS_NAME"))), "stale");
  EXPECT_EQ(describe(model->entityNamed(s("Kind"))->attributeNamed(s("count"))->externalType()),
            sqlite() ? "integer" : "int4");
  model->release();
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCTypeInfo, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_type_info_test
