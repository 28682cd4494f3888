// A model described from the driver's catalog on SQLite and PostgreSQL:
// table names, entities named and numbered, attributes with their types
// and keys, relationship pairs from foreign keys, and the names that the
// catalog's search patterns or model object names would mix up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_channel_fixtures.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"

namespace odbc_model_description_test {

using channeltest::S;
using channeltest::Stack;
using odbcctx::text;
using odbctest::Source;

namespace {

using Strings = std::vector<std::string>;

Strings texts(KSArray* array) {
  Strings out;
  for (uint32_t i = 0, n = array ? array->count() : 0; i < n; i++)
    out.push_back(text(ks::as<KSString>(array->objectAtIndex(i))));
  return out;
}

Strings sorted(Strings list) {
  std::sort(list.begin(), list.end());
  return list;
}

KSArray* arrayOf(const Strings& list) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const std::string& item : list) array->addObject(S(item));
  return array;
}

// The names of attributes or relationships, in their order.
Strings namesOf(KSArray* members) {
  Strings out;
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; i++)
    out.push_back(text(ks::send<KSString*>(members->objectAtIndex(i), ks::sel<"name">())));
  return out;
}

// "name(column)" of each attribute, in the entity's order.
Strings columnsOf(OVEntity* entity) {
  Strings out;
  KSArray* attributes = entity->attributes();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; i++) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    out.push_back(text(attribute->name()) + "(" + text(attribute->columnName()) + ")");
  }
  return out;
}

// "to_X: to-many Order_Details.ID=ORDERS.ID, ..." naming entities and attributes.
std::string relationshipText(OVRelationship* relationship) {
  std::string out = text(relationship->name()) + (relationship->isToMany() ? ": to-many" : ": to-one");
  out += relationship->joinSemantic() == OVInnerJoin ? " inner" : " outer";
  KSArray* joins = relationship->joins();
  for (uint32_t i = 0, n = joins ? joins->count() : 0; i < n; i++) {
    OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
    OVAttribute* source = join->sourceAttribute();
    OVAttribute* destination = join->destinationAttribute();
    out += std::string(i ? ", " : " ") + text(source->entity()->name()) + "." + text(source->name()) + "=" +
           text(destination->entity()->name()) + "." + text(destination->name());
  }
  return out;
}

Strings relationshipsOf(OVEntity* entity) {
  Strings out;
  KSArray* relationships = entity->relationships();
  for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; i++)
    out.push_back(relationshipText(ks::as<OVRelationship>(relationships->objectAtIndex(i))));
  return sorted(out);
}

class ODBCModelDescription : public testing::TestWithParam<Source> {
 protected:
  ks::AutoreleasePool pool;

  void run(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) odbctest::execute(GetParam(), sql);
  }
  // The names describeTableNames answers for the tables named, by table.
  static Strings named(KSArray* described, const Strings& tables) {
    Strings all = texts(described), out;
    for (const std::string& table : tables) {
      const std::string inSchema = std::string(".").append(table);
      for (const std::string& name : all)
        if (name == table || (name.size() > inSchema.size() && name.substr(name.size() - inSchema.size()) == inSchema))
          out.push_back(name);
    }
    return out;
  }
  OVModel* describe(Stack& stack, const Strings& tables) {
    Strings external = named(stack.channel->describeTableNames(), tables);
    EXPECT_EQ(external.size(), tables.size()) << "every table is listed";
    return stack.channel->describeModelWithTableNames(arrayOf(external));
  }
};

TEST_P(ODBCModelDescription, TableNamesWithTheSchemaWhereTheDriverHasOne) {
  run({R"(CREATE TABLE "Order Details" ("ID" INTEGER))", R"(CREATE TABLE "ITEM" ("ID" INTEGER))",
       R"(CREATE VIEW "ITEMS" AS SELECT "ID" FROM "ITEM")"});
  Stack stack(GetParam());
  stack.channel->openChannel();
  Strings expected = GetParam() == Source::SQLite
                         ? Strings{"ITEM", "ITEMS", "Order Details"}
                         : Strings{"public.ITEM", "public.ITEMS", "public.Order Details"};
  EXPECT_EQ(sorted(texts(stack.channel->describeTableNames())), expected);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0) << "the catalog's transaction ended with its fetch";
  EXPECT_FALSE(stack.channel->isFetchInProgress());
}

