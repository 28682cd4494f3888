// Tests of qualifiers written as WHERE text: every operator, null, AND, OR
// and NOT with their parentheses, like patterns, the failures with their
// messages, values written by the base class with bind variables off, and
// relationships compared with objects or null rewritten as foreign keys.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "sql_fixtures.h"
#include "test_sql_expression.h"

namespace sql_qualifiers_test {

// An expression class that must bind every value, as concrete classes do
// for long columns.
struct MustBindSQLExpression : TestSQLExpression {
  KS_CLASS_FACE(MustBindSQLExpression)
};

// The root store of the tests' editing contexts: answers key values from
// the dictionaries that stand for saved rows, as a database context answers
// from its snapshots.
struct KeyValuesStore : OVObjectStore {
  KS_CLASS_FACE(KeyValuesStore)
};

namespace {

BOOL mustBind(MustBindSQLExpression*, SEL, OVAttribute*) { return YES; }

KSDictionary* valuesForKeysObject(KeyValuesStore*, SEL, KSArray* keys, id object) {
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0; i < keys->count(); i++) {
    id value = ks::as<KSDictionary>(object)->objectForKey(keys->objectAtIndex(i));
    if (value) values->setObject_forKey(value, keys->objectAtIndex(i));
  }
  return values;
}

}  // namespace

KS_CLASS_DEFINITION(MustBindSQLExpression, TestSQLExpression);
KS_REGISTER_CLASS(MustBindSQLExpression, {ks::method<mustBind>("mustUseBindVariableForAttribute:")}, {});
KS_CLASS_DEFINITION(KeyValuesStore, OVObjectStore);
KS_REGISTER_CLASS(KeyValuesStore, {ks::method<valuesForKeysObject>("valuesForKeys:object:")}, {});

namespace {

using ks::str;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
id num(int value) { return KSNumber::class_()->numberWithInt(value); }
id null() { return OVNull::class_()->null(); }
KSString* withNUL() {
  const unichar chars[] = {'a', 0, 'b'};
  return KSString::class_()->stringWithCharacters_length(chars, 3);
}

OVQualifier* kv(const char* key, const char* op, id value) {
  return OVKeyValueQualifier::class_()
      ->alloc()
      ->initWithKey_operatorSelector_value(S(key), sel_registerName(op), value)
      ->autorelease();
}
OVQualifier* kc(const char* left, const char* op, const char* right) {
  return OVKeyComparisonQualifier::class_()
      ->alloc()
      ->initWithLeftKey_operatorSelector_rightKey(S(left), sel_registerName(op), S(right))
      ->autorelease();
}
KSArray* array(std::initializer_list<OVQualifier*> parts) {
  KSMutableArray* result = KSMutableArray::class_()->array();
  for (OVQualifier* part : parts) result->addObject(part);
  return result;
}
OVQualifier* AND(std::initializer_list<OVQualifier*> parts) {
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(array(parts))->autorelease();
}
OVQualifier* OR(std::initializer_list<OVQualifier*> parts) {
  return OVOrQualifier::class_()->alloc()->initWithQualifierArray(array(parts))->autorelease();
}
OVQualifier* NOT(OVQualifier* inner) {
  return OVNotQualifier::class_()->alloc()->initWithQualifier(inner)->autorelease();
}

// "<where> | <bound values>" for the qualifier written by an expression of
// class cls on Emp with aliases on, or "raised <name>: <reason>" with
// addresses blanked out.
std::string where(OVQualifier* qualifier, Class cls = TestSQLExpression::class_()) {
  std::string result;
  Raised raised = raisedBy([&] {
    OVSQLExpression* expression =
        ks::asClass<OVSQLExpression>(cls)->alloc()->initWithEntity(sqltest::entityNamed("Emp"))->autorelease();
    expression->setUseAliases(YES);
    result = describe(qualifier->sqlStringForSQLExpression(expression)) + " |";
    KSArray* bindings = expression->bindVariableDictionaries();
    for (uint32_t i = 0; i < bindings->count(); i++)
      result += " " + describe(ks::as<KSDictionary>(bindings->objectAtIndex(i))->objectForKey(OVBindVariableValueKey));
  });
  if (raised.name.empty()) return result;
  return "raised " + raised.name + ": " + std::regex_replace(raised.reason, std::regex("0x[0-9a-fA-F]+"), "0x?");
}

struct WhereCase {
  const char* what;
  std::function<OVQualifier*()> qualifier;
  std::string expected;
};

class SQLQualifiers : public testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    wasBinding = OVSQLExpression::class_()->useBindVariables();
  }
  void TearDown() override {
    OVSQLExpression::class_()->setUseBindVariables(wasBinding);
    delete pool;
  }
  void check(const WhereCase* cases, size_t count, Class cls = TestSQLExpression::class_()) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(where(cases[i].qualifier(), cls), cases[i].expected) << cases[i].what;
  }
  ks::AutoreleasePool* pool = nullptr;
  BOOL wasBinding = YES;
};

