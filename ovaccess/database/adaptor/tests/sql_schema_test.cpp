// Schema generation of the base SQL expression class: which statements the
// options ask for and in which order, entities sharing a table, column
// clauses, key sequences, key and foreign-key constraints, the script's
// form and the constraint between models.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/database/access/tests/model_stack.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace sql_schema_test {

namespace {

using Strings = std::vector<std::string>;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// Item and its sub-entity Gadget share ITEM (an entity lists its
// attributes and relationships by name); Item reaches Grp twice over the
// same columns and Kind (which has a sub-entity); Pair has a compound
// key, Code a text key, Note no table.
constexpr const char* kShop =
    "{name = Shop; entities = ("
    "{name = Item; externalName = ITEM; primaryKeyAttributes = (itemID); attributes = ("
    " {name = itemID; columnName = ITEM_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;}, "
    " {name = price; columnName = PRICE; externalType = NUMERIC; precision = 10; scale = 2; "
    "  valueClassName = KSNumber; allowsNull = Y;}, "
    " {name = label; columnName = LABEL; externalType = VARCHAR; width = 40; valueClassName = KSString; "
    "  allowsNull = Y;}, "
    " {name = grpID; columnName = GRP_ID; externalType = INTEGER; valueClassName = KSNumber; allowsNull = Y;}, "
    " {name = kindID; columnName = KIND_ID; externalType = INTEGER; valueClassName = KSNumber; allowsNull = Y;}, "
    " {name = grpTitle; definition = toGroup.title; valueClassName = KSString;}); "
    " relationships = ("
    " {name = toGroup; destination = Grp; isToMany = N; joinSemantic = OVInnerJoin; "
    "  joins = ({sourceAttribute = grpID; destinationAttribute = grpID;});}, "
    " {name = alsoGroup; destination = Grp; isToMany = N; joinSemantic = OVInnerJoin; "
    "  joins = ({sourceAttribute = grpID; destinationAttribute = grpID;});}, "
    " {name = toKind; destination = Kind; isToMany = N; joinSemantic = OVInnerJoin; "
    "  joins = ({sourceAttribute = kindID; destinationAttribute = kindID;});});}, "
    "{name = Gadget; parent = Item; externalName = ITEM; primaryKeyAttributes = (itemID); attributes = ("
    " {name = itemID; columnName = ITEM_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;}, "
    " {name = label; columnName = LABEL; externalType = TEXT; valueClassName = KSString;}, "
    " {name = volts; columnName = VOLTS; externalType = INTEGER; valueClassName = KSNumber;});}, "
    "{name = Grp; externalName = GRP; primaryKeyAttributes = (grpID); attributes = ("
    " {name = grpID; columnName = GRP_ID; externalType = INTEGER; valueClassName = KSNumber;}, "
    " {name = title; columnName = TITLE; externalType = VARCHAR; width = 20; valueClassName = KSString;}); "
    " relationships = ({name = items; destination = Item; isToMany = Y; joinSemantic = OVInnerJoin; "
    "  joins = ({sourceAttribute = grpID; destinationAttribute = grpID;});});}, "
    "{name = Kind; externalName = KIND; primaryKeyAttributes = (kindID); attributes = ("
    " {name = kindID; columnName = KIND_ID; externalType = INTEGER; valueClassName = KSNumber;}); "
    " relationships = ({name = items; destination = Item; isToMany = Y; joinSemantic = OVInnerJoin; "
    "  joins = ({sourceAttribute = kindID; destinationAttribute = kindID;});});}, "
    "{name = SubKind; parent = Kind; externalName = KIND; primaryKeyAttributes = (kindID); attributes = ("
    " {name = kindID; columnName = KIND_ID; externalType = INTEGER; valueClassName = KSNumber;});}, "
    "{name = Pair; externalName = PAIR; primaryKeyAttributes = (a, b); attributes = ("
    " {name = a; columnName = A; externalType = INTEGER; valueClassName = KSNumber;}, "
    " {name = b; columnName = B; externalType = INTEGER; valueClassName = KSNumber;});}, "
    "{name = Code; externalName = CODE; primaryKeyAttributes = (code); attributes = ("
    " {name = code; columnName = CODE; externalType = CHAR; width = 3; valueClassName = KSString;});}, "
    "{name = Note; primaryKeyAttributes = (noteID); attributes = ("
    " {name = noteID; columnName = NOTE_ID; externalType = INTEGER; valueClassName = KSNumber;});});}";

OVModel* modelFrom(const char* text) { return accesstest::readModel(text); }

KSArray* entitiesOf(OVModel* model, std::initializer_list<const char*> names) {
  KSMutableArray* entities = KSMutableArray::class_()->array();
  for (const char* name : names) entities->addObject(model->entityNamed(s(name)));
  return entities;
}

Strings statementsOf(KSArray* expressions) {
  Strings out;
  for (uint32_t i = 0, n = expressions->count(); i < n; i++)
    out.push_back(text(ks::as<OVSQLExpression>(expressions->objectAtIndex(i))->statement()));
  return out;
}

KSDictionary* options(std::initializer_list<std::pair<const char*, const char*>> entries) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto [key, value] : entries) made->setObject_forKey(s(value), s(key));
  return made;
}

