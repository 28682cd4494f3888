// The InformixColumn cluster: the column class and client type for each
// attribute, values read from the client library's records, and
// attributes made from catalog lengths and described entries.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adaptors/informix/InformixColumn.h"
#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/tests/informix_test_fixture.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace informix_column_test {

namespace {

using sqlstandin::DatabaseKind;

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

OVAttribute* attribute(const char* valueClass, const char* valueType = nullptr, const char* externalType = nullptr,
                       uint32_t width = 0) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
  made->setName(ks::str<"amount">());
  made->setValueClassName(string(valueClass));
  if (valueType) made->setValueType(string(valueType));
  if (externalType) made->setExternalType(string(externalType));
  made->setWidth(width);
  return made;
}

InformixColumn* columnFor(OVAttribute* attribute, OVAdaptorChannel* channel = nullptr) {
  return InformixColumn::class_()->alloc()->initWithAttribute_channel(attribute, channel)->autorelease();
}

// A statement record over a descriptor of `count` entries of our own.
struct FakeStatement {
  std::vector<ifx_sqlvar> vars;
  sqlda area{};
  informix_cursor record{};
  explicit FakeStatement(int count) : vars(count) {
    area.sqld = static_cast<int16_t>(count);
    area.sqlvar = vars.data();
    record.sqlda_ptr = &area;
  }
};

class InformixColumnTest : public InformixTest {};

TEST_F(InformixColumnTest, ClassAndClientTypePerAttribute) {
  struct Case {
    OVAttribute* attribute;
    Class columnClass;
    int32_t clientType;
    int32_t length;
  } cases[] = {
      {attribute("KSString", nullptr, "VARCHAR", 20), InformixStringColumn::class_(), IFX_C_STRING, 21},
      {attribute("KSString", nullptr, "TEXT"), InformixBLOBColumn::class_(), IFX_C_LOCATOR, 64},
      {attribute("KSData", nullptr, "BYTE"), InformixBLOBColumn::class_(), IFX_C_LOCATOR, 64},
      {attribute("KSNumber", "i", "INTEGER"), InformixNumberColumn::class_(), IFX_C_LONG, 4},
      {attribute("KSNumber", "L"), InformixNumberColumn::class_(), IFX_C_LONG, 4},
      {attribute("KSNumber", "s", "SMALLINT"), InformixNumberColumn::class_(), IFX_C_SHORT, 2},
      {attribute("KSNumber", "c"), InformixNumberColumn::class_(), IFX_C_SHORT, 2},
      {attribute("KSNumber", "d", "FLOAT"), InformixNumberColumn::class_(), IFX_C_DOUBLE, 8},
      {attribute("KSNumber", "f", "SMALLFLOAT"), InformixNumberColumn::class_(), IFX_C_FLOAT, 4},
      {attribute("KSDecimalNumber", nullptr, "DECIMAL"), InformixNumberColumn::class_(), IFX_C_DECIMAL, 22},
      {attribute("KSCalendarDate", nullptr, "DATE"), InformixDateColumn::class_(), IFX_C_DATE, 4},
      {attribute("KSCalendarDate", nullptr, "DATETIME YEAR TO SECOND"), InformixDateColumn::class_(), IFX_C_DATETIME,
       24},
  };
  for (const Case& c : cases) {
    InformixColumn* column = columnFor(c.attribute);
    EXPECT_EQ(column->isa, c.columnClass) << describe(c.attribute->externalType());
    EXPECT_EQ(column->_clientType, c.clientType) << describe(c.attribute->externalType());
    EXPECT_EQ(column->columnLength(), c.length) << describe(c.attribute->externalType());
    EXPECT_FALSE(column->canUseArrayFetching());
  }
}

