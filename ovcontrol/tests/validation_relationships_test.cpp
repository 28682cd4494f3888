// Tests of validation and relationship edits on every object: validators
// reached by key, values stored only once valid, the order of gathered
// failures, one- and two-sided relationship edits (nil to-one included),
// snapshots and the descriptions of objects without a class description.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol_fixtures.h"
#include "relationship_model.h"

namespace validation_relationships_test {

// An employee that checks every value itself first: it notes the key,
// refuses any desk and leaves the rest to what it inherits.
struct CheckedEmployee : Employee {
  KS_CLASS_FACE(CheckedEmployee)
};

namespace {

using ks::str;

std::vector<std::string> checkedKeys;

id checkValueForKey(CheckedEmployee* self, SEL cmd, id* value, KSString* key) {
  checkedKeys.push_back(text(key));
  if (key->isEqualToString(str<"desk">()))
    return KSException::class_()->validationExceptionWithFormat(str<"the employee refuses any desk">());
  return ks::sendSuper<id>(&CheckedEmployee::_obrt_class, self, cmd, value, key);
}

KSString* made(const char* text) { return KSString::class_()->stringWithCString(text); }
KSNumber* number(int value) { return KSNumber::class_()->numberWithInt(value); }

// Objects made by a test; their reference cycles are broken at its end.
class Relationships : public ::testing::Test {
 public:
  ks::AutoreleasePool pool;
  KSMutableArray* made_ = KSMutableArray::class_()->array();
  template <class T>
  T* make() {
    T* object = T::class_()->new_()->autorelease();
    made_->addObject(object);
    return object;
  }
  void TearDown() override {
    for (uint32_t i = 0; i < made_->count(); i++) ks::rootFace(made_->objectAtIndex(i))->clearProperties();
  }
  static KSArray* employeesOf(Department* d) { return ks::as<KSArray>(d->valueForKey(str<"employees">())); }
};

TEST(PlainObjectValidation, AnObjectWithoutADescriptionHasNoKeysAndIsValid) {
  ks::AutoreleasePool pool;
  KSObject* plain = KSObject::class_()->new_()->autorelease();
  EXPECT_EQ(plain->classDescription(), nil);
  EXPECT_EQ(plain->attributeKeys(), nullptr);
  EXPECT_EQ(plain->superClassDescription(), nil);
  EXPECT_EQ(plain->validateForSave(), nil);
  EXPECT_EQ(plain->validateForInsert(), nil);
  EXPECT_FALSE(plain->isToManyKey(str<"x">()));
  EXPECT_EQ(plain->allPropertyKeys()->count(), 0u);
  EXPECT_EQ(plain->changesFromSnapshot(KSDictionary::class_()->dictionary())->count(), 0u);
  // The format engine's own text for nil sits between the brackets.
  KSString* expected = KSString::class_()->stringWithFormat(str<"<KSObject[%@](0x%x)>">(), static_cast<id>(nil),
                                                            static_cast<void*>(plain));
  EXPECT_EQ(text(plain->ovShallowDescription()), text(expected));
}

TEST(ValidationExceptions, BuildGatherAndRemember) {
  ks::AutoreleasePool pool;
  KSException* a = KSException::class_()->validationExceptionWithFormat(str<"%s %d">(), "bad", 7);
  EXPECT_EQ(text(a->name()), "OVValidationException");
  EXPECT_EQ(text(a->reason()), "bad 7");
  EXPECT_EQ(a->userInfo(), nil);
  EXPECT_EQ(KSException::class_()->aggregateExceptionWithExceptions(KSArray::class_()->arrayWithObject(a)), a);

  KSException* remembered = a->exceptionRememberingObject_key(nil, str<"age">());
  EXPECT_EQ(a->userInfo(), nil);  // the receiver is left as it was
  auto* info = ks::as<KSDictionary>(remembered->userInfo());
  EXPECT_EQ(info->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(info->objectForKey(OVValidatedPropertyUserInfoKey))), "age");