TEST_P(ODBCModelDescription, AttributesWithTheirTypesAndTheKey) {
  // "A B" and "A_B" have one model object name: the second takes a counter.
  run({R"(CREATE TABLE "ITEM" ("A B" INTEGER, "A_B" INTEGER NOT NULL, "NAME" VARCHAR(40) NOT NULL,)"
       R"( "PRICE" NUMERIC(10,2), "NOTE" VARCHAR(10), PRIMARY KEY ("A_B")))"});
  Stack stack(GetParam());
  stack.channel->openChannel();
  OVModel* model = describe(stack, {"ITEM"});
  ASSERT_NE(model, nil);
  EXPECT_EQ(text(model->adaptorName()), "ODBC");
  // The adaptor's, taken before the catalog's reading cached the driver's information in it.
  EXPECT_TRUE(ks::rootFace(model->connectionDictionary()->objectForKey(S("connectionString")))
                  ->isEqual(stack.adaptor->connectionDictionary()->objectForKey(S("connectionString"))));
  OVEntity* item = model->entityNamed(S("ITEM"));
  ASSERT_NE(item, nil);
  EXPECT_EQ(columnsOf(item), (Strings{"A_B(A B)", "A_B1(A_B)", "NAME(NAME)", "NOTE(NOTE)", "PRICE(PRICE)"}));
  EXPECT_EQ(namesOf(item->primaryKeyAttributes()), Strings{"A_B1"}) << "the key found by its column";

  // Widths are the drivers' LENGTH, which PostgreSQL's counts in bytes of
  // its character set (four per character). SQLite's driver reports a
  // SCALE of 10 for every column, the precision of NUMERIC(10,2) as 2 and
  // a double for it, so only PostgreSQL's are checked for them.
  const bool postgres = GetParam() == Source::PostgreSQL;
  struct Expected {
    const char* name;
    const char* valueClass;
    uint32_t width;
    int precision, scale;  // -1: not checked
    bool allowsNull;
  };
  for (const Expected& e : {Expected{"A_B1", "KSNumber", 0, -1, postgres ? 0 : -1, false},
                            Expected{"NAME", "KSString", postgres ? 160u : 40u, -1, -1, false},
                            Expected{"NOTE", "KSString", postgres ? 40u : 10u, -1, -1, true},
                            Expected{"PRICE", postgres ? "KSDecimalNumber" : "KSNumber", 0, postgres ? 10 : -1,
                                     postgres ? 2 : -1, true}}) {
    SCOPED_TRACE(e.name);
    OVAttribute* attribute = item->attributeNamed(S(e.name));
    ASSERT_NE(attribute, nil);
    EXPECT_EQ(text(attribute->valueClassName()), e.valueClass);
    EXPECT_FALSE(text(attribute->externalType()).empty());
    EXPECT_EQ(attribute->width(), e.width);
    if (e.precision >= 0) {
      EXPECT_EQ(attribute->precision(), uint32_t(e.precision));
    }
    if (e.scale >= 0) {
      EXPECT_EQ(attribute->scale(), e.scale);
    }
    EXPECT_EQ(attribute->allowsNull() ? true : false, e.allowsNull);
  }
}

TEST_P(ODBCModelDescription, ATableNameHoldingAnUnderscoreGetsItsOwnColumnsOnly) {
  // Passed as a pattern, A_B would also match AXB.
  run({R"(CREATE TABLE "A_B" ("X" INTEGER))", R"(CREATE TABLE "AXB" ("Y" INTEGER, "Z" INTEGER))"});
  Stack stack(GetParam());
  stack.channel->openChannel();
  OVModel* model = describe(stack, {"A_B", "AXB"});
  EXPECT_EQ(columnsOf(model->entityNamed(S("A_B"))), Strings{"X(X)"});
  EXPECT_EQ(columnsOf(model->entityNamed(S("AXB"))), (Strings{"Y(Y)", "Z(Z)"}));
}