TEST_F(InformixColumnTest, NumberColumnsRefuseWhatInformixCannotHold) {
  struct Case {
    const char* valueType;
    std::string reason;
  } cases[] = {
      {"q", "*** -[InformixNumberColumn setColumnLengthAndClientTypeForAttribute:] long long is not supported (yet) by "
            "Informix."},
      {"Q", "*** -[InformixNumberColumn setColumnLengthAndClientTypeForAttribute:] long long is not supported (yet) by "
            "Informix."},
      {"x", "Unable to create an InformixNumberColumn corresponding to attribute \"amount\" in entity \"*nil*\". The "
            "attribute has a valueClass of KSNumber, but it has an invalid valueType of x (it should be one of c, s, i, "
            "l, f, d, C, S, I, or L)."},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { columnFor(attribute("KSNumber", c.valueType)); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_EQ(raised.reason, c.reason);
  }
}

TEST_F(InformixColumnTest, DecimalRecords) {
  struct Case {
    int16_t exponent, sign, count;
    std::vector<char> digits;
    const char* value;  // none: OVNull
  } cases[] = {
      {1, 1, 2, {12, 34}, "12.34"},
      {1, 0, 2, {12, 34}, "-12.34"},
      {0, 1, 0, {}, "0"},
      {3, 1, 2, {1, 2}, "10200"},
      {-1, 1, 1, {5}, "0.0005"},
      {1, -1, 2, {12, 34}, nullptr},
  };
  for (const Case& c : cases) {
    InformixColumn* column = columnFor(attribute("KSDecimalNumber", nullptr, "DECIMAL"));
    FakeStatement statement(1);
    ASSERT_TRUE(column->defineWithCursor_selectPosition_rowCapacity(&statement.record, 0, 1));
    EXPECT_EQ(statement.vars[0].sqltype, IFX_C_DECIMAL);
    EXPECT_EQ(statement.vars[0].sqldata, column->_columnBuffer);
    ifx_decimal record{c.exponent, c.sign, c.count, {}};
    if (!c.digits.empty()) std::memcpy(record.digits, c.digits.data(), c.digits.size());
    std::memcpy(column->_columnBuffer, &record, sizeof record);
    id value = column->fetchFromIndex_zone(0, nullptr);
    EXPECT_EQ(describe(value), c.value ? c.value : describe(ks::toId(OVNull::class_()->null())));
    KSRelease(value);
  }
}

// Records the client library would not make: read past or made into
// nonsense if taken as they stand.
TEST_F(InformixColumnTest, UnreadableRecordsRaiseNamingTheAttribute) {
  struct Case {
    OVAttribute* attribute;
    std::function<void(char*)> fill;
  } cases[] = {
      {attribute("KSDecimalNumber", nullptr, "DECIMAL"),
       [](char* buffer) {
         ifx_decimal record{20, 1, 17, {}};
         std::memcpy(buffer, &record, sizeof record);
       }},
      {attribute("KSCalendarDate", nullptr, "DATE"),
       [](char* buffer) {
         int32_t day = 5000000;  // past 9999
         std::memcpy(buffer, &day, sizeof day);
       }},
      {attribute("KSCalendarDate", nullptr, "DATETIME YEAR TO SECOND"),
       [](char* buffer) {
         ifx_datetime record{};
         record.qualifier = 0x0E0A;
         record.value = {7, 1, 7, {19, 99, 13, 40, 25, 61, 61}};
         std::memcpy(buffer, &record, sizeof record);
       }},
  };
  for (const Case& c : cases) {
    InformixColumn* column = columnFor(c.attribute);
    FakeStatement statement(1);
    ASSERT_TRUE(column->defineWithCursor_selectPosition_rowCapacity(&statement.record, 0, 1));
    c.fill(column->_columnBuffer);
    Raised raised = raisedBy([&] { KSRelease(column->fetchFromIndex_zone(0, nullptr)); });
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << describe(c.attribute->externalType());
    EXPECT_NE(raised.reason.find("'amount'"), std::string::npos) << raised.reason;
  }
}

TEST_F(InformixColumnTest, DefiningPastTheLastEntryFails) {
  InformixColumn* column = columnFor(attribute("KSNumber", "i"));
  FakeStatement statement(1);
  EXPECT_FALSE(column->defineWithCursor_selectPosition_rowCapacity(&statement.record, 1, 1));
  EXPECT_EQ(column->_columnBuffer, nullptr);
  EXPECT_EQ(column->_indicator, nullptr);
}

TEST_F(InformixColumnTest, RowsFetchedThroughTheClientLibrary) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  InformixAdaptor* adaptor = informixAdaptor({{"dbName", "db@srv"}, {"databaseEncoding", "UTF-8"}});
  InformixContext* context = ks::as<InformixContext>(adaptor->createAdaptorContext());
  context->connect();
  OVAdaptorChannel* channel =
      OVAdaptorChannel::class_()->alloc()->initWithAdaptorContext(context)->autorelease();
  int32_t connection = context->connection();
  ASSERT_EQ(execute_imm("create table t (name varchar(20), code char(6), n integer, price decimal(8,2), "
                        "born date, seen datetime year to second, note text, blob byte)",
                        connection),
            0);
  // The TEXT value in UTF-8 ("café"), the BYTE value with a zero inside.
  std::string note = "caf\xc3\xa9";
  std::string bytes("\x01\x00\x02", 3);
  ifx_locator locators[2] = {};
  std::string* values[2] = {&note, &bytes};
  int16_t indicators[2] = {0, 0};
  informix_cursor insert{};
  ASSERT_EQ(prepare_curs(&insert,
                         "insert into t values ('x ', 'ab', 42, -12.34, '1999-12-31', "
                         "'2001-02-03 04:05:06', ?, ?)",
                         connection),
            0);
  ASSERT_EQ(describe_curs(&insert, connection), 4);
  // Bound as a channel binds: a fresh entry array in the described
  // descriptor, which the execute releases with it.
  auto* vars = static_cast<ifx_sqlvar*>(std::calloc(2, sizeof(ifx_sqlvar)));
  for (int i = 0; i < 2; i++) {
    locators[i].kind = 1;
    locators[i].buffer = values[i]->data();
    locators[i].size = locators[i].bufferSize = static_cast<int32_t>(values[i]->size());
    vars[i] = {IFX_C_LOCATOR, 64, reinterpret_cast<char*>(&locators[i]), &indicators[i], nullptr};
  }
  insert.sqlda_ptr->sqld = 2;
  insert.sqlda_ptr->sqlvar = vars;
  insert.flags = INFORMIX_FREE_ENTRIES;
  ASSERT_EQ(execute_curs(&insert, connection), 0) << fnsqlca()->sqlcode;

  informix_cursor select{};
  ASSERT_EQ(prepare_curs(&select, "select name, code, n, price, born, seen, note, blob from t", connection), 0);
  ASSERT_EQ(describe_curs(&select, connection), 0);
  OVAttribute* attributes[] = {
      attribute("KSString", nullptr, "VARCHAR", 20), attribute("KSString", nullptr, "CHAR", 6),
      attribute("KSNumber", "i", "INTEGER"),        attribute("KSDecimalNumber", nullptr, "DECIMAL"),
      attribute("KSCalendarDate", nullptr, "DATE"), attribute("KSCalendarDate", nullptr, "DATETIME YEAR TO SECOND"),
      attribute("KSString", nullptr, "TEXT"),       attribute("KSData", nullptr, "BYTE"),
  };
  std::vector<InformixColumn*> columns;
  for (int i = 0; i < 8; i++) {
    columns.push_back(columnFor(attributes[i], channel));
    ASSERT_TRUE(columns.back()->defineWithCursor_selectPosition_rowCapacity(&select, i, 1));
  }
  ASSERT_EQ(declare_curs(&select, connection), 0);
  ASSERT_EQ(open_curs(&select, connection), 0);
  ASSERT_EQ(fetch_curs(&select, 1, connection), 0) << fnsqlca()->sqlcode;
  std::vector<id> values8;
  for (InformixColumn* column : columns) values8.push_back(column->fetchFromIndex_zone(0, nullptr));
  EXPECT_EQ(describe(values8[0]), describe(string("x ")));
  EXPECT_EQ(describe(values8[1]), describe(string("ab")));
  EXPECT_EQ(describe(values8[2]), "42");
  EXPECT_EQ(describe(values8[3]), "-12.34");
  auto dateText = [](id date) {
    return ::text(ks::as<KSCalendarDate>(date)->descriptionWithCalendarFormat(ks::str<"%Y-%m-%d %H:%M:%S">()));
  };
  EXPECT_EQ(dateText(values8[4]), "1999-12-31 00:00:00");
  EXPECT_EQ(dateText(values8[5]), "2001-02-03 04:05:06");
  EXPECT_TRUE(ks::as<KSString>(values8[6])->isEqualToString(KSString::class_()->stringWithUTF8String("caf\xc3\xa9")));
  KSData* data = ks::as<KSData>(values8[7]);
  ASSERT_TRUE(ks::as<KSObject>(values8[7])->isKindOfClass(KSData::class_()));
  EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), bytes);
  for (id value : values8) KSRelease(value);
  EXPECT_EQ(fetch_curs(&select, 1, connection), 0);
  EXPECT_EQ(fnsqlca()->sqlcode, 100);
  close_curs(&select, connection);
}

