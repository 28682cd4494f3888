// The select text a channel keeps: a select made again of the same objects
// runs the kept text without writing it anew, and every edit the text
// depends on (a column, a read format, a table name, a related entity's
// column, the restricting qualifier, the driver's quote, a method that
// writes it) makes the next select write its text again, as does a select
// that differs in its orderings or distinctness. Each edit case fails if the
// edit does not drop the kept text: the stale text would run and the build
// count stay 0. On SQLite only, whose names match whatever their case and
// quoting, so every edited text still runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "odbc_staff_model.h"
#include "odbc_test_databases.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "runtime/obrt.h"

namespace odbc_kept_select_test {

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// Counts the select expressions made, and writes each table name lower
// case once the hook is on (a method added to the class at run time).
int selectsBuilt = 0;
IMP ownSelect = nullptr;
IMP ownTableName = nullptr;

id countingSelect(Class cls, SEL cmd, KSArray* attributes, BOOL lock, OVFetchSpecification* fetch, OVEntity* entity) {
  selectsBuilt++;
  return reinterpret_cast<id (*)(Class, SEL, KSArray*, BOOL, OVFetchSpecification*, OVEntity*)>(ownSelect)(
      cls, cmd, attributes, lock, fetch, entity);
}

KSString* lowerTableName(id self, SEL cmd, KSString* name) {
  KSString* written = reinterpret_cast<KSString* (*)(id, SEL, KSString*)>(ownTableName)(self, cmd, name);
  return written->lowercaseString();
}

obrt_method_list* counting() {
  static obrt_method_list* list =
      ks::makeMethodList({ks::method<countingSelect>("selectStatementForAttributes:lock:fetchSpecification:entity:")});
  return list;
}

obrt_method_list* lowering() {
  static obrt_method_list* list = ks::makeMethodList({ks::method<lowerTableName>("sqlStringForSchemaObjectName:")});
  return list;
}

class ODBCKeptSelectTest : public odbctest::StaffChannelTest {
 protected:
  void SetUp() override {
    StaffChannelTest::SetUp();
    Class cls = ODBCSQLExpression::class_();
    ownSelect = class_lookupMethod(cls->isa, sel_registerName("selectStatementForAttributes:lock:fetchSpecification:entity:"));
    ownTableName = class_lookupMethod(cls, sel_registerName("sqlStringForSchemaObjectName:"));
    class_addMethods(cls->isa, counting());
    createTable("Employee");
    createTable("Department");
    odbctest::execute(GetParam(), R"(INSERT INTO "DEPARTMENT" ("DEPT_ID", "TITLE") VALUES (7, 'Sales'))");
    odbctest::execute(GetParam(), R"(INSERT INTO "EMPLOYEE" ("EMP_ID", "NAME", "DEPT_ID") VALUES (1, 'Ann', 7))");
    odbctest::execute(GetParam(), R"(INSERT INTO "EMPLOYEE" ("EMP_ID", "NAME", "DEPT_ID") VALUES (2, 'bob', NULL))");
  }
  void TearDown() override {
    class_removeMethods(ODBCSQLExpression::class_()->isa, counting());
    class_removeMethods(ODBCSQLExpression::class_(), lowering());
    StaffChannelTest::TearDown();
  }

  struct Run {
    std::string text;               // what the channel ran
    std::vector<std::string> rows;  // each row's values joined by "|"
    int built;                      // select expressions made for it
  };

  Run select(std::initializer_list<const char*> names, OVFetchSpecification* fetch) {
    OVEntity* emp = entity("Employee");
    KSArray* attributes = odbctest::attributesNamed(emp, names);
    int before = selectsBuilt;
    channel->selectAttributes_fetchSpecification_lock_entity(attributes, fetch, NO, emp);
    Run run;
    run.built = selectsBuilt - before;
    KSData* ran = channel->_reusableText;
    run.text = ran ? std::string(static_cast<const char*>(ran->bytes()), ran->length()) : "(none)";
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) {
      std::string line;
      for (const char* name : names) {
        id value = row->objectForKey(S(name));
        line += (line.empty() ? "" : "|") +
                std::string(value == OVNull::class_()->null() ? "NULL" : ks::rootFace(value)->description()->UTF8String());
      }
      run.rows.push_back(line);
    }
    return run;
  }

  OVFetchSpecification* byNumber(const char* selector = "compareAscending:", bool distinct = false) {
    OVFetchSpecification* fetch = odbctest::fetchOf(entity("Employee"), nullptr, {{"empID", selector}});
    fetch->setUsesDistinct(distinct ? YES : NO);
    return fetch;
  }
};