TEST_F(SQLQualifiers, OperatorsAndConnectivesWithBoundValues) {
  OVSQLExpression::class_()->setUseBindVariables(YES);
  const WhereCase cases[] = {
      {"=", [] { return kv("salary", "isEqualTo:", num(5)); }, "t0.SALARY = ? | 5"},
      {"<>", [] { return kv("salary", "isNotEqualTo:", num(5)); }, "t0.SALARY <> ? | 5"},
      {"<", [] { return kv("salary", "isLessThan:", num(5)); }, "t0.SALARY < ? | 5"},
      {">", [] { return kv("salary", "isGreaterThan:", num(5)); }, "t0.SALARY > ? | 5"},
      {"<=", [] { return kv("salary", "isLessThanOrEqualTo:", num(5)); }, "t0.SALARY <= ? | 5"},
      {">=", [] { return kv("salary", "isGreaterThanOrEqualTo:", num(5)); }, "t0.SALARY >= ? | 5"},
      {"contains", [] { return kv("name", "doesContain:", str<"x">()); }, "t0.NAME = ? | x"},
      {"like", [] { return kv("name", "isLike:", str<"J*n">()); }, "t0.NAME like ? | J%n"},
      {"like with a percent sign", [] { return kv("name", "isLike:", str<"100%?">()); }, "t0.NAME like ? | 100[%]_"},
      {"case-insensitive like", [] { return kv("name", "isCaseInsensitiveLike:", str<"j*">()); },
       "upper(t0.NAME) like upper(?) | j%"},
      {"= null", [] { return kv("name", "isEqualTo:", null()); }, "t0.NAME is NULL |"},
      {"<> null", [] { return kv("name", "isNotEqualTo:", null()); }, "t0.NAME is not NULL |"},
      {"two keys", [] { return kc("deptID", "isEqualTo:", "bossID"); }, "t0.DEPT_ID = t0.BOSS_ID |"},
      {"two keys <", [] { return kc("salary", "isLessThan:", "projNo"); }, "t0.SALARY < t0.PROJ_NO |"},
      {"key path", [] { return kv("toDept.title", "isEqualTo:", str<"Sales">()); }, "t1.TITLE = ? | Sales"},
      {"one AND part writes nothing", [] { return AND({kv("salary", "isEqualTo:", num(1)), AND({})}); },
       "t0.SALARY = ? | 1"},
      {"OR of three",
       [] {
         return OR({kv("salary", "isEqualTo:", num(1)), kv("name", "isEqualTo:", str<"a">()),
                    kv("deptID", "isEqualTo:", num(3))});
       },
       "(t0.SALARY = ? OR t0.NAME = ? OR t0.DEPT_ID = ?) | 1 a 3"},
      {"nested",
       [] {
         return AND({OR({kv("salary", "isEqualTo:", num(1)), kv("salary", "isEqualTo:", num(2))}),
                     NOT(kv("name", "isEqualTo:", null()))});
       },
       "((t0.SALARY = ? OR t0.SALARY = ?) AND not (t0.NAME is NULL)) | 1 2"},
      {"NOT of nothing", [] { return NOT(AND({})); }, "nil |"},
      {"empty OR", [] { return OR({}); }, "nil |"},
  };
  check(cases, std::size(cases));
}