TEST_F(InformixColumnTest, ServerTypeNames) {
  const char* const names[] = {"CHAR",    "SMALLINT", "INTEGER",  "FLOAT", "SMALLFLOAT", "DECIMAL",
                               "SERIAL",  "DATE",     "MONEY",    nullptr, "DATETIME",   "BYTE",
                               "TEXT",    "VARCHAR",  "INTERVAL", "NCHAR", "NVARCHAR"};
  for (int code = 0; code <= 17; code++) {
    const char* name = code < 17 ? names[code] : nullptr;
    Raised raised = raisedBy([&] { InformixColumn::class_()->nameForInformixServerType(code); });
    if (name) {
      EXPECT_EQ(::text(InformixColumn::class_()->nameForInformixServerType(code)), name);
    } else {
      EXPECT_EQ(raised.name, "KSInvalidArgumentException");
      EXPECT_EQ(raised.reason, "*** - unknown Informix server type: " + std::to_string(code) + ".");
    }
  }
}

TEST_F(InformixColumnTest, AttributesFromCatalogLengths) {
  struct Case {
    const char* type;
    int32_t length;
    const char* externalType;
    const char* valueClass;
    const char* valueType;
    uint32_t width, precision;
    int32_t scale;
  } cases[] = {
      {"DECIMAL", 0x0802, "DECIMAL", "KSDecimalNumber", "", 0, 8, 2},
      {"DECIMAL", 0x0800, "DECIMAL", "KSDecimalNumber", "", 0, 8, 0},
      {"MONEY", 0x0C04, "MONEY", "KSDecimalNumber", "", 0, 12, 4},
      {"VARCHAR", 0x0AFF, "VARCHAR", "KSString", "", 255, 0, 0},
      {"NVARCHAR", 0x0014, "NVARCHAR", "KSString", "", 20, 0, 0},
      {"CHAR", 6, "CHAR", "KSString", "", 6, 0, 0},
      {"DATETIME", 0x0A, "DATETIME YEAR TO SECOND", "KSCalendarDate", "", 0, 0, 0},
      {"DATETIME", 0x4A, "DATETIME DAY TO SECOND", "KSCalendarDate", "", 0, 0, 0},
      {"DATETIME", 0x0E0A, "DATETIME YEAR TO SECOND", "KSCalendarDate", "", 0, 0, 0},
      {"INTERVAL", 0x68, "INTERVAL HOUR TO MINUTE", "KSString", "", 0, 0, 0},
      {"DATE", 4, "DATE", "KSCalendarDate", "", 0, 0, 0},
      {"INTEGER", 4, "INTEGER", "KSNumber", "i", 0, 0, 0},
      {"SERIAL", 4, "SERIAL", "KSNumber", "i", 0, 0, 0},
      {"SMALLINT", 2, "SMALLINT", "KSNumber", "i", 0, 0, 0},
      {"SMALLFLOAT", 4, "SMALLFLOAT", "KSNumber", "f", 0, 0, 0},
      {"FLOAT", 8, "FLOAT", "KSNumber", "d", 0, 0, 0},
      {"TEXT", 64, "TEXT", "KSString", "", 0, 0, 0},
      {"BYTE", 64, "BYTE", "KSData", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    OVAttribute* made = InformixColumn::class_()->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
        ks::str<"a">(), ks::str<"A">(), string(c.type), c.length, 99, 99, NO);
    std::string label = std::string(c.type) + " " + std::to_string(c.length);
    EXPECT_EQ(::text(made->externalType()), c.externalType) << label;
    EXPECT_EQ(::text(made->valueClassName()), c.valueClass) << label;
    EXPECT_EQ(made->valueType() ? ::text(made->valueType()) : "", c.valueType) << label;
    EXPECT_EQ(made->width(), c.width) << label;
    EXPECT_EQ(made->precision(), c.precision) << label;
    EXPECT_EQ(made->scale(), c.scale) << label;
    EXPECT_FALSE(made->allowsNull());
    EXPECT_EQ(::text(made->columnName()), "A");
  }
}

