// Tests of the qualifier classes: the operator table, evaluation with the
// null object's rules, descriptions, key validation against class
// descriptions, filtering, and the typed-stream form of every class.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "class_description_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "made_strings.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "ovcontrol_fixtures.h"
#include "qualifier_fixtures.h"
#include "runtime/obrt.h"

namespace qualifier_test {

namespace {

id null() { return OVNull::class_()->null(); }


TEST(Qualifier, OperatorTextsMapToSelectors) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* text;
    const char* selector;  // null: no selector
  } cases[] = {
      {"=", "isEqualTo:"},
      {"==", "isEqualTo:"},
      {"!=", "isNotEqualTo:"},
      {"<>", "isNotEqualTo:"},
      {"<", "isLessThan:"},
      {">", "isGreaterThan:"},
      {"<=", "isLessThanOrEqualTo:"},
      {">=", "isGreaterThanOrEqualTo:"},
      {"contains", "doesContain:"},
      {"Contains", "doesContain:"},
      {"like", "isLike:"},
      {"LIKE", "isLike:"},
      {"Like", "isLike:"},
      {"caseInsensitiveLike", "isCaseInsensitiveLike:"},
      {"CASEINSENSITIVELIKE", "isCaseInsensitiveLike:"},
      {"isEqualTo:", nullptr},
      {"=<", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SEL found = OVQualifier::class_()->operatorSelectorForString(stringOf(c.text));
    if (c.selector) {
      EXPECT_EQ(found, sel_registerName(c.selector)) << c.text;
    } else {
      EXPECT_EQ(found, nullptr) << c.text;
    }
  }
}

TEST(Qualifier, SelectorsPrintAsTheirTexts) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* selector;
    const char* text;
  } cases[] = {
      {"isEqualTo:", "="},
      {"isNotEqualTo:", "<>"},
      {"isLessThan:", "<"},
      {"isGreaterThan:", ">"},
      {"isLessThanOrEqualTo:", "<="},
      {"isGreaterThanOrEqualTo:", ">="},
      {"isLike:", "like"},
      {"isCaseInsensitiveLike:", "caseInsensitiveLike"},
      {"doesContain:", "doesContain:"},
      {"compare:", "compare:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(OVQualifier::class_()->stringForOperatorSelector(sel_registerName(c.selector))), c.text);
  }
}

TEST(Qualifier, TheOperatorArraysAreSharedAndInOrder) {
  ks::AutoreleasePool pool;
  KSArray* all = OVQualifier::class_()->allQualifierOperators();
  KSArray* relational = OVQualifier::class_()->relationalQualifierOperators();
  std::vector<std::string> allTexts, relationalTexts;
  for (uint32_t i = 0; i < all->count(); i++) allTexts.push_back(describe(all->objectAtIndex(i)));
  for (uint32_t i = 0; i < relational->count(); i++) relationalTexts.push_back(describe(relational->objectAtIndex(i)));
  EXPECT_EQ(allTexts, (std::vector<std::string>{"=", "<>", "<", "<=", ">", ">=", "like", "caseInsensitiveLike"}));
  EXPECT_EQ(relationalTexts, (std::vector<std::string>{"=", "<>", "<", "<=", ">", ">="}));
  EXPECT_EQ(all, OVQualifier::class_()->allQualifierOperators());
  EXPECT_EQ(relational, OVQualifier::class_()->relationalQualifierOperators());
}