TEST_F(SQLQualifiers, ValuesAreLiteralsThatCannotChangeTheStatementWhenNotBound) {
  OVSQLExpression::class_()->setUseBindVariables(NO);
  const WhereCase literals[] = {
      {"number", [] { return kv("salary", "isEqualTo:", num(5)); }, "t0.SALARY = 5 |"},
      {"quote", [] { return kv("name", "isEqualTo:", str<"O'Brien">()); }, "t0.NAME = 'O''Brien' |"},
      {"second statement", [] { return kv("name", "isEqualTo:", str<"x'; DELETE FROM EMP; --">()); },
       "t0.NAME = 'x''; DELETE FROM EMP; --' |"},
      {"comment mark", [] { return kv("name", "isGreaterThan:", str<"a /* b">()); }, "t0.NAME > 'a /* b' |"},
      {"like", [] { return kv("name", "isLike:", str<"O'*">()); }, "t0.NAME like 'O''%' |"},
      {"NUL", [] { return kv("name", "isEqualTo:", withNUL()); },
       "raised KSInvalidArgumentException: formatStringValue: -- invoked with a value holding a NUL character"},
  };
  // The base class overrides nothing, and the test class only binds.
  check(literals, std::size(literals), OVSQLExpression::class_());
  check(literals, std::size(literals), TestSQLExpression::class_());

  const WhereCase mustBind[] = {
      {"bound although binding is off", [] { return kv("salary", "isEqualTo:", num(5)); }, "t0.SALARY = ? | 5"},
      {"null is never bound", [] { return kv("salary", "isEqualTo:", null()); }, "t0.SALARY is NULL |"},
  };
  check(mustBind, std::size(mustBind), MustBindSQLExpression::class_());
}

TEST_F(SQLQualifiers, FailuresNameWhatCannotBeWritten) {
  const WhereCase cases[] = {
      {"unknown operator", [] { return kv("salary", "compare:", num(5)); },
       "raised KSInternalInconsistencyException: sqlStringForSelector:value::  Unknown operator."},
      {"unbound variable",
       [] { return kv("name", "isEqualTo:", OVQualifierVariable::class_()->variableWithKey(str<"who">())); },
       "raised KSInternalInconsistencyException: sqlStringForKeyValueQualifier:: attempt to generate SQL for "
       "OVKeyValueQualifier 0x? '(name = $who)' failed because the qualifier variable '$who' is unbound."},
      {"unreachable key", [] { return kv("toDept.nothing", "isEqualTo:", num(1)); },
       "raised KSInternalInconsistencyException: sqlStringForKeyValueQualifier:: attempt to generate SQL for "
       "OVKeyValueQualifier 0x? '(toDept.nothing = 1)' failed because attribute identified by key "
       "'toDept.nothing' was not reachable from from entity 'Emp'"},
      {"unreachable right key", [] { return kc("salary", "isEqualTo:", "bonus"); },
       "raised KSInternalInconsistencyException: sqlStringForKeyComparisonQualifier:: attempt to generate SQL for "
       "OVKeyComparisonQualifier 0x? '(salary = bonus)' failed because attribute identified by key 'bonus' was "
       "not reachable from from entity 'Emp'"},
  };
  check(cases, std::size(cases));
  EXPECT_EQ(where(kv("name", "isCaseInsensitiveLike:", str<"j*">()), OVSQLExpression::class_()),
            "raised OVGeneralAdaptorException: OVSQLExpression: unable to generate SQL for case insensitive LIKE "
            "query.  Your database must support the 'UPPER' function");
  Raised abstract = raisedBy([] {
    OVQualifier::class_()->alloc()->init()->autorelease()->sqlStringForSQLExpression(nullptr);
  });
  EXPECT_EQ(abstract.reason,
            "*** -sqlStringForSQLExpression: cannot be sent to an abstract object of class OVQualifier: Create a "
            "concrete instance!");
}