TEST_F(InformixColumnTest, DescribedEntriesBecomeNumberedAttributes) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  int32_t connection = -1;
  ASSERT_EQ(db_connect("db@srv", "", nullptr, &connection), 0);
  ASSERT_EQ(execute_imm("create table t (id integer not null, price decimal(8,2), seen datetime year to second)",
                        connection),
            0);
  informix_cursor select{};
  ASSERT_EQ(prepare_curs(&select, "select id, price, seen from t", connection), 0);
  ASSERT_EQ(describe_curs(&select, connection), 0);
  const char* const expected[][4] = {{"Attribute0", "id", "INTEGER", "KSNumber"},
                                     {"Attribute1", "price", "DECIMAL", "KSDecimalNumber"},
                                     {"Attribute2", "seen", "DATETIME YEAR TO SECOND", "KSCalendarDate"}};
  for (int i = 0; i < 3; i++) {
    OVAttribute* made = InformixColumn::class_()->attributeAtPosition_cursor(i, &select);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(::text(made->name()), expected[i][0]);
    EXPECT_EQ(::text(made->columnName()), expected[i][1]);
    EXPECT_EQ(::text(made->externalType()), expected[i][2]);
    EXPECT_EQ(::text(made->valueClassName()), expected[i][3]);
    EXPECT_TRUE(made->allowsNull());
  }
  EXPECT_EQ(InformixColumn::class_()->attributeAtPosition_cursor(3, &select), nullptr);
  execute_curs(&select, connection);
}

TEST_F(InformixColumnTest, TheAbstractClassRefusesColumnWork) {
  InformixColumn* abstract = ks::as<InformixColumn>(KSAllocateObject(InformixColumn::class_(), 0, nullptr));
  FakeStatement statement(1);
  Raised raised = raisedBy([&] { abstract->defineWithCursor_selectPosition_rowCapacity(&statement.record, 0, 1); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "*** -defineWithCursor:selectPosition:rowCapacity: cannot be sent to an abstract object of "
                           "class InformixColumn: Create an concrete instance!");
  EXPECT_EQ(raisedBy([&] { abstract->fetchFromIndex_zone(0, nullptr); }).reason,
            "*** -fetchFromIndex:zone: cannot be sent to an abstract object of class InformixColumn: Create an "
            "concrete instance!");
  KSDeallocateObject(ks::toId(abstract));
}

}  // namespace

}  // namespace informix_column_test