TEST(Qualifier, EvaluationFollowsTheOperatorsAndTheNullRules) {
  ks::AutoreleasePool pool;
  KSString* tag = stringOf("red");
  KSArray* tags = KSArray::class_()->arrayWithObject(tag);
  KSDictionary* smith = record({{"name", stringOf("Smith")}, {"salary", num(1500)}, {"bonus", num(1500)},
                                {"tags", tags}, {"cap", num(2000)}, {"price", dec("12.50")}});
  KSDictionary* nameless = record({{"salary", num(900)}});
  struct Case {
    const char* what;
    OVQualifier* qualifier;
    KSDictionary* object;
    bool answer;
  } cases[] = {
      {"like", kv("name", "like", stringOf("Sm?th")), smith, true},
      {"like is case-sensitive", kv("name", "like", stringOf("sm?th")), smith, false},
      {"caseInsensitiveLike", kv("name", "caseInsensitiveLike", stringOf("SM*")), smith, true},
      {"like on a number", kv("salary", "like", stringOf("*")), smith, false},
      {"greater", kv("salary", ">", num(1000)), smith, true},
      {"greater, double operand", kv("salary", ">", dbl(1000)), smith, true},
      {"less or equal", kv("salary", "<=", num(1500)), smith, true},
      {"greater or equal fails", kv("salary", ">=", num(1501)), smith, false},
      {"decimal equal", kv("price", "=", dec("12.5")), smith, true},
      {"nil value equals a missing key", kv("name", "=", nil), nameless, true},
      {"nil value, present key", kv("name", "=", nil), smith, false},
      {"greater than nil", kv("salary", ">", nil), smith, false},
      {"less than nil", kv("salary", "<", nil), smith, false},
      {"at most nil", kv("salary", "<=", nil), smith, false},
      {"missing key ordered", kv("name", "<", stringOf("Z")), nameless, false},
      {"not equal to nil", kv("salary", "!=", nil), smith, true},
      {"not equal to nil, missing", kv("name", "<>", nil), nameless, false},
      {"contains the very object", kv("tags", "contains", tag), smith, true},
      {"contains an equal copy", kv("tags", "contains", stringOf("red")), smith, false},
      {"contains on a string", kv("name", "contains", stringOf("Smith")), smith, false},
      {"key comparison", kc("salary", "=", "bonus"), smith, true},
      {"key comparison less", kc("salary", "<", "cap"), smith, true},
      {"key comparison, nil left", kc("name", "=", "salary"), nameless, false},
      {"key comparison, nil left, not equal", kc("name", "<>", "salary"), nameless, false},
      {"key comparison, nil right", kc("salary", "=", "name"), nameless, false},
      {"empty and", andOf({}), smith, true},
      {"empty or", orOf({}), smith, false},
      {"and", andOf({kv("salary", ">", num(1000)), kv("name", "like", stringOf("S*"))}), smith, true},
      {"and stops at the first no", andOf({kv("salary", "<", num(1000)), kv("x", "=", var("v"))}), smith, false},
      {"or stops at the first yes", orOf({kv("salary", ">", num(1000)), kv("x", "=", var("v"))}), smith, true},
      {"or, none", orOf({kv("salary", "<", num(1000)), kv("name", "=", stringOf("Jones"))}), smith, false},
      {"not", notOf(kv("salary", ">", num(1000))), smith, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.qualifier->evaluateWithObject(c.object), c.answer) << c.what;
}

TEST(Qualifier, AVariableLeftInAQualifierRaisesOnEvaluation) {
  ks::AutoreleasePool pool;
  OVQualifier* q = kv("salary", ">", var("max"));
  Raised raised = raisedBy([&] { q->evaluateWithObject(record({{"salary", num(1)}})); });
  EXPECT_EQ(raised.name, "OVQualifierVariableSubstitutionException");
  EXPECT_EQ(raised.reason,
            "Error evaluating qualifier 'salary > $max'. Value must be substitued for variable before evaluating.");
}

TEST(Qualifier, AnUnorderableValueFailsWithTheUnrecognisedSelectorError) {
  ks::AutoreleasePool pool;
  KSObject* plain = KSObject::class_()->alloc()->init()->autorelease();
  Raised raised = raisedBy([&] { kv("x", "<", num(1))->evaluateWithObject(record({{"x", plain}})); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
}

TEST(Qualifier, Descriptions) {
  ks::AutoreleasePool pool;
  struct Case {
    OVQualifier* qualifier;
    const char* description;
  } cases[] = {
      {kv("name", "like", stringOf("Sm?th")), "(name like 'Sm?th')"},
      {kv("salary", ">", num(1000)), "(salary > 1000)"},
      {kv("salary", ">", dbl(1000)), "(salary > 1000)"},
      {kv("rate", "<", dbl(2.5)), "(rate < 2.5)"},
      // A decimal number's text is its compact form.
      {kv("price", "=", dec("12.50")), "(price = (KSDecimalNumber)'12.5')"},
      {kv("price", "=", dec("-0.125")), "(price = (KSDecimalNumber)'-0.125')"},
      {kv("name", "=", stringOf("it's a\\b")), "(name = 'it\\'s a\\\\b')"},
      {kv("name", "=", nil), "(name = nil)"},
      {kv("name", "=", var("name")), "(name = $name)"},
      {kv("tags", "contains", stringOf("red")), "(tags doesContain: 'red')"},
      {kv("name", "caseInsensitiveLike", stringOf("s*")), "(name caseInsensitiveLike 's*')"},
      {kv("name", "!=", stringOf("x")), "(name <> 'x')"},
      {kc("salary", "<", "cap"), "(salary < cap)"},
      {andOf({kv("a", "=", num(1)), kv("b", "=", num(2))}), "((a = 1) and (b = 2))"},
      {orOf({kv("a", "=", num(1)), notOf(kv("b", "=", num(2)))}), "((a = 1) or (not (b = 2)))"},
      {notOf(kc("a", ">=", "b")), "(not (a >= b))"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.qualifier), c.description);
  EXPECT_EQ(andOf({})->description(), nullptr);
  EXPECT_EQ(orOf({})->description(), nullptr);
  EXPECT_EQ(describe(var("x")), "$x");
}

TEST(Qualifier, ConstantsRepresentThemselves) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(text(ks::rootFace(null())->qualifierRepresentation()), "nil");
  EXPECT_EQ(text(ks::rootFace(dec("12.25"))->qualifierRepresentation()), "12.25");
  EXPECT_EQ(text(ks::rootFace(num(7))->qualifierRepresentation()), "7");
}

TEST(Qualifier, ConstructionKeepsCopiesAndNullForNil) {
  ks::AutoreleasePool pool;
  KSMutableString* key = KSMutableString::class_()->stringWithCString("name");
  OVKeyValueQualifier* q = OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
      key, ks::sel<"isEqualTo:">(), nil)->autorelease();
  key->appendString(stringOf("x"));
  EXPECT_EQ(text(q->key()), "name");
  EXPECT_EQ(q->value(), null());
  EXPECT_EQ(q->selector(), ks::sel<"isEqualTo:">());
  EXPECT_EQ(static_cast<id>(q->copy()), static_cast<id>(q));
  q->release();
  OVKeyComparisonQualifier* k = kc("a", "<", "b");
  EXPECT_EQ(text(k->leftKey()), "a");
  EXPECT_EQ(text(k->rightKey()), "b");
  EXPECT_EQ(k->selector(), ks::sel<"isLessThan:">());
}

TEST(Qualifier, InitWithQualifiersCollectsUpToNil) {
  ks::AutoreleasePool pool;
  OVQualifier* a = kv("a", "=", num(1));
  OVQualifier* b = kv("b", "=", num(2));
  OVAndQualifier* both = OVAndQualifier::class_()->alloc()->initWithQualifiers(a, b)->autorelease();
  EXPECT_EQ(describe(both), "((a = 1) and (b = 2))");
  OVOrQualifier* one = OVOrQualifier::class_()->alloc()->initWithQualifiers(a)->autorelease();
  EXPECT_EQ(one->qualifiers()->count(), 1u);
  Raised raised = raisedBy([] { OVAndQualifier::class_()->alloc()->initWithQualifiers(nullptr); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "initWithQualifiers:: first argument may not be nil\n");
}

TEST(Qualifier, MatchingValuesOfADictionary) {
  ks::AutoreleasePool pool;
  KSDictionary* values = KSDictionary::class_()->dictionaryWithObjectsAndKeys(num(1), stringOf("a"), num(2),
                                                                              stringOf("b"), num(3), stringOf("c"));
  KSArray* keys = values->keyEnumerator()->allObjects();
  OVAndQualifier* all = OVQualifier::class_()->qualifierToMatchAllValues(values);
  OVOrQualifier* any = OVQualifier::class_()->qualifierToMatchAnyValue(values);
  ASSERT_EQ(all->qualifiers()->count(), 3u);
  for (uint32_t i = 0; i < 3; i++) {
    OVKeyValueQualifier* q = ks::as<OVKeyValueQualifier>(all->qualifiers()->objectAtIndex(i));
    EXPECT_EQ(describe(q->key()), describe(keys->objectAtIndex(2 - i)));
    EXPECT_EQ(q->selector(), ks::sel<"isEqualTo:">());
  }
  ASSERT_EQ(any->qualifiers()->count(), 3u);
  for (uint32_t i = 0; i < 3; i++) {
    EXPECT_EQ(describe(any->qualifiers()->objectAtIndex(i)), describe(all->qualifiers()->objectAtIndex(i)));
  }
  EXPECT_TRUE(all->evaluateWithObject(values));
  EXPECT_TRUE(any->evaluateWithObject(record({{"b", num(2)}})));
  EXPECT_FALSE(all->evaluateWithObject(record({{"b", num(2)}})));
  OVAndQualifier* none = OVQualifier::class_()->qualifierToMatchAllValues(KSDictionary::class_()->dictionary());
  EXPECT_EQ(none->qualifiers()->count(), 0u);
  EXPECT_TRUE(none->evaluateWithObject(values));
}

TEST(Qualifier, FilteringKeepsOrder) {
  ks::AutoreleasePool pool;
  KSMutableArray* people = KSMutableArray::class_()->array();
  const char* names[] = {"Smith", "Jones", "Sims", "Stone", "Abel"};
  int salaries[] = {1500, 2000, 800, 1200, 3000};
  for (int i = 0; i < 5; i++) people->addObject(record({{"name", stringOf(names[i])}, {"salary", num(salaries[i])}}));
  OVQualifier* q = andOf({kv("salary", ">", num(1000)), kv("name", "like", stringOf("S*"))});
  KSMutableArray* kept = people->filteredArrayUsingQualifier(q);
  ASSERT_EQ(kept->count(), 2u);
  EXPECT_EQ(kept->objectAtIndex(0), people->objectAtIndex(0));
  EXPECT_EQ(kept->objectAtIndex(1), people->objectAtIndex(3));
  kept->addObject(people->objectAtIndex(1));  // mutable and new
  EXPECT_EQ(people->count(), 5u);
}

class QualifierKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    department = makeDescription("Department", {"name", "budget"}, {}, {"employees"});
    employee = makeDescription("Employee", {"name", "salary"}, {"department"});
    setDestination(employee, "department", department);
    setDestination(department, "employees", employee);
  }
  // The two descriptions name each other.
  void TearDown() override { department->_destinations->removeAllObjects(); }
  std::string problem(OVQualifier* q) {
    id found = q->validateKeysWithRootClassDescription(employee);
    if (!found) return "";
    KSException* e = ks::as<KSException>(found);
    EXPECT_EQ(text(e->name()), "KSInternalInconsistencyException");
    EXPECT_EQ(e->userInfo(), nullptr);
    return text(e->reason());
  }
  ks::AutoreleasePool pool;
  TestDescription* department;
  TestDescription* employee;
};