TEST_P(ODBCKeptSelectTest, TheSameSelectRunsItsKeptText) {
  Run first = select({"empID", "name"}, byNumber());
  EXPECT_EQ(first.built, 1);
  EXPECT_EQ(first.rows, (std::vector<std::string>{"1|Ann", "2|bob"}));
  // The orderings are made anew, as a page makes them.
  Run again = select({"empID", "name"}, byNumber());
  EXPECT_EQ(again.built, 0);
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(again.rows, first.rows);
  // Another select writes its own, and is kept in turn once the related
  // entity is built: the first rows read through the relationship build it,
  // which announces its parts as edits.
  for (int i = 0; i < 3; i++) {
    Run other = select({"empID", "name", "deptTitle"}, byNumber());
    EXPECT_EQ(other.built, i < 2 ? 1 : 0);
    EXPECT_EQ(other.rows, (std::vector<std::string>{"1|Ann|Sales", "2|bob|NULL"}));
  }
}

TEST_P(ODBCKeptSelectTest, ADifferentFetchWritesItsOwnText) {
  struct Case {
    const char* name;
    const char* selector;
    bool distinct;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"descending", "compareDescending:", false, {"2|bob", "1|Ann"}},
      {"distinct", "compareAscending:", true, {"1|Ann", "2|bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run kept = select({"empID", "name"}, byNumber());
    Run other = select({"empID", "name"}, byNumber(c.selector, c.distinct));
    EXPECT_EQ(other.built, 1);
    EXPECT_NE(other.text, kept.text);
    EXPECT_EQ(other.rows, c.rows);
  }
}

TEST_P(ODBCKeptSelectTest, EveryEditTheTextFollowsFromWritesItAgain) {
  struct Case {
    const char* name;
    std::function<void(OVModel*)> edit;
    const char* written;  // in the new text, not in the old
    std::vector<std::string> rows;
  };
  auto attribute = [](OVModel* m, const char* entityName, const char* name) {
    return odbctest::entityNamed(m, entityName)->attributeNamed(S(name));
  };
  const Case cases[] = {
      {"a column", [&](OVModel* m) { attribute(m, "Employee", "name")->setColumnName(S("Name")); },
       "\"Name\"", {"1|Ann|Sales", "2|bob|NULL"}},
      {"a read format",
       [&](OVModel* m) { attribute(m, "Employee", "name")->setReadFormat(S("UPPER(%P)")); }, "UPPER(",
       {"1|ANN|Sales", "2|BOB|NULL"}},
      {"the table", [&](OVModel* m) { odbctest::entityNamed(m, "Employee")->setExternalName(S("Employee")); },
       "\"Employee\"", {"1|Ann|Sales", "2|bob|NULL"}},
      {"a related entity's column",
       [&](OVModel* m) { attribute(m, "Department", "title")->setColumnName(S("Title")); }, "\"Title\"",
       {"1|Ann|Sales", "2|bob|NULL"}},
      {"the restricting qualifier",
       [&](OVModel* m) {
         odbctest::entityNamed(m, "Employee")->setRestrictingQualifier(
             OVQualifier::class_()->qualifierWithQualifierFormat(S("empID > 1")));
       },
       "WHERE", {"2|bob|NULL"}},
      {"the driver's quote",
       [&](OVModel* m) {
         KSMutableDictionary* connection = m->connectionDictionary()->mutableCopy()->autorelease();
         KSMutableDictionary* info =
             ks::as<KSDictionary>(connection->objectForKey(S("driverInfo")))->mutableCopy()->autorelease();
         info->setObject_forKey(S(" "), S("SQL_IDENTIFIER_QUOTE_CHAR"));
         connection->setObject_forKey(info, S("driverInfo"));
         m->setConnectionDictionary(connection);
       },
       "oj EMPLOYEE", {"1|Ann|Sales", "2|bob|NULL"}},
      {"a method writing it",
       [&](OVModel*) { class_addMethods(ODBCSQLExpression::class_(), lowering()); }, "\"employee\"",
       {"1|Ann|Sales", "2|bob|NULL"}},
  };
  KSDictionary* connection = model->connectionDictionary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each edit, and a first select kept from it.
    model = odbctest::staffModel(connection, nullptr, nullptr);
    class_removeMethods(ODBCSQLExpression::class_(), lowering());
    // The second builds the text again, after the first rows built the
    // related entity; the third runs it as kept.
    select({"empID", "name", "deptTitle"}, byNumber());
    select({"empID", "name", "deptTitle"}, byNumber());
    Run kept = select({"empID", "name", "deptTitle"}, byNumber());
    ASSERT_EQ(kept.built, 0);
    ASSERT_EQ(kept.text.find(c.written), std::string::npos) << kept.text;
    c.edit(model);
    Run edited = select({"empID", "name", "deptTitle"}, byNumber());
    EXPECT_EQ(edited.built, 1);
    EXPECT_NE(edited.text.find(c.written), std::string::npos) << edited.text;
    EXPECT_EQ(edited.rows, c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCKeptSelectTest, testing::Values(Source::SQLite), odbctest::sourceName);

}  // namespace

}  // namespace odbc_kept_select_test