// Saved rows are dictionaries registered under key global IDs in an editing
// context whose root store answers their key values.
class SchemaBasedQualifiers : public SQLQualifiers {
 protected:
  void SetUp() override {
    SQLQualifiers::SetUp();
    OVSQLExpression::class_()->setUseBindVariables(YES);
    store = KeyValuesStore::class_()->alloc()->init();
    context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
  }
  void TearDown() override {
    context->release();
    store->release();
    SQLQualifiers::TearDown();
  }
  id savedRow(const char* entity, int key, KSDictionary* values) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionaryWithDictionary(values);
    id keys[] = {num(key)};
    context->recordObject_globalID(
        row, OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(S(entity), keys, 1, nullptr));
    return row;
  }
  static std::string rewritten(OVQualifier* qualifier) {
    return where(qualifier->schemaBasedQualifierWithRootEntity(sqltest::entityNamed("Emp")));
  }
  KeyValuesStore* store = nullptr;
  OVEditingContext* context = nullptr;
};

TEST_F(SchemaBasedQualifiers, RelationshipsBecomeForeignKeyComparisons) {
  id dept = savedRow("Dept", 7, KSDictionary::class_()->dictionaryWithObjectsAndKeys(num(7), str<"deptID">()));
  id project = savedRow("Project", 3, KSDictionary::class_()->dictionaryWithObjectsAndKeys(
                                          num(3), str<"projNo">(), str<"LAB">(), str<"projSite">()));
  const WhereCase cases[] = {
      {"to-one with one key", [&] { return kv("toDept", "isEqualTo:", dept); }, "t0.DEPT_ID = ? | 7"},
      {"to-one with two keys, last join first", [&] { return kv("toProject", "isNotEqualTo:", project); },
       "(t0.PROJ_SITE <> ? AND t0.PROJ_NO <> ?) | LAB 3"},
      {"changed conjunction in reverse order",
       [&] { return AND({kv("salary", "isEqualTo:", num(1)), kv("toDept", "isEqualTo:", dept)}); },
       "(t0.DEPT_ID = ? AND t0.SALARY = ?) | 7 1"},
      {"inside OR and NOT",
       [&] { return OR({NOT(kv("toDept", "isEqualTo:", dept)), kv("name", "isEqualTo:", str<"a">())}); },
       "(t0.NAME = ? OR not (t0.DEPT_ID = ?)) | a 7"},
      {"OR of one attribute's values around one relationship's",
       [&] {
         return OR({kv("toDept", "isEqualTo:", dept), kv("salary", "isEqualTo:", num(1)),
                    kv("salary", "isEqualTo:", num(2)), kv("toDept", "isEqualTo:", dept),
                    kv("salary", "isEqualTo:", num(3))});
       },
       "(t0.SALARY = ? OR t0.DEPT_ID = ? OR t0.SALARY = ? OR t0.SALARY = ? OR t0.DEPT_ID = ?) | 3 7 2 1 7"},
      {"two relationships", [] { return kc("toBoss", "isEqualTo:", "toMentor"); }, "t0.BOSS_ID = t0.MENTOR_ID |"},
      {"= null", [] { return kv("toDept", "isEqualTo:", null()); }, "t0.DEPT_ID is NULL |"},
      {"<> null", [] { return kv("toDept", "isNotEqualTo:", null()); }, "t0.DEPT_ID is not NULL |"},
      {"= null with two keys", [] { return kv("toProject", "isEqualTo:", null()); },
       "(t0.PROJ_SITE is NULL AND t0.PROJ_NO is NULL) |"},
  };
  for (const WhereCase& c : cases) EXPECT_EQ(rewritten(c.qualifier()), c.expected) << c.what;
}

TEST_F(SchemaBasedQualifiers, QualifiersWithoutRelationshipsAreAnsweredThemselves) {
  OVEntity* emp = sqltest::entityNamed("Emp");
  OVQualifier* plain = kv("salary", "isEqualTo:", num(1));
  OVQualifier* both = AND({plain, kc("salary", "isLessThan:", "bossID")});
  OVQualifier* either = OR({NOT(plain), kv("toDept.title", "isEqualTo:", str<"x">())});
  for (OVQualifier* q : {plain, both, either}) EXPECT_EQ(q->schemaBasedQualifierWithRootEntity(emp), q);
}