TEST_F(QualifierKeys, PathsAreValidatedComponentByComponent) {
  struct Case {
    OVQualifier* qualifier;
    const char* problem;
  } cases[] = {
      {kv("department.name", "=", stringOf("x")), ""},
      {kv("name", "=", stringOf("x")), ""},
      {kv("department", "=", nil), ""},
      {kv("department.employees.department.budget", ">", num(1)), ""},
      {kv("name.department", "=", nil), "Invalid key 'name.department' found."},
      {kv("wage", "=", nil), "Invalid key 'wage' found."},
      {kv("department.wage", "=", nil), "Invalid key 'department.wage' found."},
      {kc("salary", "<", "department.budget"), ""},
      {kc("wage", "<", "pay"), "Invalid key 'wage' found."},
      {kc("salary", "<", "pay"), "Invalid key 'pay' found."},
      {andOf({kv("first", "=", nil), kv("name", "=", nil), kv("last", "=", nil)}), "Invalid key 'last' found."},
      {orOf({kv("first", "=", nil), kv("name", "=", nil)}), "Invalid key 'first' found."},
      {notOf(kv("bad", "=", nil)), "Invalid key 'bad' found."},
  };
  for (const Case& c : cases) EXPECT_EQ(problem(c.qualifier), c.problem) << describe(c.qualifier);
}

