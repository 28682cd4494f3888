// ODBCAdaptor's type look-ups and external-type choice through a model
// whose connection dictionary already holds the type information, so that
// no data source is asked; and attributes made from column descriptions.
#include <gtest/gtest.h>

#include <string>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/OVAttribute+ODBC.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "odbc_type_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "runtime/ks_cast.h"

namespace odbc_type_mapping_test {

// An adaptor class whose choice of external types fails, for the guard
// around converting a whole model.
struct ODBCFailingTypesAdaptor : ODBCAdaptor {
  KS_CLASS_FACE(ODBCFailingTypesAdaptor)
};

namespace {
void failToAssign(Class, SEL, OVAttribute*) { ks::raise(KSInternalInconsistencyException, "no types today"); }
}  // namespace

KS_CLASS_DEFINITION(ODBCFailingTypesAdaptor, ODBCAdaptor);
KS_REGISTER_CLASS(ODBCFailingTypesAdaptor, {}, {ks::method<failToAssign>("assignExternalTypeForAttribute:")});

using odbctypes::plist;
using odbctypes::s;

namespace {

// A data source listing int2 for SMALLINT and TINYINT and bytea for both
// long and short binary data, as the second driver here does.
constexpr const char* kConnection =
    "{connectionString = \"DRIVER=none\"; typeInfo = {"
    " int2 = {defaultODBCType = (SMALLINT, TINYINT); precision = 5; isSearchable = YES;};"
    " int4 = {defaultODBCType = (INTEGER); precision = 10; minScale = 0; maxScale = 0; isSearchable = YES;};"
    " int8 = {defaultODBCType = (BIGINT); precision = 19; isSearchable = YES;};"
    " numeric = {defaultODBCType = (DECIMAL, NUMERIC); precision = 28; minScale = 0; maxScale = 6;};"
    " varchar = {defaultODBCType = (VARCHAR); precision = 255; isSearchable = YES;};"
    " text = {defaultODBCType = (\"LONG VARCHAR\"); precision = 8190; isSearchable = YES;};"
    " memo = {defaultODBCType = (\"LONG VARCHAR\"); isSearchable = NO;};"
    " bytea = {defaultODBCType = (\"LONG VARBINARY\", VARBINARY); precision = \"-4\"; isSearchable = NO;};"
    " timestamptz = {defaultODBCType = (TIMESTAMP); precision = 26;};"
    "};}";

class ODBCTypeMapping : public testing::Test {
 protected:
  void SetUp() override {
    pool_ = new ks::AutoreleasePool;
    model_ = OVModel::class_()->alloc()->init();
    model_->setName(s("Types"));
    model_->setAdaptorName(s("ODBC"));
    model_->setConnectionDictionary(ks::as<KSDictionary>(plist(kConnection)));
    OVEntity* entity = OVEntity::class_()->alloc()->initWithPropertyList_owner(
        ks::as<KSDictionary>(plist("{name = Thing; externalName = THING; attributes = ("
                                   "{name = count; columnName = COUNT; valueClassName = KSNumber; precision = 10;},"
                                   "{name = title; columnName = TITLE; valueClassName = KSString; width = 40;"
                                   " externalType = varchar;},"
                                   "{name = body; columnName = BODY; valueClassName = KSString; externalType = text;},"
                                   "{name = blob; columnName = BLOB; valueClassName = KSData; externalType = bytea;},"
                                   "{name = odd; columnName = ODD; valueClassName = KSString; externalType = xml;});}")),
        model_);
    model_->addEntity(entity);
    entity->release();
  }
  void TearDown() override {
    model_->release();
    delete pool_;
  }
  OVAttribute* attributeNamed(const char* name) { return model_->entityNamed(s("Thing"))->attributeNamed(s(name)); }
  ODBCAdaptor::Meta<ODBCAdaptor>* adaptor() { return ODBCAdaptor::class_(); }