const char* kDropSupport[] = {"drop sequence ITEM_SEQ", "drop sequence GRP_SEQ", "drop sequence KIND_SEQ"};
const char* kDropTables[] = {"DROP TABLE ITEM", "DROP TABLE GRP", "DROP TABLE KIND", "DROP TABLE PAIR",
                             "DROP TABLE CODE"};
const char* kCreateTables[] = {
    ("CREATE TABLE ITEM (GRP_ID INTEGER , ITEM_ID INTEGER NOT NULL, KIND_ID INTEGER , LABEL VARCHAR(40) , "
     "PRICE NUMERIC(10,2) , VOLTS INTEGER NOT NULL)"),
    "CREATE TABLE GRP (GRP_ID INTEGER NOT NULL, TITLE VARCHAR(20) NOT NULL)",
    "CREATE TABLE KIND (KIND_ID INTEGER NOT NULL)",
    "CREATE TABLE PAIR (A INTEGER NOT NULL, B INTEGER NOT NULL)",
    "CREATE TABLE CODE (CODE CHAR(3) NOT NULL)"};
const char* kCreateSupport[] = {"create sequence ITEM_SEQ", "create sequence GRP_SEQ", "create sequence KIND_SEQ"};
const char* kKeys[] = {"ALTER TABLE ITEM ADD PRIMARY KEY (ITEM_ID)", "ALTER TABLE GRP ADD PRIMARY KEY (GRP_ID)",
                       "ALTER TABLE KIND ADD PRIMARY KEY (KIND_ID)", "ALTER TABLE PAIR ADD PRIMARY KEY (A, B)",
                       "ALTER TABLE CODE ADD PRIMARY KEY (CODE)"};

template <size_t N>
void append(Strings& into, const char* (&items)[N]) {
  into.insert(into.end(), items, items + N);
}

// The statements each set of options asks for, in their order; an absent
// option takes its default. The base class has no database statements, so
// the administrator comments stand alone.
TEST(SQLSchemaTest, StatementsTheOptionsAskFor) {
  ks::AutoreleasePool pool;
  OVModel* model = modelFrom(kShop);
  KSArray* entities = entitiesOf(model, {"Item", "Gadget", "Grp", "Kind", "SubKind", "Pair", "Code", "Note"});
  Strings defaults;
  append(defaults, kDropSupport);
  append(defaults, kDropTables);
  append(defaults, kCreateTables);
  append(defaults, kCreateSupport);
  append(defaults, kKeys);
  Strings createOnly;
  append(createOnly, kCreateTables);
  Strings withForeignKeys;
  append(withForeignKeys, kCreateTables);
  withForeignKeys.push_back("ALTER TABLE ITEM ADD CONSTRAINT ITEM_toGroup_FK FOREIGN KEY (GRP_ID) REFERENCES GRP (GRP_ID)");
  Strings database = {"/* connect as an administrator */", "/* connect as the user from the connection dictionary */"};

  struct Case {
    const char* name;
    KSDictionary* options;
    Strings expected;
  };
  KSDictionary* noneButCreate = options({{"dropPrimaryKeySupport", "NO"}, {"dropTables", "N"},
                                         {"createPrimaryKeySupport", "NO"}, {"primaryKeyConstraints", "NO"}});
  const Case cases[] = {
      {"empty options", options({}), defaults},
      {"nil options", nil, defaults},
      {"not Y or N", options({{"dropTables", "maybe"}, {"foreignKeyConstraints", "1"}}), defaults},
      {"create tables only", noneButCreate, createOnly},
      {"foreign keys",
       options({{"dropPrimaryKeySupport", "NO"}, {"dropTables", "NO"}, {"createPrimaryKeySupport", "NO"},
                {"primaryKeyConstraints", "NO"}, {"foreignKeyConstraints", "YES"}}),
       withForeignKeys},
      {"database only",
       options({{"dropDatabase", "YES"}, {"createDatabase", "Y"}, {"dropPrimaryKeySupport", "NO"},
                {"dropTables", "NO"}, {"createTables", "NO"}, {"createPrimaryKeySupport", "NO"},
                {"primaryKeyConstraints", "NO"}}),
       database},
  };
  for (const Case& c : cases)
    EXPECT_EQ(statementsOf(OVSQLExpression::class_()->schemaCreationStatementsForEntities_options(entities, c.options)),
              c.expected)
        << c.name;
}