TEST_F(QualifierKeys, ANilKeyIsFound) {
  OVKeyValueQualifier* q = OVKeyValueQualifier::class_()->alloc()->autorelease();
  q->_selector = ks::sel<"isEqualTo:">();  // a qualifier whose key went missing
  EXPECT_EQ(problem(q), "Nil-valued key found.");
}

TEST(Qualifier, TheAbstractOperationsRaise) {
  ks::AutoreleasePool pool;
  OVQualifier* abstract = OVQualifier::class_()->alloc()->init()->autorelease();
  for (auto& block : std::vector<std::function<void()>>{
           [&] { abstract->validateKeysWithRootClassDescription(nil); },
           [&] { abstract->qualifierWithBindings_requiresAllVariables(nil, NO); },
           [&] { abstract->_addBindingsToDictionary(nil); }}) {
    Raised raised = raisedBy(block);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_NE(raised.reason.find("OVQualifier"), std::string::npos) << raised.reason;
  }
}

// A port coder that asks for copies.
struct CopyingPortCoder : KSObject {
  KS_CLASS_FACE(CopyingPortCoder)
};
BOOL isByref(CopyingPortCoder*, SEL) { return NO; }

TEST(Qualifier, PortCodersGetTheQualifierItself) {
  ks::AutoreleasePool pool;
  KSCoder* coder = ks::send<KSCoder*>(CopyingPortCoder::class_()->alloc()->init()->autorelease(), ks::sel<"self">());
  for (OVQualifier* q : {static_cast<OVQualifier*>(kv("a", "=", num(1))), static_cast<OVQualifier*>(kc("a", "<", "b")),
                         static_cast<OVQualifier*>(andOf({})), static_cast<OVQualifier*>(notOf(andOf({})))}) {
    EXPECT_EQ(q->replacementObjectForPortCoder(coder), static_cast<id>(q));
  }
}