TEST_P(ODBCModelDescription, KeysAndRelationshipPairs) {
  run({R"(CREATE TABLE "PARENT" ("A" INTEGER NOT NULL, "B" INTEGER NOT NULL, PRIMARY KEY ("A", "B")))",
       R"(CREATE TABLE "CHILD" ("ID" INTEGER PRIMARY KEY, "PA" INTEGER, "PB" INTEGER,)"
       R"( FOREIGN KEY ("PA", "PB") REFERENCES "PARENT" ("A", "B")))",
       R"(CREATE TABLE "PRODUCT" ("ID" INTEGER PRIMARY KEY))",
       R"(CREATE TABLE "ORDER_LINE" ("ID" INTEGER PRIMARY KEY, "P1" INTEGER REFERENCES "PRODUCT" ("ID"),)"
       R"( "P2" INTEGER REFERENCES "PRODUCT" ("ID")))",
       R"(CREATE TABLE "NODE" ("ID" INTEGER PRIMARY KEY, "UP" INTEGER REFERENCES "NODE" ("ID")))"});
  Stack stack(GetParam());
  stack.channel->openChannel();
  OVModel* model = describe(stack, {"PARENT", "CHILD", "PRODUCT", "ORDER_LINE", "NODE"});
  auto entity = [&](const char* name) { return model->entityNamed(S(name)); };

  EXPECT_EQ(namesOf(entity("PARENT")->primaryKeyAttributes()), (Strings{"B", "A"})) << "the last key column first";
  EXPECT_EQ(relationshipsOf(entity("PARENT")), Strings{"to_CHILD: to-many inner PARENT.A=CHILD.PA, PARENT.B=CHILD.PB"});
  EXPECT_EQ(relationshipsOf(entity("CHILD")), Strings{"to_PARENT: to-one inner CHILD.PA=PARENT.A, CHILD.PB=PARENT.B"});

  // Which of P1 and P2 comes first is the driver's order.
  Strings fromProduct, toProduct;
  for (const char* name : {"to_ORDER_LINE", "to_ORDER_LINE0"}) {
    OVRelationship* relationship = entity("PRODUCT")->relationshipNamed(S(name));
    ASSERT_NE(relationship, nil) << name;
    fromProduct.push_back(relationshipText(relationship));
  }
  for (const char* name : {"to_PRODUCT", "to_PRODUCT0"}) {
    OVRelationship* relationship = entity("ORDER_LINE")->relationshipNamed(S(name));
    ASSERT_NE(relationship, nil) << name;
    toProduct.push_back(relationshipText(relationship));
  }
  bool p1First = fromProduct[0].back() == '1';
  EXPECT_EQ(fromProduct, p1First ? (Strings{"to_ORDER_LINE: to-many inner PRODUCT.ID=ORDER_LINE.P1",
                                            "to_ORDER_LINE0: to-many inner PRODUCT.ID=ORDER_LINE.P2"})
                                 : (Strings{"to_ORDER_LINE: to-many inner PRODUCT.ID=ORDER_LINE.P2",
                                            "to_ORDER_LINE0: to-many inner PRODUCT.ID=ORDER_LINE.P1"}));
  EXPECT_EQ(toProduct, p1First ? (Strings{"to_PRODUCT: to-one inner ORDER_LINE.P1=PRODUCT.ID",
                                          "to_PRODUCT0: to-one inner ORDER_LINE.P2=PRODUCT.ID"})
                               : (Strings{"to_PRODUCT: to-one inner ORDER_LINE.P2=PRODUCT.ID",
                                          "to_PRODUCT0: to-one inner ORDER_LINE.P1=PRODUCT.ID"}));
  EXPECT_EQ(entity("PRODUCT")->relationships()->count(), 2u);
  EXPECT_EQ(entity("ORDER_LINE")->relationships()->count(), 2u);

  EXPECT_EQ(relationshipsOf(entity("NODE")),
            (Strings{"to_NODE0: to-one inner NODE.UP=NODE.ID", "to_NODE: to-many inner NODE.ID=NODE.UP"}));
}

// A channel whose relationships of the entity BROKEN cannot be read.
struct BrokenRelationshipsChannel : ODBCChannel {
  KS_CLASS_FACE(BrokenRelationshipsChannel)
};

void brokenRelationships(ODBCChannel* self, SEL cmd, OVEntity* entity) {
  if (text(entity->name()) == "BROKEN") ks::raise(KSInternalInconsistencyException, "no foreign keys for you");
  ks::sendSuper<void>(&BrokenRelationshipsChannel::_obrt_class, self, cmd, entity);
}

}  // namespace

