// The model description of OracleChannel on the stand-in's data
// dictionary: table and procedure names, a model of chosen tables with
// keys and relationships from the constraints and their naming rules,
// table names that need converting or quoting, procedures described
// through the call interface, and a described model fetched through an
// editing context with its procedure run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/tests/oracle_dictionary_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol/tests/run_threads.h"
#include "platform/sqlstandin/Control.h"
#include "runtime/ks_cast.h"

using namespace oratest;

namespace {

using Strings = std::vector<std::string>;
using sqlstandin::Control;

KSArray* arrayOf(const Strings& items) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const std::string& item : items) array->addObject(S(item));
  return array;
}

Strings sorted(Strings items) {
  std::sort(items.begin(), items.end());
  return items;
}

Strings namesOf(KSArray* members) { return sorted(reltest::namesIn(members)); }

// "SOURCE->DESTINATION" of each join, in order.
std::string joinsOf(OVRelationship* relationship) {
  std::string joins;
  KSArray* list = relationship->joins();
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    auto* join = ks::as<OVJoin>(list->objectAtIndex(i));
    if (!joins.empty()) joins += ", ";
    joins += describe(join->sourceAttribute()->name()) + "->" + describe(join->destinationAttribute()->name());
  }
  return joins;
}

OVEntity* entityWithExternalName(OVModel* model, const char* table) {
  KSArray* entities = model->entities();
  for (uint32_t i = 0; i < entities->count(); i++) {
    auto* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
    if (describe(entity->externalName()) == table) return entity;
  }
  return nil;
}

class OracleModelDescriptionTest : public OracleDictionaryTest {
 protected:
  void SetUp() override {
    OracleDictionaryTest::SetUp();
    createDictionary();
  }

  struct RelationshipCase {
    const char* entity;
    const char* name;
    bool toMany;
    bool mandatory;
    const char* joins;
  };

  static void expectRelationships(OVModel* model, std::initializer_list<RelationshipCase> cases) {
    for (const RelationshipCase& test : cases) {
      OVEntity* entity = model->entityNamed(S(test.entity));
      ASSERT_NE(entity, nullptr) << test.entity;
      OVRelationship* relationship = entity->relationshipNamed(S(test.name));
      ASSERT_NE(relationship, nullptr) << test.entity << "." << test.name;
      EXPECT_EQ(relationship->isToMany() == YES, test.toMany) << test.name;
      EXPECT_EQ(relationship->isMandatory() == YES, test.mandatory) << test.name;
      EXPECT_EQ(joinsOf(relationship), test.joins) << test.name;
    }
  }
};

TEST_F(OracleModelDescriptionTest, TableNamesComeFromTheTableNamesStatement) {
  auto* channels = OracleChannel::class_();
  EXPECT_EQ(describe(channels->oracleTableNamesSQL()), "SELECT TABLE_NAME FROM USER_TABLES ORDER BY TABLE_NAME");
  EXPECT_EQ(stringsOf(channel->describeTableNames()), (Strings{"DEPT", "EMP"})) << "BONUS is BLAKE's";
  channels->setOracleTableNamesSQL(S("SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE' ORDER BY 1"));
  EXPECT_EQ(stringsOf(channel->describeTableNames()), (Strings{"BONUS", "DEPT", "EMP"}));
  channels->setOracleTableNamesSQL(nil);
  EXPECT_EQ(stringsOf(channel->describeTableNames()), (Strings{"DEPT", "EMP"}));
  EXPECT_EQ(context->transactionNestingLevel(), 0);
}

TEST_F(OracleModelDescriptionTest, ProcedureNamesOfOtherOwnersAreQualified) {
  EXPECT_EQ(sorted(stringsOf(channel->describeStoredProcedureNames())),
            (Strings{"BLAKE.Q", "EMP_ROWS", "F", "NOTE", "P"}));
}