// Every class through a typed-stream archive: equal descriptions.
std::vector<OVQualifier*> everyKind() {
  return {kv("name", "like", stringOf("Sm?th")),
          kv("price", "=", dec("12.50")),
          kv("name", "=", nil),
          kv("age", ">", var("age")),
          kc("salary", "<", "cap"),
          andOf({kv("a", "=", num(1)), kv("b", "!=", stringOf("it's"))}),
          orOf({kv("a", "=", num(1)), notOf(kv("b", "<=", dbl(2.5)))}),
          notOf(kc("a", ">=", "b"))};
}

TEST(QualifierArchiving, EveryClassThroughATypedStream) {
  ks::AutoreleasePool pool;
  for (OVQualifier* q : everyKind()) {
    KSData* data = KSArchiver::class_()->archivedDataWithRootObject(q);
    id back = KSUnarchiver::class_()->unarchiveObjectWithData(data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->isa, q->isa);
    EXPECT_EQ(describe(back), describe(q));
  }
  id null = KSUnarchiver::class_()->unarchiveObjectWithData(
      KSArchiver::class_()->archivedDataWithRootObject(kv("name", "=", nil)));
  EXPECT_EQ(ks::as<OVKeyValueQualifier>(null)->value(), OVNull::class_()->null());
}

TEST(QualifierArchiving, TheSelectorFilterIsAskedForDecodedOperators) {
  ks::AutoreleasePool pool;
  static std::vector<std::string> asked;
  asked.clear();
  KSData* data = KSArchiver::class_()->archivedDataWithRootObject(
      andOf({kv("a", "=", num(1)), kc("a", "<", "b")}));
  OVSetQualifierSelectorFilter([](const char* name) -> BOOL {
    asked.push_back(name);
    return strcmp(name, "isLessThan:") != 0;
  });
  Raised raised = raisedBy([&] { KSUnarchiver::class_()->unarchiveObjectWithData(data); });
  OVSetQualifierSelectorFilter(nullptr);
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_EQ(raised.reason, "*** qualifier operator 'isLessThan:' not allowed");
  EXPECT_EQ(asked, (std::vector<std::string>{"isEqualTo:", "isLessThan:"}));
  EXPECT_NE(KSUnarchiver::class_()->unarchiveObjectWithData(data), nullptr);
}