KS_CLASS_DEFINITION(BrokenRelationshipsChannel, ODBCChannel);
KS_REGISTER_CLASS(BrokenRelationshipsChannel, {ks::method<brokenRelationships>("_getRelationshipsForEntity:")});

namespace {

TEST_P(ODBCModelDescription, ARelationshipFailureIsLoggedAndTheOtherEntitiesAreRead) {
  run({R"(CREATE TABLE "BROKEN" ("ID" INTEGER PRIMARY KEY))", R"(CREATE TABLE "PRODUCT" ("ID" INTEGER PRIMARY KEY))",
       R"(CREATE TABLE "ORDER_LINE" ("ID" INTEGER PRIMARY KEY, "P1" INTEGER REFERENCES "PRODUCT" ("ID")))"});
  Stack stack(GetParam());
  ODBCChannel* channel =
      ks::as<ODBCChannel>(BrokenRelationshipsChannel::class_()->alloc())->initWithAdaptorContext(stack.context);
  channel->openChannel();
  KSArray* tables = arrayOf(named(channel->describeTableNames(), {"BROKEN", "PRODUCT", "ORDER_LINE"}));
  OVModel* model = nil;
  Strings lines = odbcctx::loggedBy([&] { model = channel->describeModelWithTableNames(tables); });
  ASSERT_NE(model, nil);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 51), "Unable to extract relationships from entity BROKEN ");
  EXPECT_NE(lines[0].find("no foreign keys for you"), std::string::npos) << lines[0];
  EXPECT_EQ(namesOf(model->entityNamed(S("PRODUCT"))->relationships()), Strings{"to_ORDER_LINE"});
  EXPECT_EQ(namesOf(model->entityNamed(S("ORDER_LINE"))->relationships()), Strings{"to_PRODUCT"});
  channel->closeChannel();
  KSRelease(channel);
}

TEST_P(ODBCModelDescription, ReplicationColumnsOfAccessAreNeitherPropertiesNorLocking) {
  // The information of that data source, set by hand: it reports no
  // search-pattern escape, so rows of other tables are skipped by name.
  run({R"(CREATE TABLE "REPL" ("ID" INTEGER PRIMARY KEY, "s_GUID" VARCHAR(38), "s_Generation" INTEGER,)"
       R"( "s_Lineage" VARCHAR(10), "NAME" VARCHAR(10)))",
       R"(CREATE TABLE "A_B" ("X" INTEGER))", R"(CREATE TABLE "AXB" ("Y" INTEGER))"});
  KSMutableDictionary* dictionary = odbctest::connectionDictionary(GetParam())->mutableCopy()->autorelease();
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionary();
  info->setObject_forKey(S("ACCESS"), S("DBMS_NAME"));
  dictionary->setObject_forKey(info, S("driverInfo"));
  Stack stack(GetParam(), dictionary);
  stack.channel->openChannel();
  OVModel* model = describe(stack, {"REPL", "A_B"});
  OVEntity* repl = model->entityNamed(S("REPL"));
  EXPECT_EQ(columnsOf(repl).size(), 5u);
  EXPECT_EQ(sorted(namesOf(repl->classProperties())), (Strings{"ID", "NAME"}));
  EXPECT_EQ(sorted(namesOf(repl->attributesUsedForLocking())), (Strings{"ID", "NAME"}));
  EXPECT_EQ(columnsOf(model->entityNamed(S("A_B"))), Strings{"X(X)"});
}

TEST_P(ODBCModelDescription, CatalogFailuresRaiseNamingTheCall) {
  // A channel that is not open has no statement for the catalog to run on.
  Stack stack(GetParam());
  struct Case {
    std::function<void()> call;
    const char* prefix;
  };
  for (const Case& c : {Case{[&] { stack.channel->describeTableNames(); }, "SQLTables in -[ODBCChannel describeTableNames]"},
                        Case{[&] { stack.channel->describeStoredProcedureNames(); },
                             "SQLProcedures in -[ODBCChannel describeStoredProceduresForModel:]"}}) {
    odbcctx::Raised raised = odbcctx::raisedBy(c.call);
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason.substr(0, std::string(c.prefix).size()), c.prefix) << raised.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCModelDescription, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

// Schemas, which only PostgreSQL has here.
class ODBCModelDescriptionSchemas : public testing::Test {
 protected:
  ks::AutoreleasePool pool;
  void run(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) odbctest::execute(Source::PostgreSQL, sql);
  }
};