TEST_F(OracleModelDescriptionTest, KeysAndRelationshipsComeFromTheConstraints) {
  OVModel* model = channel->describeModelWithTableNames(arrayOf({"DEPT", "EMP"}));
  EXPECT_EQ(describe(model->adaptorName()), "Oracle");
  EXPECT_EQ(namesOf(model->entities()), (Strings{"DEPT", "EMP"}));
  OVEntity* emp = model->entityNamed(S("EMP"));
  OVEntity* dept = model->entityNamed(S("DEPT"));
  EXPECT_EQ(describe(emp->externalName()), "EMP");
  EXPECT_EQ(namesOf(emp->attributes()), (Strings{"DEPTNO", "EMPNO", "ENAME", "MGR"}));
  EXPECT_EQ(reltest::namesIn(emp->primaryKeyAttributes()), Strings{"EMPNO"});
  EXPECT_EQ(reltest::namesIn(dept->primaryKeyAttributes()), Strings{"DEPTNO"});
  // DEPTNO is NOT NULL, MGR is not; the key to BLAKE's BONUS is skipped.
  expectRelationships(model, {{"EMP", "DEPT", false, true, "DEPTNO->DEPTNO"},
                              {"DEPT", "EMP_ARRAY", true, false, "DEPTNO->DEPTNO"},
                              {"EMP", "MGR_EMP", false, false, "MGR->EMPNO"},
                              {"EMP", "MGR_EMP_INVERSE_ARRAY", true, false, "EMPNO->MGR"}});
  EXPECT_EQ(namesOf(emp->relationships()), (Strings{"DEPT", "MGR_EMP", "MGR_EMP_INVERSE_ARRAY"}));
  EXPECT_EQ(namesOf(dept->relationships()), Strings{"EMP_ARRAY"});
  EXPECT_EQ(context->transactionNestingLevel(), 0);
}

TEST_F(OracleModelDescriptionTest, ANameTakenGetsANumberAndKeyColumnsComeInPositionOrder) {
  exec("create table PROJ (PROJNO NUMBER(4) NOT NULL, PART NUMBER(2) NOT NULL, DEPT NUMBER(2), DEPTNO NUMBER(2))");
  // The key's columns are listed in another order than the table's.
  exec("alter table PROJ add constraint PROJ_PK primary key (PART, PROJNO)");
  exec("alter table PROJ add constraint PROJ_A foreign key (DEPTNO) references DEPT (DEPTNO)");
  exec("alter table PROJ add constraint PROJ_B foreign key (DEPT) references DEPT (DEPTNO)");
  OVModel* model = channel->describeModelWithTableNames(arrayOf({"DEPT", "PROJ"}));
  EXPECT_EQ(reltest::namesIn(model->entityNamed(S("PROJ"))->primaryKeyAttributes()), (Strings{"PART", "PROJNO"}));
  // The attribute DEPT takes the plain name; the inverses' first name PROJ
  // is free again once the first became PROJ_ARRAY.
  expectRelationships(model, {{"PROJ", "DEPT_0", false, false, "DEPTNO->DEPTNO"},
                              {"PROJ", "DEPT_1", false, false, "DEPT->DEPTNO"},
                              {"DEPT", "PROJ_ARRAY", true, false, "DEPTNO->DEPTNO"},
                              {"DEPT", "PROJ_ARRAY_0", true, false, "DEPTNO->DEPT"}});
}

TEST_F(OracleModelDescriptionTest, TableNamesAreConvertedAndLoggedWhenTheyFail) {
  exec("create table \"LINE@ITEM\" (LINE_NO NUMBER(4) NOT NULL)");
  OVModel* model = nil;
  Strings lines = reltest::loggedBy([&] {
    model = channel->describeModelWithTableNames(arrayOf({"scott.dept", "SCOTT.DEPT", "NOSUCH", "LINE@ITEM", "A B"}));
  });
  struct Case {
    const char* table;
    const char* entity;
    Strings attributes;
  };
  // "A B" gives no name an entity takes.
  const Case cases[] = {
      {"scott.dept", "ScottDept", {"DEPTNO", "DNAME"}},
      {"SCOTT.DEPT", "ScottDept0", {"DEPTNO", "DNAME"}},
      {"NOSUCH", "NOSUCH", {}},
      {"LINE@ITEM", "LINE@ITEM", {"LINE_NO"}},
  };
  EXPECT_EQ(model->entities()->count(), 4u);
  for (const Case& test : cases) {
    OVEntity* entity = entityWithExternalName(model, test.table);
    ASSERT_NE(entity, nullptr) << test.table;
    EXPECT_EQ(describe(entity->name()), test.entity);
    EXPECT_EQ(namesOf(entity->attributes()), test.attributes) << test.table;
  }
  for (const char* expected : {"unable to create attributes for the entity for table named NOSUCH, ",
                               "unable to create an entity for table named A B, "}) {
    bool logged = std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.find(expected) != std::string::npos; });
    EXPECT_TRUE(logged) << expected;
  }
}

