// The schema statements of InformixSQLExpression's category
// InformixSchemaGeneration: tables and their constraints, the key table,
// its procedure and its seeding per entity group, and the database
// statements, whose names must be identifiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/informix/InformixSQLExpression.h"
#include "informix_key_procedure.h"
#include "informix_shop_model.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/tests/relationship_fixtures.h"

namespace informix_schema_generation_test {

namespace {

using Strings = std::vector<std::string>;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

Strings statementsOf(KSArray* expressions) {
  Strings out;
  for (uint32_t i = 0, n = expressions ? expressions->count() : 0; i < n; ++i)
    out.push_back(text(ks::as<OVSQLExpression>(expressions->objectAtIndex(i))->statement()));
  return out;
}

KSArray* groupOf(OVModel* model, std::initializer_list<const char*> names) {
  KSMutableArray* group = KSMutableArray::class_()->array();
  for (const char* name : names) group->addObject(model->entityNamed(S(name)));
  return group;
}

KSDictionary* dictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto [key, value] : entries) made->setObject_forKey(S(value), S(key));
  return made;
}

// Person with the subentities Employee and Customer in their own tables.
constexpr const char* kPeople =
    "{name = People; entities = ("
    " {name = Employee; externalName = EMPLOYEE; parent = Person; primaryKeyAttributes = (empID); attributes = ("
    "  {name = empID; columnName = EMP_ID; externalType = INTEGER; valueClassName = KSNumber;});},"
    " {name = Customer; externalName = CUSTOMER; parent = Person; primaryKeyAttributes = (custID); attributes = ("
    "  {name = custID; columnName = CUST_ID; externalType = INTEGER; valueClassName = KSNumber;});},"
    " {name = Person; externalName = PERSON; primaryKeyAttributes = (personID); attributes = ("
    "  {name = personID; columnName = PERSON_ID; externalType = INTEGER; valueClassName = KSNumber;});});}";

class InformixSchemaStatements : public testing::Test {
 protected:
  void SetUp() override { pool = new ks::AutoreleasePool(); }
  void TearDown() override { delete pool; }
  ks::AutoreleasePool* pool = nullptr;
};

TEST_F(InformixSchemaStatements, TablesAndConstraints) {
  auto* cls = InformixSQLExpression::class_();
  OVModel* shop = ifxtest::shopModel();
  OVEntity* office = shop->entityNamed(S("Office"));
  EXPECT_EQ(statementsOf(cls->dropTableStatementsForEntityGroup(groupOf(shop, {"Office"}))),
            Strings{"drop table OFFICE cascade"});
  EXPECT_EQ(statementsOf(cls->primaryKeyConstraintStatementsForEntityGroup(groupOf(shop, {"Office"}))),
            Strings{"ALTER TABLE OFFICE ADD CONSTRAINT PRIMARY KEY (OFFICE_ID)"});
  // INTEGER and FLOAT take no width; other types keep the base's.
  auto* expression = ks::as<InformixSQLExpression>(cls->alloc()->initWithEntity(office)->autorelease());
  struct Column {
    const char* attribute;
    const char* type;
  } columns[] = {{"officeID", "INTEGER"}, {"area", "FLOAT"}, {"name", "VARCHAR(40)"}, {"rent", "DECIMAL(10,2)"}};
  office->attributeNamed(S("officeID"))->setWidth(9);
  office->attributeNamed(S("area"))->setPrecision(8);
  for (const Column& c : columns)
    EXPECT_EQ(text(expression->columnTypeStringForAttribute(office->attributeNamed(S(c.attribute)))), c.type);

  KSArray* phoneColumns = KSArray::class_()->arrayWithObject(S("PHONE_ID"));
  expression->prepareConstraintStatementForRelationship_sourceColumns_destinationColumns(
      office->relationshipNamed(S("phone")), phoneColumns, phoneColumns);
  EXPECT_EQ(text(expression->statement()),
            "ALTER TABLE OFFICE ADD CONSTRAINT (FOREIGN KEY (PHONE_ID) REFERENCES PHONE(PHONE_ID))");

  OVModel* near = reltest::modelFrom(
      "{name = Near; entities = ({name = Here; externalName = HERE; primaryKeyAttributes = (hereID); attributes = ("
      " {name = hereID; columnName = HERE_ID; externalType = INTEGER; valueClassName = KSNumber;}); "
      " relationships = ({name = toFar; destination = There; isToMany = N; joinSemantic = OVInnerJoin; "
      "  joins = ({sourceAttribute = hereID; destinationAttribute = thereID;});});});}");
  OVModel* far = reltest::modelFrom(
      "{name = Far; entities = ({name = There; externalName = THERE; primaryKeyAttributes = (thereID); attributes = ("
      " {name = thereID; columnName = THERE_ID; externalType = INTEGER; valueClassName = KSNumber;});});}");
  near->setName(S("Near"));
  far->setName(S("Far"));
  OVModelGroup* models = OVModelGroup::class_()->alloc()->init()->autorelease();
  models->addModel(far);
  models->addModel(near);
  OVRelationship* toFar = near->entityNamed(S("Here"))->relationshipNamed(S("toFar"));
  ASSERT_NE(toFar->destinationEntity(), nullptr);
  Raised raised = raisedBy([&] {
    expression->prepareConstraintStatementForRelationship_sourceColumns_destinationColumns(toFar, phoneColumns,
                                                                                           phoneColumns);
  });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find(" unable to create a constraint for toFar because the source and destination entities "
                               "reside in different databases"),
            std::string::npos)
      << raised.reason;
}