TEST_F(ODBCModelDescriptionSchemas, TablesOfOneNameInTwoSchemasStayApart) {
  run({"CREATE SCHEMA dbo", "CREATE SCHEMA sales",
       "CREATE TABLE dbo.\"ORDERS\" (\"ID\" INTEGER PRIMARY KEY)",
       "CREATE TABLE sales.\"ORDERS\" (\"ID\" INTEGER PRIMARY KEY, \"REGION\" INTEGER)",
       "CREATE TABLE dbo.\"Order Details\" (\"ID\" INTEGER PRIMARY KEY, \"ORDER_ID\" INTEGER REFERENCES dbo.\"ORDERS\")",
       "CREATE TABLE sales.\"Order Details\" (\"LINE\" INTEGER PRIMARY KEY, "
       "\"ORDER_ID\" INTEGER REFERENCES sales.\"ORDERS\")"});
  Stack stack(Source::PostgreSQL);
  stack.channel->openChannel();
  EXPECT_EQ(sorted(texts(stack.channel->describeTableNames())),
            (Strings{"dbo.ORDERS", "dbo.Order Details", "sales.ORDERS", "sales.Order Details"}));
  OVModel* model = stack.channel->describeModelWithTableNames(
      arrayOf({"dbo.Order Details", "sales.Order Details", "dbo.ORDERS", "sales.ORDERS"}));

  OVEntity* dboLines = model->entityNamed(S("Order_Details"));
  OVEntity* salesLines = model->entityNamed(S("Order_Details1"));
  OVEntity* dboOrders = model->entityNamed(S("ORDERS"));
  OVEntity* salesOrders = model->entityNamed(S("ORDERS1"));
  ASSERT_TRUE(dboLines && salesLines && dboOrders && salesOrders);
  EXPECT_EQ(text(dboLines->externalName()), "dbo.Order Details");
  EXPECT_EQ(text(salesLines->externalName()), "sales.Order Details");
  EXPECT_EQ(columnsOf(dboLines), (Strings{"ID(ID)", "ORDER_ID(ORDER_ID)"}));
  EXPECT_EQ(columnsOf(salesLines), (Strings{"LINE(LINE)", "ORDER_ID(ORDER_ID)"}));
  EXPECT_EQ(namesOf(salesLines->primaryKeyAttributes()), Strings{"LINE"});
  EXPECT_EQ(columnsOf(salesOrders), (Strings{"ID(ID)", "REGION(REGION)"}));

  // Each schema's foreign key joins its own tables.
  EXPECT_EQ(relationshipsOf(dboOrders),
            Strings{"to_Order_Details: to-many inner ORDERS.ID=Order_Details.ORDER_ID"});
  EXPECT_EQ(relationshipsOf(salesOrders),
            Strings{"to_Order_Details1: to-many inner ORDERS1.ID=Order_Details1.ORDER_ID"});
  EXPECT_EQ(relationshipsOf(salesLines),
            Strings{"to_ORDERS1: to-one inner Order_Details1.ORDER_ID=ORDERS1.ID"});
}

TEST_F(ODBCModelDescriptionSchemas, AnEntityNameIsNeverGivenTwice) {
  run({"CREATE SCHEMA other", "CREATE TABLE \"ORDERS\" (\"ID\" INTEGER)", "CREATE TABLE \"ORDERS1\" (\"ID\" INTEGER)",
       "CREATE TABLE other.\"ORDERS\" (\"ID\" INTEGER)"});
  Stack stack(Source::PostgreSQL);
  stack.channel->openChannel();
  OVModel* model =
      stack.channel->describeModelWithTableNames(arrayOf({"public.ORDERS", "public.ORDERS1", "other.ORDERS"}));
  EXPECT_EQ(text(model->entityNamed(S("ORDERS"))->externalName()), "public.ORDERS");
  EXPECT_EQ(text(model->entityNamed(S("ORDERS1"))->externalName()), "public.ORDERS1");
  EXPECT_EQ(text(model->entityNamed(S("ORDERS11"))->externalName()), "other.ORDERS");
}

}  // namespace

}  // namespace odbc_model_description_test