TEST_F(OracleModelDescriptionTest, AnExternalNameThatIsNoPlainIdentifierNamesOneTable) {
  exec("create table \"ORDER LINES\" (LINE_NO NUMBER(4) NOT NULL)");
  exec("create table \"ODD\"\"NAME\" (ODD NUMBER(4))");
  struct Case {
    const char* externalName;
    const char* select;
    Strings attributes;
  };
  const Case cases[] = {
      {"DEPT", "SELECT * FROM DEPT", {"DEPTNO", "DNAME"}},
      {"SCOTT.DEPT", "SELECT * FROM SCOTT.DEPT", {"DEPTNO", "DNAME"}},
      {"ORDER LINES", "SELECT * FROM \"ORDER LINES\"", {"LINE_NO"}},
      {"ODD\"NAME", "SELECT * FROM \"ODD\"\"NAME\"", {"ODD"}},
      // Pasted, this would be a join of two tables.
      {"DEPT, EMP", "SELECT * FROM \"DEPT, EMP\"", {}},
      {"DEPT WHERE 1 = 0", "SELECT * FROM \"DEPT WHERE 1 = 0\"", {}},
      {"x.DEPT;", "SELECT * FROM \"x\".\"DEPT;\"", {}},
  };
  for (const Case& test : cases) {
    OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
    entity->setName(S("Probe"));
    entity->setExternalName(S(test.externalName));
    Control::instance().reset();
    reltest::loggedBy([&] { channel->addAttributesForEntity(entity); });
    Strings selects;
    for (const sqlstandin::LogEntry& entry : Control::instance().statementLog())
      if (entry.original.rfind("SELECT * FROM", 0) == 0) selects.push_back(entry.original);
    EXPECT_EQ(selects, Strings{test.select});
    EXPECT_EQ(namesOf(entity->attributes()), test.attributes) << test.externalName;
    EXPECT_FALSE(channel->isFetchInProgress());
    EXPECT_EQ(context->transactionNestingLevel(), 0);
  }
}

TEST_F(OracleModelDescriptionTest, AFailingConstraintQueryIsLoggedAndTheModelKept) {
  // The first fetch is the constraint query's: the model has no tables.
  Control::instance().injectFault("oexfet", 1, 1012);
  OVModel* model = nil;
  Strings lines = reltest::loggedBy([&] { model = channel->describeModelWithTableNames(arrayOf({})); });
  ASSERT_NE(model, nullptr);
  bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("unable to process constraints or stored procedure defintions, ") != std::string::npos;
  });
  EXPECT_TRUE(logged);
  EXPECT_EQ(context->transactionNestingLevel(), 0);
  EXPECT_FALSE(channel->isFetchInProgress());
}

TEST_F(OracleModelDescriptionTest, ANameThatIsNoStringIsRefused) {
  KSMutableArray* names = KSMutableArray::class_()->array();
  names->addObject(S("DEPT"));
  names->addObject(KSNumber::class_()->numberWithInt(7));
  OVModel* model = channel->describeModelWithTableNames(arrayOf({}));
  for (const std::function<void()>& call : std::vector<std::function<void()>>{
           [&] { channel->describeModelWithTableNames(names); },
           [&] { channel->addStoredProceduresNamed_toModel(names, model); }}) {
    Raised raised = raisedBy(call);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_NE(raised.reason.find("a name must be a string, not 7"), std::string::npos) << raised.reason;
  }
  EXPECT_EQ(model->entities() ? model->entities()->count() : 0u, 0u);
}