TEST_F(SchemaBasedQualifiers, AnObjectWithoutSavedKeyValuesIsRefused) {
  id unregistered = KSMutableDictionary::class_()->dictionaryWithObjectsAndKeys(num(7), str<"deptID">());
  id inserted = KSMutableDictionary::class_()->dictionaryWithObjectsAndKeys(num(8), str<"deptID">());
  context->insertObject(inserted);
  id keyless = savedRow("Dept", 9, KSDictionary::class_()->dictionary());
  const WhereCase cases[] = {
      {"in no editing context", [&] { return kv("toDept", "isEqualTo:", unregistered); },
       "raised KSInvalidArgumentException: schemaBasedQualifierWithRootEntity:: the object compared with "
       "relationship key 'toDept' is in no editing context"},
      {"never saved", [&] { return kv("toDept", "isEqualTo:", inserted); },
       "raised KSInvalidArgumentException: schemaBasedQualifierWithRootEntity:: the object compared with "
       "relationship key 'toDept' has no saved key values (it was never saved)"},
      {"no key values", [&] { return kv("toDept", "isEqualTo:", keyless); },
       "raised KSInvalidArgumentException: schemaBasedQualifierWithRootEntity:: the object compared with "
       "relationship key 'toDept' has no saved key values (it was never saved)"},
  };
  for (const WhereCase& c : cases) {
    std::string result;
    Raised raised = raisedBy([&] { rewritten(c.qualifier()); });
    EXPECT_EQ("raised " + raised.name + ": " + raised.reason, c.expected) << c.what;
  }
}

// Whole statements of the base class with bind variables off: every value
// is one literal, whatever it holds.
TEST_F(SQLQualifiers, StatementsOfTheBaseClassHoldEachValueAsOneLiteral) {
  OVSQLExpression::class_()->setUseBindVariables(NO);
  OVEntity* emp = sqltest::entityNamed("Emp");
  auto* base = OVSQLExpression::class_();
  auto row = [](const char* key, id value) { return KSDictionary::class_()->dictionaryWithObject_forKey(value, S(key)); };
  const struct {
    const char* what;
    std::function<OVSQLExpression*()> make;
    const char* expected;
  } cases[] = {
      {"insert", [&] { return base->insertStatementForRow_entity(row("name", str<"x'); DELETE FROM EMP; --">()), emp); },
       "INSERT INTO  EMP (NAME)  VALUES  ('x''); DELETE FROM EMP; --')"},
      {"update",
       [&] {
         return base->updateStatementForRow_qualifier_entity(row("name", str<"O'Brien">()),
                                                             kv("empID", "isEqualTo:", num(1)), emp);
       },
       "UPDATE  EMP  SET  NAME = 'O''Brien'  WHERE  EMP_ID = 1"},
      {"delete", [&] { return base->deleteStatementWithQualifier_entity(kv("name", "isEqualTo:", str<"a' OR 'a'='a">()), emp); },
       "DELETE FROM  EMP  WHERE  NAME = 'a'' OR ''a''=''a'"},
      {"select",
       [&] {
         return base->selectStatementForAttributes_lock_fetchSpecification_entity(
             sqltest::attributesNamed(emp, {"name"}), NO,
             OVFetchSpecification::class_()
                 ->alloc()
                 ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(
                     emp->name(), kv("name", "isEqualTo:", str<"1' --">()), nullptr, NO, YES, nullptr)
                 ->autorelease(),
             emp);
       },
       "SELECT  t0.NAME  FROM  EMP t0  WHERE  t0.NAME = '1'' --'"},
  };
  for (const auto& c : cases) {
    OVSQLExpression* expression = c.make();
    EXPECT_EQ(describe(expression->statement()), c.expected) << c.what;
    EXPECT_EQ(expression->bindVariableDictionaries(), nullptr) << c.what;
  }

  OVSQLExpression::class_()->setUseBindVariables(YES);
  OVSQLExpression* bound = TestSQLExpression::class_()->insertStatementForRow_entity(row("salary", num(5)), emp);
  EXPECT_EQ(describe(bound), "<TestSQLExpression: \"INSERT INTO  EMP (SALARY)  VALUES  (?)\" withBindings:{SALARY = 5; }>");
}

}  // namespace

}  // namespace sql_qualifiers_test