TEST_F(InformixSchemaStatements, KeyTableProcedureAndSeeding) {
  auto* cls = InformixSQLExpression::class_();
  OVModel* shop = ifxtest::shopModel();
  OVModel* people = reltest::modelFrom(kPeople);
  KSArray* groups = KSArray::class_()->arrayWithObjects(groupOf(shop, {"Office"}),
                                                        groupOf(people, {"Employee", "Person", "Customer"}));
  EXPECT_EQ(statementsOf(cls->primaryKeySupportStatementsForEntityGroups(groups)),
            (Strings{"create table ov_sequence_table ( table_name varchar(32, 0), counter integer )",
                     ifxtest::kKeyProcedureText,
                     "insert into ov_sequence_table select 'OFFICE', max(OFFICE_ID) from OFFICE",
                     "select max(EMP_ID) counter from EMPLOYEE into temp ov_temp_table",
                     "insert into ov_temp_table select max(PERSON_ID) from PERSON",
                     "insert into ov_temp_table select max(CUST_ID) from CUSTOMER",
                     "insert into ov_sequence_table select 'PERSON', max(counter) from ov_temp_table",
                     "drop table ov_temp_table",
                     "update ov_sequence_table set counter = 0 where counter is NULL"}));
  EXPECT_EQ(statementsOf(cls->dropPrimaryKeySupportStatementsForEntityGroups(groups)),
            (Strings{"drop table ov_sequence_table", "drop procedure ov_pk_for_table"}));
  // A table name that holds a quote stays one literal.
  shop->entityNamed(S("Lease"))->setExternalName(S("LE'ASE"));
  EXPECT_EQ(statementsOf(cls->primaryKeySupportStatementsForEntityGroup(groupOf(shop, {"Lease"}))),
            Strings{"insert into ov_sequence_table select 'LE''ASE', max(OFFICE_ID) from LE'ASE"});
}

TEST_F(InformixSchemaStatements, DatabaseStatementsTakeIdentifiersOnly) {
  auto* cls = InformixSQLExpression::class_();
  struct Case {
    const char* database;
    const char* container;  // nullptr: none
    const char* create;     // nullptr: refused
  } cases[] = {
      {"stores", nullptr, "create database stores "},
      {"stores@srv_1", "dbspace2", "create database stores@srv_1 IN dbspace2"},
      {"stores; drop database x", nullptr, nullptr},
      {"stores", "dbs with log", nullptr},
      {"@srv", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    KSDictionary* connection = dictionary({{"dbName", c.database}});
    KSDictionary* administrative =
        c.container ? dictionary({{"AdminInfoContainerNameKey", c.container}}) : dictionary({});
    KSArray* made = nullptr;
    Raised raised = raisedBy([&] {
      made = cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(connection,
                                                                                                      administrative);
    });
    if (c.create) {
      EXPECT_EQ(statementsOf(made), Strings{c.create}) << c.database;
    } else {
      EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.database << " " << (c.container ? c.container : "");
    }
  }
  EXPECT_EQ(statementsOf(cls->dropDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
                dictionary({{"dbName", "stores"}}), nullptr)),
            Strings{"drop database stores"});
  Raised raised = raisedBy([&] {
    cls->dropDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
        dictionary({{"dbName", "x; drop database y"}}), nullptr);
  });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
}

}  // namespace

}  // namespace informix_schema_generation_test