TEST_F(OracleModelDescriptionTest, ProceduresAreDescribedThroughTheCallInterface) {
  OVModel* model = channel->describeModelWithTableNames(arrayOf({}));
  channel->addStoredProceduresNamed_toModel(
      arrayOf({"F", "SCOTT.P", "BLAKE.Q", "SCOTT.PKG.NOTE", "A.B.C.EMP_ROWS", "NOSUCH"}), model);
  struct Case {
    const char* name;
    const char* externalName;
    Strings arguments;  // name, type, width, direction; by name, as a procedure answers them
  };
  const Case cases[] = {
      {"F", "F", {"A NUMBER 0 1", "B NUMBER 0 3", "returnValue NUMBER 0 2"}},
      {"P", "P", {}},
      {"BLAKE_Q", "BLAKE.Q", {}},
      // The server gives TEXT size 0.
      {"PKG.NOTE", "PKG.NOTE", {"N NUMBER 0 1", "TEXT VARCHAR2 2000 2"}},
  };
  EXPECT_EQ(namesOf(model->storedProcedures()), (Strings{"BLAKE_Q", "F", "P", "PKG.NOTE"}));
  for (const Case& test : cases) {
    OVStoredProcedure* procedure = model->storedProcedureNamed(S(test.name));
    ASSERT_NE(procedure, nullptr) << test.name;
    EXPECT_EQ(describe(procedure->externalName()), test.externalName);
    Strings arguments;
    KSArray* list = procedure->arguments();
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
      auto* argument = ks::as<OVAttribute>(list->objectAtIndex(i));
      arguments.push_back(describe(argument->name()) + " " + describe(argument->externalType()) + " " +
                          std::to_string(argument->width()) + " " +
                          std::to_string(static_cast<int>(argument->parameterDirection())));
      EXPECT_EQ(describe(argument->columnName()), describe(argument->name()));
    }
    EXPECT_EQ(arguments, test.arguments) << test.name;
  }
}

TEST_F(OracleModelDescriptionTest, ADescribedModelFetchesItsObjectsAndRunsItsProcedure) {
  OVModel* model = channel->describeModelWithTableNames(arrayOf({"DEPT", "EMP"}));
  channel->addStoredProceduresNamed_toModel(arrayOf({"EMP_ROWS"}), model);
  // A model group holds models by name, which a described model has not.
  model->setName(S("Scott"));
  OVModelGroup* group = OVModelGroup::class_()->new_()->autorelease();
  group->addModel(model);
  OVObjectStoreCoordinator* coordinator = OVObjectStoreCoordinator::class_()->new_()->autorelease();
  coordinator->setModelGroup(group);
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator)->autorelease();
  KSArray* sorts = KSArray::class_()->arrayWithObject(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(S("EMPNO"), ks::sel<"compareAscending:">()));
  KSArray* emps = ec->objectsWithFetchSpecification(
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("EMP"), nil, sorts));
  Strings seen;
  for (uint32_t i = 0; i < emps->count(); i++) {
    KSObject* emp = ks::rootFace(emps->objectAtIndex(i));
    KSObject* dept = ks::rootFace(emp->valueForKey(S("DEPT")));
    seen.push_back(describe(emp->valueForKey(S("ENAME"))) + " " + describe(dept->valueForKey(S("DNAME"))));
  }
  EXPECT_EQ(seen, (Strings{"JONES RESEARCH", "KING ACCOUNTING", "FORD RESEARCH"}));

  channel->executeStoredProcedure_withValues(
      model->storedProcedureNamed(S("EMP_ROWS")),
      KSDictionary::class_()->dictionaryWithObject_forKey(KSNumber::class_()->numberWithInt(10), S("DEPTNO")));
  KSArray* described = channel->describeResults();
  channel->setAttributesToFetch(described);
  Strings names;
  while (KSDictionary* row = channel->fetchRowWithZone(nullptr))
    names.push_back(describe(row->objectForKey(ks::as<OVAttribute>(described->objectAtIndex(1))->name())));
  EXPECT_EQ(names, Strings{"KING"});
}

class OracleTableNamesThreadTest : public OracleTest {};

TEST_F(OracleTableNamesThreadTest, TheStatementSetForTheProcessIsSetAndReadFromThreads) {
  auto* channels = OracleChannel::class_();
  std::atomic<int> foreign{0};
  // Enough rounds that the threads' calls overlap: fewer let the
  // threads' start-up order them, and an unlocked statement went unseen.
  runOnThreads(4, [&](int thread) {
    for (int i = 0; i < 5000; ++i) {
      if (i % 2 == 0) {
        std::string sql = "SELECT TABLE_NAME FROM USER_TABLES WHERE " + std::to_string(thread) + " = " +
                          std::to_string(thread);
        channels->setOracleTableNamesSQL(S(sql));
      } else if (describe(channels->oracleTableNamesSQL()).rfind("SELECT TABLE_NAME FROM USER_TABLES", 0) != 0) {
        ++foreign;
      }
    }
  });
  EXPECT_EQ(foreign.load(), 0);
  channels->setOracleTableNamesSQL(nil);
  EXPECT_EQ(describe(channels->oracleTableNamesSQL()), "SELECT TABLE_NAME FROM USER_TABLES ORDER BY TABLE_NAME");
}

}  // namespace