  KSException* b = KSException::class_()->validationExceptionWithFormat(str<"second">());
  KSArray* both = KSArray::class_()->arrayWithObjects(remembered, b);
  KSException* aggregate = KSException::class_()->aggregateExceptionWithExceptions(both);
  EXPECT_EQ(text(aggregate->reason()), "bad 7");
  auto* aggregateInfo = ks::as<KSDictionary>(aggregate->userInfo());
  EXPECT_EQ(aggregateInfo->objectForKey(OVAdditionalExceptionsKey), both);
  EXPECT_NE(aggregateInfo->objectForKey(OVValidatedPropertyUserInfoKey), nil);  // the first's entries kept

  Raised empty = raisedBy([] { KSException::class_()->aggregateExceptionWithExceptions(KSArray::class_()->array()); });
  EXPECT_EQ(empty.name, "KSInvalidArgumentException");
}

// Names around the size a name is put together in without the heap (128
// bytes with its terminator), and keys whose first letter is not lower case.
TEST(ValidationSelectors, TheKeyIsCapitalizedBetweenPrefixAndSuffixAtAnyLength) {
  ks::AutoreleasePool pool;
  const std::string fill(200, 'x');
  struct Case {
    std::string key;
    const char* prefix;
    const char* suffix;
    std::string expected;
  };
  const Case cases[] = {
      {"age", "validate", ":", "validateAge:"},
      {"Age", "validate", ":", "validateAge:"},
      {"1st", "addTo", ":", "addTo1st:"},
      {"", "validate", ":", "validate:"},
      {"a" + fill.substr(0, 117), "validate", ":", "validateA" + fill.substr(0, 117) + ":"},  // 127 bytes
      {"a" + fill.substr(0, 118), "validate", ":", "validateA" + fill.substr(0, 118) + ":"},  // 128 bytes
      {"a" + fill, "removeFrom", ":", "removeFromA" + fill + ":"},
  };
  for (const Case& c : cases) {
    SEL made = ov::selectorWithCapitalizedKey(c.prefix, KSString::class_()->stringWithCString(c.key.c_str()), c.suffix);
    EXPECT_EQ(std::string(sel_getName(made)), c.expected) << "key of " << c.key.size() << " characters";
    EXPECT_EQ(made, sel_registerName(c.expected.c_str()));
  }
  EXPECT_EQ(std::string(sel_getName(ov::selectorWithCapitalizedKey("validate", nil, ":"))), "validate:");
}

TEST_F(Relationships, ValidateValueCallsTheKeysValidatorAndRemembersObjectAndKey) {
  Employee* e = make<Employee>();
  id age = number(-3);
  auto* failure = ks::as<KSException>(e->validateValue_forKey(&age, str<"age">()));
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(text(failure->reason()), "age -3 is negative");
  auto* info = ks::as<KSDictionary>(failure->userInfo());
  EXPECT_EQ(info->objectForKey(OVValidatedObjectUserInfoKey), e);
  EXPECT_EQ(text(ks::as<KSString>(info->objectForKey(OVValidatedPropertyUserInfoKey))), "age");

  id fine = number(30);
  EXPECT_EQ(e->validateValue_forKey(&fine, str<"age">()), nil);
  id name = made("ann");
  EXPECT_EQ(e->validateValue_forKey(&name, str<"name">()), nil);
  EXPECT_EQ(text(ks::as<KSString>(name)), "ANN");  // replaced through the pointer
}

// The validator of each key is remembered between calls: a key must reach
// its own validator whether it is the same string object again, another
// object of the same text, or one mutable string whose text changed.
TEST_F(Relationships, EachKeyReachesItsOwnValidatorAcrossCalls) {
  Employee* e = make<Employee>();
  KSMutableString* changing = KSMutableString::class_()->stringWithCString("name");
  struct Case {
    const char* what;
    std::function<KSString*()> key;
    std::function<id()> value;
    const char* outcome;  // the failure's reason, a string value as replaced, or "valid"
  } cases[] = {
      {"age", [] { return str<"age">(); }, [] { return number(-1); }, "age -1 is negative"},
      {"age again", [] { return str<"age">(); }, [] { return number(-2); }, "age -2 is negative"},
      {"age in another object", [] { return made("age"); }, [] { return number(-3); }, "age -3 is negative"},
      {"name", [] { return made("name"); }, [] { return made("ann"); }, "ANN"},
      {"a key without validator", [] { return made("desk"); }, [] { return number(-1); }, "valid"},
      {"mutable name", [&] { return changing; }, [] { return made("cy"); }, "CY"},
      {"the same mutable key now age",
       [&] {
         changing->setString(str<"age">());
         return changing;
       },
       [] { return number(-5); }, "age -5 is negative"},
  };
  for (const Case& c : cases) {
    id value = c.value();
    auto* failure = ks::as<KSException>(e->validateValue_forKey(&value, c.key()));
    std::string outcome = failure ? text(failure->reason())
                          : ks::rootFace(value)->isKindOfClass(KSString::class_()) ? text(ks::as<KSString>(value))
                                                                                   : "valid";
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
}

TEST_F(Relationships, ValidateTakeValueStoresOnlyValidChangedValues) {
  Employee* e = make<Employee>();
  e->takeValue_forKey(made("BOB"), str<"name">());
  int before = e->willChanges;
  // Equal once coerced: nothing stored, no change notice.
  id answered = e->validateTakeValue_forKeyPath(made("bob"), str<"name">());
  EXPECT_EQ(text(ks::as<KSString>(answered)), "BOB");
  EXPECT_EQ(e->willChanges, before);
  // A replaced value is stored and answered.
  answered = e->validateTakeValue_forKeyPath(made("cy"), str<"name">());
  EXPECT_EQ(text(ks::as<KSString>(answered)), "CY");
  EXPECT_EQ(text(ks::as<KSString>(e->valueForKey(str<"name">()))), "CY");
  EXPECT_EQ(e->willChanges, before + 1);
  // An invalid value raises and is not stored.
  e->takeValue_forKey(number(20), str<"age">());
  Raised raised = raisedBy([&] { e->validateTakeValue_forKeyPath(number(-1), str<"age">()); });
  EXPECT_EQ(raised.name, "OVValidationException");
  EXPECT_EQ(ks::send<int>(e->valueForKey(str<"age">()), ks::sel<"intValue">()), 20);
  // A path is handed on to the object at its first key.
  Department* d = make<Department>();
  e->takeValue_forKey(d, str<"department">());
  e->validateTakeValue_forKeyPath(made("sales"), str<"department.name">());
  EXPECT_EQ(text(ks::as<KSString>(d->valueForKey(str<"name">()))), "SALES");
}

TEST_F(Relationships, ValidateForSaveGathersFailuresInTheOrderFound) {
  Employee* e = make<Employee>();
  e->takeValue_forKey(number(-5), str<"age">());
  // Attributes last to first (age, then name), then the to-one keys.
  auto* failure = ks::as<KSException>(e->validateForSave());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(text(failure->reason()), "age -5 is negative");
  auto* all = ks::as<KSArray>(ks::as<KSDictionary>(failure->userInfo())->objectForKey(OVAdditionalExceptionsKey));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->count(), 3u);
  const char* order[] = {"age -5 is negative", "name is required", "department is required"};
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(text(ks::as<KSException>(all->objectAtIndex(i))->reason()), order[i]);
  EXPECT_EQ(ks::as<KSException>(all->objectAtIndex(1))->userInfo() == nil, false);

  // One failure comes back as it is; none answers nil, for insert and update too.
  e->takeValue_forKey(number(5), str<"age">());
  e->takeValue_forKey(made("DI"), str<"name">());
  failure = ks::as<KSException>(e->validateForUpdate());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(text(failure->reason()), "department is required");
  EXPECT_EQ(ks::as<KSDictionary>(failure->userInfo())->objectForKey(OVAdditionalExceptionsKey), nil);
  e->takeValue_forKey(make<Department>(), str<"department">());
  EXPECT_EQ(e->validateForInsert(), nil);
  // The coerced name was not stored back.
  EXPECT_EQ(text(ks::as<KSString>(e->valueForKey(str<"name">()))), "DI");
}

// A class with its own validateValue:forKey: has every key of a whole-object
// validation go through it, in the order the keys are visited.
TEST_F(Relationships, ValidateForSaveGoesThroughAnOwnValidateValueForKey) {
  CheckedEmployee* e = make<CheckedEmployee>();
  e->takeValue_forKey(number(-1), str<"age">());
  e->takeValue_forKey(make<Department>(), str<"department">());
  checkedKeys.clear();
  auto* failure = ks::as<KSException>(e->validateForSave());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(checkedKeys, (std::vector<std::string>{"age", "name", "desk", "department"}));
  auto* all = ks::as<KSArray>(ks::as<KSDictionary>(failure->userInfo())->objectForKey(OVAdditionalExceptionsKey));
  ASSERT_NE(all, nullptr);
  std::vector<std::string> reasons;
  for (uint32_t i = 0; i < all->count(); i++) reasons.push_back(text(ks::as<KSException>(all->objectAtIndex(i))->reason()));
  EXPECT_EQ(reasons, (std::vector<std::string>{"age -1 is negative", "name is required", "the employee refuses any desk"}));
}

TEST_F(Relationships, OneSidedAddAndRemove) {
  Department* d = make<Department>();
  KSString* ann = made("ann");
  d->addObject_toPropertyWithKey(ann, str<"employees">());
  KSArray* list = employeesOf(d);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(ks::rootFace(list)->isKindOfClass(KSMutableArray::class_()));
  int before = d->willChanges;
  d->addObject_toPropertyWithKey(ann, str<"employees">());
  d->addObject_toPropertyWithKey(made("ann"), str<"employees">());  // equal, distinct
  EXPECT_EQ(list->count(), 1u);
  d->removeObject_fromPropertyWithKey(made("ann"), str<"employees">());  // equal is not enough
  EXPECT_EQ(list->count(), 1u);
  EXPECT_EQ(d->willChanges, before);
  d->addObject_toPropertyWithKey(made("bo"), str<"employees">());
  EXPECT_EQ(list->count(), 2u);
  EXPECT_EQ(d->willChanges, before + 1);  // announced before the in-place change
  d->removeObject_fromPropertyWithKey(ann, str<"employees">());
  EXPECT_EQ(list->count(), 1u);
  EXPECT_EQ(d->willChanges, before + 2);

  // An immutable array is replaced, never written through.
  KSArray* fixed = KSArray::class_()->arrayWithObject(ann);
  d->takeValue_forKey(fixed, str<"employees">());
  d->addObject_toPropertyWithKey(made("cy"), str<"employees">());
  EXPECT_EQ(fixed->count(), 1u);
  EXPECT_EQ(employeesOf(d)->count(), 2u);
  d->removeObject_fromPropertyWithKey(ann, str<"employees">());
  EXPECT_EQ(employeesOf(d)->count(), 1u);
  EXPECT_EQ(fixed->count(), 1u);
}

// A class with its own adder and remover gets them called instead.
struct Adders : ModelObject {
  KS_CLASS_FACE(Adders)
  int added, removed;
};
void addToThings(Adders* self, SEL, id) { self->added++; }
void removeFromThings(Adders* self, SEL, id) { self->removed++; }

TEST_F(Relationships, OwnAdderAndRemoverWin) {
  Adders* a = Adders::class_()->new_()->autorelease();
  a->addObject_toPropertyWithKey(made("x"), str<"things">());
  a->removeObject_fromPropertyWithKey(made("x"), str<"things">());
  EXPECT_EQ(a->added, 1);
  EXPECT_EQ(a->removed, 1);
}

TEST_F(Relationships, AddingToAToManySideMovesTheObjectFromItsPreviousOwner) {
  Department* sales = make<Department>();
  Department* tools = make<Department>();
  Employee* e = make<Employee>();
  sales->addObject_toBothSidesOfRelationshipWithKey(e, str<"employees">());
  EXPECT_EQ(e->valueForKey(str<"department">()), sales);
  tools->addObject_toBothSidesOfRelationshipWithKey(e, str<"employees">());
  EXPECT_EQ(employeesOf(sales)->count(), 0u);
  EXPECT_EQ(employeesOf(tools)->indexOfObjectIdenticalTo(e), 0u);
  EXPECT_EQ(e->valueForKey(str<"department">()), tools);

  tools->removeObject_fromBothSidesOfRelationshipWithKey(e, str<"employees">());
  EXPECT_EQ(employeesOf(tools)->count(), 0u);
  EXPECT_EQ(e->valueForKey(str<"department">()), nil);
}

TEST_F(Relationships, ToOneEditsKeepBothSides) {
  Department* sales = make<Department>();
  Department* tools = make<Department>();
  Employee* e = make<Employee>();
  e->addObject_toBothSidesOfRelationshipWithKey(sales, str<"department">());
  e->addObject_toBothSidesOfRelationshipWithKey(tools, str<"department">());
  EXPECT_EQ(employeesOf(sales)->count(), 0u);
  EXPECT_EQ(employeesOf(tools)->indexOfObjectIdenticalTo(e), 0u);
  // Removing another destination than the one held changes nothing.
  e->removeObject_fromBothSidesOfRelationshipWithKey(sales, str<"department">());
  EXPECT_EQ(e->valueForKey(str<"department">()), tools);
  EXPECT_EQ(employeesOf(tools)->count(), 1u);
  e->removeObject_fromBothSidesOfRelationshipWithKey(tools, str<"department">());
  EXPECT_EQ(e->valueForKey(str<"department">()), nil);
  EXPECT_EQ(employeesOf(tools)->count(), 0u);

  Desk* first = make<Desk>();
  Desk* second = make<Desk>();
  e->addObject_toBothSidesOfRelationshipWithKey(first, str<"desk">());
  e->addObject_toBothSidesOfRelationshipWithKey(second, str<"desk">());
  EXPECT_EQ(first->valueForKey(str<"owner">()), nil);
  EXPECT_EQ(second->valueForKey(str<"owner">()), e);
}

// Nil for a to-one key: the old destination says what kind its inverse is.
TEST_F(Relationships, NilToOneLeavesTheOldDestinationsInverse) {
  struct Case {
    const char* key;
    std::function<KSObject*(Relationships*)> destination;
    std::function<bool(KSObject* destination, Employee*)> stillHolds;
  };
  const Case cases[] = {
      {"department", [](Relationships* t) -> KSObject* { return t->make<Department>(); },
       [](KSObject* d, Employee* e) {
         return employeesOf(ks::as<Department>(d))->indexOfObjectIdenticalTo(e) != KSNotFound;
       }},
      {"desk", [](Relationships* t) -> KSObject* { return t->make<Desk>(); },
       [](KSObject* d, Employee* e) { return d->valueForKey(str<"owner">()) == e; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Employee* e = make<Employee>();
    KSString* key = made(c.key);
    KSObject* destination = c.destination(this);
    e->addObject_toBothSidesOfRelationshipWithKey(destination, key);
    ASSERT_TRUE(c.stillHolds(destination, e));
    e->addObject_toBothSidesOfRelationshipWithKey(nil, key);
    EXPECT_EQ(e->valueForKey(key), nil);
    EXPECT_FALSE(c.stillHolds(destination, e));
  }
}

TEST_F(Relationships, SnapshotRestoresEveryProperty) {
  Department* d = make<Department>();
  Employee* e = make<Employee>();
  Desk* desk = make<Desk>();
  KSMutableString* name = KSMutableString::class_()->stringWithCString("eve");
  e->takeValue_forKey(name, str<"name">());
  e->addObject_toBothSidesOfRelationshipWithKey(desk, str<"desk">());
  d->takeValue_forKey(made("ops"), str<"name">());
  d->addObject_toBothSidesOfRelationshipWithKey(e, str<"employees">());

  KSDictionary* employee = e->snapshot();
  EXPECT_EQ(employee->count(), 4u);
  EXPECT_NE(employee->objectForKey(str<"name">()), name);  // a copy
  EXPECT_EQ(employee->objectForKey(str<"age">()), OVNull::class_()->null());
  EXPECT_EQ(employee->objectForKey(str<"desk">()), desk);
  KSDictionary* department = d->snapshot();
  KSArray* list = employeesOf(d);
  EXPECT_NE(department->objectForKey(str<"employees">()), list);

  e->takeValue_forKey(nil, str<"desk">());
  e->takeValue_forKey(number(9), str<"age">());
  name->appendString(str<"!">());
  d->takeValue_forKey(KSMutableArray::class_()->array(), str<"employees">());

  e->updateFromSnapshot(employee);
  d->updateFromSnapshot(department);
  EXPECT_EQ(text(ks::as<KSString>(e->valueForKey(str<"name">()))), "eve");
  EXPECT_EQ(e->valueForKey(str<"age">()), nil);
  EXPECT_EQ(e->valueForKey(str<"desk">()), desk);
  KSArray* restored = employeesOf(d);
  EXPECT_EQ(restored->count(), 1u);
  EXPECT_EQ(restored->objectAtIndex(0), e);
  EXPECT_NE(restored, department->objectForKey(str<"employees">()));
  EXPECT_TRUE(ks::rootFace(restored)->isKindOfClass(obrt_getClass("OVCheapCopyMutableArray")));
}

TEST_F(Relationships, ClearPropertiesEmptiesRelationshipsOnly) {
  Department* d = make<Department>();
  Employee* e = make<Employee>();
  e->takeValue_forKey(made("fay"), str<"name">());
  d->addObject_toBothSidesOfRelationshipWithKey(e, str<"employees">());
  e->clearProperties();
  d->clearProperties();
  EXPECT_EQ(e->valueForKey(str<"department">()), nil);
  EXPECT_EQ(d->valueForKey(str<"employees">()), nil);
  EXPECT_EQ(text(ks::as<KSString>(e->valueForKey(str<"name">()))), "fay");
}

TEST_F(Relationships, OvDescriptionListsValuesAndShallowDescriptions) {
  Department* d = make<Department>();
  Employee* e = make<Employee>();
  e->takeValue_forKey(made("gil"), str<"name">());
  d->addObject_toBothSidesOfRelationshipWithKey(e, str<"employees">());
  // The answer is the description of this dictionary: attributes as they
  // are (the null object for nil), destinations by their shallow text.
  KSDictionary* employee = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      e->ovShallowDescription(), str<"self">(),
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(
          OVNull::class_()->null(), str<"age">(), d->ovShallowDescription(), str<"department">(), str<"nil">(),
          str<"desk">(), made("gil"), str<"name">()),
      str<"values">());
  EXPECT_EQ(text(e->ovDescription()), describe(employee));
  KSDictionary* department = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      d->ovShallowDescription(), str<"self">(),
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(
          KSArray::class_()->arrayWithObject(e->ovShallowDescription()), str<"employees">(), OVNull::class_()->null(),
          str<"name">()),
      str<"values">());
  EXPECT_EQ(text(d->ovDescription()), describe(department));
  EXPECT_NE(text(d->ovDescription()).find("employees = (\"<Employee[Employee](0x"), std::string::npos);
}

TEST_F(Relationships, ShallowDescriptionNamesClassEntityAndAddress) {
  Desk* desk = make<Desk>();
  char expected[64];
  snprintf(expected, sizeof expected, "<Desk[Desk](0x%lx)>", static_cast<unsigned long>(ks::pointerBits(desk)));
  EXPECT_EQ(text(desk->ovShallowDescription()), expected);
}

TEST_F(Relationships, KeysComeFromTheDescription) {
  Employee* e = make<Employee>();
  EXPECT_EQ(text(e->entityName()), "Employee");
  EXPECT_EQ(describe(e->allPropertyKeys()), describe(KSArray::class_()->arrayWithObjects(
                                                 str<"name">(), str<"age">(), str<"department">(), str<"desk">())));
  EXPECT_FALSE(e->isToManyKey(str<"department">()));
  EXPECT_TRUE(make<Department>()->isToManyKey(str<"employees">()));
  EXPECT_EQ(text(e->inverseForRelationshipKey(str<"desk">())), "owner");
}

}  // namespace

KS_CLASS_DEFINITION(Adders, ModelObject);
KS_REGISTER_CLASS(Adders, {ks::method<addToThings>("addToThings:"), ks::method<removeFromThings>("removeFromThings:")});

KS_CLASS_DEFINITION(CheckedEmployee, Employee);
KS_REGISTER_CLASS(CheckedEmployee, {ks::method<checkValueForKey>("validateValue:forKey:")});

}  // namespace validation_relationships_test