// Writes the layout of one qualifier class (or of a sort ordering) with
// the receiver itself, or the part that refers back to it, where that class
// reads a string or a qualifier: an archive from outside may make an object
// refer to itself.
struct SelfReferringWriter : KSObject {
  KS_CLASS_FACE(SelfReferringWriter)
  const char* _layout;  // "kv", "kc", "one" or "array"
  id _part;             // written in place of the receiver when set (not retained)
};

// The part, written as a second class, that refers back to the whole.
struct BackReferringWriter : SelfReferringWriter {
  KS_CLASS_FACE(BackReferringWriter)
};

void writeReferringToSelf(SelfReferringWriter* self, SEL, KSCoder* coder) {
  KSString* key = ks::str<"name">();
  id me = self->_part ? self->_part : static_cast<id>(self);
  id none = nil;
  if (!strcmp(self->_layout, "kv")) {
    coder->encodeValuesOfObrtTypes("@@", &key, &me);
    coder->encodeObject(none);
  } else if (!strcmp(self->_layout, "kc")) {
    coder->encodeValuesOfObrtTypes("@@@", &key, &me, &key);
  } else if (!strcmp(self->_layout, "array")) {
    coder->encodeObject(KSArray::class_()->arrayWithObject(me));
  } else {
    coder->encodeObject(me);
  }
}

// An object whose check fails on a reference to itself is freed once, by
// the reader, and no autorelease pool keeps it: the pool drained after the
// failure would otherwise release freed memory (ASan reports it). A
// qualifier that negates itself or is one of its own parts, directly or
// through a part of its own, is refused, as it would recurse without end.
TEST(QualifierArchiving, AnObjectReferringToItselfFailsAndIsFreedOnce) {
  struct Case {
    const char* className;
    const char* layout;
    const char* partClassName = nullptr;  // the part that refers back, when set
    const char* partLayout = nullptr;
  };
  const Case cases[] = {
      {"OVKeyValueQualifier", "kv"}, {"OVKeyComparisonQualifier", "kc"}, {"OVAndQualifier", "one"},
      {"OVOrQualifier", "one"},      {"OVNotQualifier", "one"},          {"OVQualifierVariable", "one"},
      {"OVSortOrdering", "kv"},      {"OVAndQualifier", "array"},        {"OVOrQualifier", "array"},
      {"OVNotQualifier", "one", "OVAndQualifier", "array"},
      {"OVOrQualifier", "array", "OVNotQualifier", "one"},
  };
  for (const Case& c : cases) {
    Raised raised;
    {
      ks::AutoreleasePool pool;
      SelfReferringWriter* writer = SelfReferringWriter::class_()->alloc()->init()->autorelease();
      writer->_layout = c.layout;
      KSMutableData* data = KSMutableData::class_()->data();
      KSArchiver* archiver = KSArchiver::class_()->alloc()->initForWritingWithMutableData(data)->autorelease();
      archiver->encodeClassName_intoClassName(ks::str<"SelfReferringWriter">(),
                                              KSString::class_()->stringWithCString(c.className));
      if (c.partClassName) {
        BackReferringWriter* part = BackReferringWriter::class_()->alloc()->init()->autorelease();
        part->_layout = c.partLayout;
        part->_part = writer;
        writer->_part = part;
        archiver->encodeClassName_intoClassName(ks::str<"BackReferringWriter">(),
                                                KSString::class_()->stringWithCString(c.partClassName));
      }
      archiver->encodeRootObject(writer);
      raised = raisedBy([&] { KSUnarchiver::class_()->unarchiveObjectWithData(data); });
    }
    EXPECT_FALSE(raised.name.empty()) << c.className;
  }
}

}  // namespace

KS_CLASS_DEFINITION(CopyingPortCoder, KSObject);
KS_REGISTER_CLASS(CopyingPortCoder, {ks::method<isByref>("isByref")});
KS_CLASS_DEFINITION(SelfReferringWriter, KSObject);
KS_REGISTER_CLASS(SelfReferringWriter, {ks::method<writeReferringToSelf>("encodeWithCoder:")});
KS_CLASS_DEFINITION(BackReferringWriter, SelfReferringWriter);
KS_REGISTER_CLASS(BackReferringWriter, {});

}  // namespace qualifier_test