  ks::AutoreleasePool* pool_;
  OVModel* model_;
};

TEST_F(ODBCTypeMapping, ExternalTypesToStandardTypesAndValueClasses) {
  struct Case {
    const char* externalType;
    const char* odbcType;    // "nil" for none
    const char* valueClass;  // "nil" for none
    bool searchable;
  } cases[] = {
      {"int4", "INTEGER", "KSNumber", true},
      {"int2", "SMALLINT", "KSNumber", true},
      {"numeric", "DECIMAL", "KSDecimalNumber", false},  // no "isSearchable" at all
      {"bytea", "LONG VARBINARY", "KSData", false},
      {"memo", "LONG VARCHAR", "KSString", false},
      {"timestamptz", "TIMESTAMP", "KSCalendarDate", false},
      {"xml", "nil", "nil", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.externalType);
    EXPECT_EQ(describe(adaptor()->odbcTypeForExternalType_model(s(c.externalType), model_)), c.odbcType);
    EXPECT_EQ(describe(adaptor()->internalTypeForExternalType_model(s(c.externalType), model_)), c.valueClass);
    OVAdaptor* instance = OVAdaptor::class_()->adaptorWithName(s("ODBC"));
    EXPECT_EQ(instance->isValidQualifierType_model(s(c.externalType), model_), c.searchable);
  }
}

TEST_F(ODBCTypeMapping, StandardTypesToExternalTypes) {
  struct Case {
    int32_t type;
    const char* expected;  // "nil" for none
  } cases[] = {
      {4, "int4"},
      {5, "int2"},
      {-6, "int2"},     // listed second, by int2 alone
      {-3, "bytea"},    // likewise
      {2, "numeric"},
      {-5, "int8"},
      {12, "varchar"},
      {1, "nil"},       // no type lists CHAR
      {-9, "nil"},      // not a standard type here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(describe(adaptor()->externalTypeForOdbcType_model(c.type, model_)), c.expected);
  }
  // text and memo both list LONG VARCHAR first: either may win.
  std::string longText = describe(adaptor()->externalTypeForOdbcType_model(-1, model_));
  EXPECT_TRUE(longText == "text" || longText == "memo") << longText;
  EXPECT_EQ(describe(adaptor()->stringRepresentationForOdbcType(-5)), "BIGINT");
  EXPECT_EQ(adaptor()->stringRepresentationForOdbcType(-9), nil);
  EXPECT_EQ(adaptor()->odbcTypeForStringRepresentation(s("LONG VARBINARY")), -4);
  EXPECT_EQ(adaptor()->odbcTypeForStringRepresentation(s("NVARCHAR")), 0);
}

TEST_F(ODBCTypeMapping, ExternalTypesAreTheTypeInformationsKeys) {
  KSArray* types = adaptor()->externalTypesWithModel(model_);
  EXPECT_TRUE(odbctypes::equalsPlist(types->sortedArrayUsingSelector(ks::sel<"compare:">()),
                                     "(bytea, int2, int4, int8, memo, numeric, text, timestamptz, varchar)"));
}

TEST_F(ODBCTypeMapping, AnAttributesStandardTypeComesFromItsModel) {
  struct Case {
    const char* attribute;
    int32_t type;
    const char* name;
  } cases[] = {
      {"title", 12, "VARCHAR"}, {"body", -1, "LONG VARCHAR"}, {"blob", -4, "LONG VARBINARY"},
      {"odd", 0, "nil"},        {"count", 0, "nil"},  // no external type yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(odbc::odbcType(attributeNamed(c.attribute)), c.type);
    EXPECT_EQ(describe(odbc::odbcTypeString(attributeNamed(c.attribute))), c.name);
  }
}

TEST_F(ODBCTypeMapping, AssigningExternalTypesThroughTheModel) {
  adaptor()->assignExternalTypeForAttribute(attributeNamed("count"));
  EXPECT_EQ(describe(attributeNamed("count")->externalType()), "int4");
  adaptor()->assignExternalTypeForAttribute(attributeNamed("title"));
  EXPECT_EQ(describe(attributeNamed("title")->externalType()), "varchar");
  // A data source offering nothing leaves a type as it was.
  model_->setConnectionDictionary(ks::as<KSDictionary>(plist("{connectionString = x; typeInfo = {};}")));
  adaptor()->assignExternalTypeForAttribute(attributeNamed("odd"));
  EXPECT_EQ(describe(attributeNamed("odd")->externalType()), "xml");
  EXPECT_EQ(adaptor()->externalTypesWithModel(model_)->count(), 0u);
  EXPECT_EQ(adaptor()->externalTypeForOdbcType_model(4, model_), nil);
}

TEST_F(ODBCTypeMapping, AFailedModelConversionIsLoggedNotRaised) {
  LogCapture log;
  Raised raised = raisedBy([&] { ODBCFailingTypesAdaptor::class_()->assignExternalInfoForEntireModel(model_); });
  EXPECT_EQ(raised.name, "");
  EXPECT_EQ(log.count("Unable to convert the model. If you retry it could succeed..."), 1u);
  EXPECT_EQ(log.count("no types today"), 1u);
  // The cached information went before the conversion failed.
  EXPECT_EQ(model_->connectionDictionary()->objectForKey(s("typeInfo")), nil);
}

TEST(ODBCAttributeDescriptions, AttributesTakeTheirSQLTypesValueClass) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* what;
    id externalType;
    int32_t type, length, precision, scale;
    bool nullable;
    const char* expected;  // the attribute's property list, name and column left out
  } cases[] = {
      {"characters keep the length", s("varchar"), 12, 40, 40, 0, true,
       "{externalType = varchar; valueClassName = KSString; width = 40; allowsNull = Y;}"},
      {"numbers keep precision and scale", s("int4"), 4, 4, 10, 0, false,
       "{externalType = int4; valueClassName = KSNumber; valueType = i; precision = 10;}"},
      {"64-bit integers", s("int8"), -5, 8, 19, 0, false,
       "{externalType = int8; valueClassName = KSNumber; valueType = q; precision = 19;}"},
      {"decimals", s("numeric"), 3, 12, 10, 2, true,
       "{externalType = numeric; valueClassName = KSDecimalNumber; precision = 10; scale = 2; allowsNull = Y;}"},
      {"dates have no width", s("timestamp"), 11, 26, 26, 6, false,
       "{externalType = timestamp; valueClassName = KSCalendarDate;}"},
      {"an unknown type is bytes of the length", s("nvarchar"), -9, 20, 20, 0, false,
       "{externalType = nvarchar; width = 20;}"},
      {"a negative length is no limit", s("bytea"), -4, -4, -4, 0, false,
       "{externalType = bytea; valueClassName = KSData;}"},
      {"no external type", nil, 1, 3, 3, 0, false, "{valueClassName = KSString; width = 3;}"},
      {"an empty external type", s(""), 1, 3, 3, 0, false, "{valueClassName = KSString; width = 3;}"},
      {"the null object for the external type", OVNull::class_()->null(), 1, 3, 3, 0, false,
       "{valueClassName = KSString; width = 3;}"},
  };
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(OVAdaptor::class_()->adaptorWithName(s("ODBC")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sent with an id for the external type, which may be the null object.
    OVAttribute* attribute = ks::send<OVAttribute*>(
        adaptor, ks::sel<"attributeWithName:columnName:externalType:odbcType:length:precision:scale:nullable:">(),
        s("a"), s("A"), c.externalType, c.type, c.length, c.precision, c.scale, BOOL(c.nullable));
    KSMutableDictionary* written = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
    attribute->encodeIntoPropertyList(written);
    written->removeObjectForKey(s("name"));
    written->removeObjectForKey(s("columnName"));
    EXPECT_TRUE(odbctypes::equalsPlist(written, c.expected));
  }
}

}  // namespace

}  // namespace odbc_type_mapping_test