// The script ends every statement with ";" and a blank line.
TEST(SQLSchemaTest, ScriptForm) {
  ks::AutoreleasePool pool;
  OVModel* model = modelFrom(kShop);
  KSDictionary* kindOnly = options({{"dropPrimaryKeySupport", "NO"}, {"createPrimaryKeySupport", "NO"}});
  KSString* script =
      OVSQLExpression::class_()->schemaCreationScriptForEntities_options(entitiesOf(model, {"Kind"}), kindOnly);
  EXPECT_EQ(text(script),
            "DROP TABLE KIND;\n\nCREATE TABLE KIND (KIND_ID INTEGER NOT NULL);\n\n"
            "ALTER TABLE KIND ADD PRIMARY KEY (KIND_ID);\n\n");
  KSMutableString* kept = KSMutableString::class_()->string();
  OVSQLExpression::class_()->_appendExpression_toScript(nullptr, kept);
  EXPECT_EQ(text(kept), "");
  EXPECT_EQ(OVSQLExpression::class_()->_selectStatementForContainerOptions(), nil);
}

// A constraint between entities of two models cannot be written.
TEST(SQLSchemaTest, ConstraintAcrossModels) {
  ks::AutoreleasePool pool;
  OVModel* near = modelFrom(
      "{name = Near; entities = ({name = Here; externalName = HERE; primaryKeyAttributes = (hereID); attributes = ("
      " {name = hereID; columnName = HERE_ID; externalType = INTEGER; valueClassName = KSNumber;}, "
      " {name = farID; columnName = FAR_ID; externalType = INTEGER; valueClassName = KSNumber;}); "
      " relationships = ({name = toFar; destination = There; isToMany = N; joinSemantic = OVInnerJoin; "
      "  joins = ({sourceAttribute = farID; destinationAttribute = thereID;});});});}");
  OVModel* far = modelFrom(
      "{name = Far; entities = ({name = There; externalName = THERE; primaryKeyAttributes = (thereID); attributes = ("
      " {name = thereID; columnName = THERE_ID; externalType = INTEGER; valueClassName = KSNumber;});});}");
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init()->autorelease();
  group->addModel(far);
  group->addModel(near);
  OVRelationship* toFar = near->entityNamed(s("Here"))->relationshipNamed(s("toFar"));
  ASSERT_NE(toFar->destinationEntity(), nullptr);
  OVSQLExpression* expression =
      OVSQLExpression::class_()->alloc()->initWithEntity(near->entityNamed(s("Here")))->autorelease();
  KSArray* columns = KSArray::class_()->arrayWithObject(s("FAR_ID"));
  Raised raised = raisedBy([&] {
    expression->prepareConstraintStatementForRelationship_sourceColumns_destinationColumns(toFar, columns, columns);
  });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find(" unable to create a constraint for toFar because the source and destination entities "
                               "reside in different databases"),
            std::string::npos)
      << raised.reason;
  EXPECT_TRUE(statementsOf(OVSQLExpression::class_()->foreignKeyConstraintStatementsForRelationship(toFar)).empty());
}

}  // namespace

}  // namespace sql_schema_test
