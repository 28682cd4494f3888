// Tests of qualifier variables: substitution per class, the removal of
// conditions whose binding is missing climbing through empty combinations,
// required bindings, and the listing of a tree's variables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "made_strings.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "ovcontrol_fixtures.h"
#include "qualifier_fixtures.h"

namespace qualifier_variables_test {

namespace {

OVQualifier* bind(OVQualifier* q, KSDictionary* bindings, bool requiresAll = false) {
  return q->qualifierWithBindings_requiresAllVariables(bindings, requiresAll);
}

TEST(QualifierVariable, NamesDropOneLeadingDollar) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"$x", "x"}, {"x", "x"}, {"$$x", "$x"}, {"a$b", "a$b"}, {"$", ""}};
  for (const Case& c : cases) {
    OVQualifierVariable* v = OVQualifierVariable::class_()->alloc()->initWithString(stringOf(c.text))->autorelease();
    EXPECT_EQ(text(v->key()), c.name) << c.text;
    EXPECT_EQ(describe(v), std::string("$") + c.name) << c.text;
  }
}

TEST(QualifierVariable, WithoutVariablesTheReceiverAnswers) {
  ks::AutoreleasePool pool;
  KSDictionary* bindings = record({{"x", num(1)}});
  for (OVQualifier* q : {static_cast<OVQualifier*>(kv("a", "=", num(1))), static_cast<OVQualifier*>(kc("a", "<", "b")),
                         static_cast<OVQualifier*>(andOf({kv("a", "=", num(1)), kc("a", "<", "b")})),
                         static_cast<OVQualifier*>(orOf({})), static_cast<OVQualifier*>(notOf(kv("a", "=", nil)))}) {
    EXPECT_EQ(bind(q, bindings), q) << describe(q);
    EXPECT_EQ(bind(q, nil, true), q) << describe(q);
  }
}

TEST(QualifierVariable, SubstitutionByCase) {
  ks::AutoreleasePool pool;
  KSArray* tags = KSArray::class_()->arrayWithObject(stringOf("red"));
  OVQualifier* nameAndAge = andOf({kv("name", "=", var("name")), kv("age", ">", var("age"))});
  struct Case {
    const char* what;
    OVQualifier* qualifier;
    KSDictionary* bindings;
    const char* result;  // the description, "nil" for none
  } cases[] = {
      {"bound", kv("age", ">", var("age")), record({{"age", num(30)}}), "(age > 30)"},
      {"missing", kv("age", ">", var("age")), record({}), "nil"},
      {"bound to null", kv("name", "=", var("n")), record({{"n", OVNull::class_()->null()}}), "(name = nil)"},
      {"only age bound", nameAndAge, record({{"age", num(30)}}), "(age > 30)"},
      {"nothing bound", nameAndAge, record({}), "nil"},
      {"both bound", nameAndAge, record({{"name", stringOf("Ann")}, {"age", num(30)}}),
       "((name = 'Ann') and (age > 30))"},
      {"or keeps two of three", orOf({kv("a", "=", var("a")), kv("b", "=", var("b")), kc("c", "=", "d")}),
       record({{"b", num(2)}}), "((b = 2) or (c = d))"},
      {"the removal climbs", andOf({orOf({kv("a", "=", var("a"))}), notOf(kv("b", "=", var("b")))}), record({}),
       "nil"},
      {"not without binding", notOf(kv("name", "=", var("name"))), record({}), "nil"},
      {"not with binding", notOf(kv("name", "=", var("name"))), record({{"name", stringOf("x")}}),
       "(not (name = 'x'))"},
      {"a nested name", kv("city", "=", var("address.city")),
       record({{"address", record({{"city", stringOf("Oslo")}})}}), "(city = 'Oslo')"},
  };
  for (const Case& c : cases) {
    std::string before = describe(c.qualifier);
    EXPECT_EQ(describe(bind(c.qualifier, c.bindings)), c.result) << c.what;
    EXPECT_EQ(describe(c.qualifier), before) << c.what;
  }
  OVKeyValueQualifier* contains = ks::as<OVKeyValueQualifier>(bind(kv("tags", "contains", var("t")), record({{"t", tags}})));
  EXPECT_EQ(contains->value(), static_cast<id>(tags));
  EXPECT_EQ(contains->selector(), ks::sel<"doesContain:">());
}

TEST(QualifierVariable, ARequiredBindingThatIsMissingRaises) {
  ks::AutoreleasePool pool;
  OVQualifier* q = andOf({kv("name", "=", var("name")), kv("age", ">", var("x"))});
  Raised raised = raisedBy([&] { bind(q, record({{"name", stringOf("Ann")}}), true); });
  EXPECT_EQ(raised.name, "OVQualifierVariableSubstitutionException");
  EXPECT_EQ(raised.reason, " Error in variable substitution:value for variable $x not found");
  EXPECT_EQ(describe(bind(q, record({{"name", stringOf("Ann")}, {"x", num(3)}}), true)),
            "((name = 'Ann') and (age > 3))");
}

TEST(QualifierVariable, BindingKeysAndTheirKeyPaths) {
  ks::AutoreleasePool pool;
  struct Case {
    OVQualifier* qualifier;
    std::set<std::string> keys;
    const char* name;
    const char* path;  // for name; "nil" for none
  } cases[] = {
      {orOf({kv("a", "=", var("x")), kv("b", "=", var("x"))}), {"x"}, "x", "a"},
      {andOf({kv("a", "=", var("x")), notOf(kv("b", "=", var("y"))), kc("c", "=", "d")}), {"x", "y"}, "y", "b"},
      {kv("a", "=", num(1)), {}, "x", "nil"},
      {kc("a", "=", "b"), {}, "a", "nil"},
  };
  for (const Case& c : cases) {
    KSArray* keys = c.qualifier->bindingKeys();
    std::set<std::string> found;
    for (uint32_t i = 0; i < keys->count(); i++) found.insert(describe(keys->objectAtIndex(i)));
    EXPECT_EQ(found, c.keys) << describe(c.qualifier);
    EXPECT_EQ(describe(c.qualifier->keyPathForBindingKey(stringOf(c.name))), c.path) << describe(c.qualifier);
  }
}

}  // namespace

}  // namespace qualifier_variables_test
