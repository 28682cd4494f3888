// Tests of the key-value form of qualifiers: every class through an
// archive gives an equal description and the values' kinds back, the
// stored keys are the documented ones, a missing "value" reads nil, and
// decoded operators pass the selector filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "made_strings.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "ovcontrol_fixtures.h"
#include "qualifier_fixtures.h"

namespace qualifier_key_value_archiving_test {

namespace {

KSDictionary* archived(id object) {
  OVKeyValueArchiver* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(object, stringOf("root"));
  return archiver->dictionary();
}

id unarchived(KSDictionary* archive) {
  OVKeyValueUnarchiver* unarchiver =
      OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive)->autorelease();
  return unarchiver->decodeObjectForKey(stringOf("root"));
}

TEST(QualifierKeyValueArchiving, EveryClassComesBackWithAnEqualDescription) {
  ks::AutoreleasePool pool;
  std::vector<OVQualifier*> kinds = {
      kv("name", "like", stringOf("Sm?th")),
      kv("price", "=", dec("12.50")),
      kv("salary", ">", dbl(1000)),
      kv("name", "=", nil),
      kv("age", ">", var("age")),
      kc("salary", "<", "cap"),
      andOf({kv("a", "=", dbl(1)), kv("b", "!=", stringOf("it's"))}),
      orOf({kv("a", "=", dbl(1)), notOf(kv("b", "<=", dbl(2.5)))}),
      notOf(kc("a", ">=", "b")),
      andOf({}),
  };
  for (OVQualifier* q : kinds) {
    id back = unarchived(archived(q));
    ASSERT_NE(back, nullptr) << describe(q);
    EXPECT_EQ(back->isa, q->isa) << describe(q);
    EXPECT_EQ(describe(back), describe(q));
  }
}

TEST(QualifierKeyValueArchiving, ValuesComeBackAsTheirKinds) {
  ks::AutoreleasePool pool;
  auto valueAfter = [](id value) { return ks::as<OVKeyValueQualifier>(unarchived(archived(kv("k", "=", value))))->value(); };
  id nullBack = valueAfter(nil);
  EXPECT_EQ(nullBack, OVNull::class_()->null());
  id decimal = valueAfter(dec("12345678901234567890.25"));
  EXPECT_TRUE(ks::rootFace(decimal)->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_EQ(describe(decimal), "12345678901234567890.25");
  KSNumber* real = ks::as<KSNumber>(valueAfter(dbl(1000)));
  EXPECT_STREQ(real->obrtType(), "d");
  id variable = valueAfter(var("x"));
  EXPECT_TRUE(ks::rootFace(variable)->isKindOfClass(OVQualifierVariable::class_()));
  EXPECT_EQ(describe(variable), "$x");
}

TEST(QualifierKeyValueArchiving, TheStoredKeys) {
  ks::AutoreleasePool pool;
  struct Case {
    OVQualifier* qualifier;
    std::vector<const char*> keys;
  } cases[] = {
      {kv("a", "=", stringOf("x")), {"class", "key", "selectorName", "value"}},
      {kc("a", "<", "b"), {"class", "leftKey", "selectorName", "rightKey"}},
      {andOf({kc("a", "<", "b")}), {"class", "qualifiers"}},
      {orOf({kc("a", "<", "b")}), {"class", "qualifiers"}},
      {notOf(kc("a", "<", "b")), {"class", "qualifier"}},
  };
  for (const Case& c : cases) {
    KSDictionary* form = ks::as<KSDictionary>(archived(c.qualifier)->objectForKey(stringOf("root")));
    EXPECT_EQ(form->count(), c.keys.size()) << describe(form);
    for (const char* key : c.keys) EXPECT_NE(form->objectForKey(stringOf(key)), nullptr) << key;
  }
  KSDictionary* keyValue = ks::as<KSDictionary>(archived(kv("a", "=", stringOf("x")))->objectForKey(stringOf("root")));
  EXPECT_EQ(describe(keyValue->objectForKey(stringOf("selectorName"))), "isEqualTo:");
  EXPECT_EQ(describe(keyValue->objectForKey(stringOf("class"))), "OVKeyValueQualifier");
  KSDictionary* variable = ks::as<KSDictionary>(archived(var("x"))->objectForKey(stringOf("root")));
  EXPECT_EQ(describe(variable->objectForKey(stringOf("_key"))), "x");
}

TEST(QualifierKeyValueArchiving, AMissingValueReadsNil) {
  ks::AutoreleasePool pool;
  KSMutableDictionary* form = KSMutableDictionary::class_()->dictionary();
  form->setObject_forKey(stringOf("OVKeyValueQualifier"), stringOf("class"));
  form->setObject_forKey(stringOf("name"), stringOf("key"));
  form->setObject_forKey(stringOf("isEqualTo:"), stringOf("selectorName"));
  KSMutableDictionary* archive = KSMutableDictionary::class_()->dictionary();
  archive->setObject_forKey(form, stringOf("root"));
  OVKeyValueQualifier* q = ks::as<OVKeyValueQualifier>(unarchived(archive));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->value(), nullptr);
  EXPECT_EQ(describe(q), "(name = nil)");
}

TEST(QualifierKeyValueArchiving, TheSelectorFilterIsAsked) {
  ks::AutoreleasePool pool;
  KSDictionary* archive = archived(andOf({kv("a", "=", dbl(1)), kc("a", "<", "b")}));
  OVSetQualifierSelectorFilter([](const char* name) -> BOOL { return strcmp(name, "isLessThan:") != 0; });
  Raised raised = raisedBy([&] { unarchived(archive); });
  OVSetQualifierSelectorFilter(nullptr);
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_EQ(raised.reason, "*** qualifier operator 'isLessThan:' not allowed");
  EXPECT_NE(unarchived(archive), nullptr);
}

}  // namespace

}  // namespace qualifier_key_value_archiving_test
