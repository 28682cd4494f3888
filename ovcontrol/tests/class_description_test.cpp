// Tests of class descriptions: the registry with its remembered "none" and
// the notifications that ask for a description, the class delegate, the
// model's single wake-up, key paths, display names, user-presentable
// descriptions, initialisation of inserted objects and delete propagation.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "class_description_fixtures.h"
#include "ovcontrol_fixtures.h"

namespace class_description_test {

// The model's group class, which the registry wakes once per process.
struct OVModelGroup : KSObject {
  KS_CLASS_FACE(OVModelGroup)
};

// Counts the "needed" notifications it hears; registers _answer for the
// class asked about when it is set.
struct NeededObserver : KSObject {
  KS_CLASS_FACE(NeededObserver)
  int _heard;
  OVClassDescription* _answer;  // not retained
};

// Answers classDescriptionForEntityName: with _answer, and vetoes delete
// propagation for _vetoed.
struct EntityDelegate : KSObject {
  KS_CLASS_FACE(EntityDelegate)
  OVClassDescription* _answer;
};
struct VetoDelegate : KSObject {
  KS_CLASS_FACE(VetoDelegate)
  KSString* _vetoed;
};

namespace {

int defaultGroupsMade = 0;

// Loading the models looks descriptions up, as a model group does.
id defaultGroup(Class self, SEL) {
  defaultGroupsMade++;
  OVClassDescription::class_()->classDescriptionForEntityName(ks::str<"LookedUpWhileWaking">());
  return ks::classAsObject(self);
}

void needed(NeededObserver* self, SEL, KSNotification* notification) {
  self->_heard++;
  if (self->_answer)
    OVClassDescription::class_()->registerClassDescription_forClass(self->_answer,
                                                                    ks::objectAsClass(notification->object()));
}

OVClassDescription* answerForName(EntityDelegate* self, SEL, KSString*) { return self->_answer; }

BOOL shouldPropagate(VetoDelegate* self, SEL, id, id, KSString* k) { return k->isEqual(self->_vetoed) ? NO : YES; }

}  // namespace

KS_CLASS_DEFINITION(OVModelGroup, KSObject);
KS_REGISTER_CLASS(OVModelGroup, {}, {ks::method<defaultGroup>("defaultGroup")});
KS_CLASS_DEFINITION(NeededObserver, KSObject);
KS_REGISTER_CLASS(NeededObserver, {ks::method<needed>("needed:")});
KS_CLASS_DEFINITION(EntityDelegate, KSObject);
KS_REGISTER_CLASS(EntityDelegate, {ks::method<answerForName>("classDescriptionForEntityName:")});
KS_CLASS_DEFINITION(VetoDelegate, KSObject);
KS_REGISTER_CLASS(VetoDelegate,
                  {ks::method<shouldPropagate>("shouldPropagateDeleteForObject:inEditingContext:forRelationshipKey:")});

// Classes nobody describes, one per test that asks about one.
struct Undescribed1 : KSObject {
  KS_CLASS_FACE(Undescribed1)
};
struct Undescribed2 : KSObject {
  KS_CLASS_FACE(Undescribed2)
};
struct Undescribed3 : KSObject {
  KS_CLASS_FACE(Undescribed3)
};
KS_CLASS_DEFINITION(Undescribed1, KSObject);
KS_REGISTER_CLASS(Undescribed1, {});
KS_CLASS_DEFINITION(Undescribed2, KSObject);
KS_REGISTER_CLASS(Undescribed2, {});
KS_CLASS_DEFINITION(Undescribed3, KSObject);
KS_REGISTER_CLASS(Undescribed3, {});

namespace {

using Meta = OVClassDescription::Meta<OVClassDescription>;
Meta* registry() { return OVClassDescription::class_(); }

// Observes one kind of "needed" notification for the scope of a test.
class Listening {
 public:
  Listening(KSString* name, OVClassDescription* answer = nullptr) {
    observer_ = NeededObserver::class_()->alloc()->init();
    observer_->_answer = answer;
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        observer_, ks::sel<"needed:">(), name, nil);
  }
  ~Listening() {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer_);
    observer_->release();
  }
  int heard() const { return observer_->_heard; }

 private:
  NeededObserver* observer_;
};

TEST(ClassDescription, NotificationNamesAndTheOlderName) {
  EXPECT_EQ(text(OVClassDescriptionNeededForClassNotification), "OVClassDescriptionNeededNotification");
  EXPECT_EQ(OVClassDescriptionNeededNotification, OVClassDescriptionNeededForClassNotification);
  EXPECT_EQ(text(OVClassDescriptionNeededForEntityNameNotification),
            "OVClassDescriptionNeededForEntityNameNotification");
}

TEST(ClassDescription, AnUndescribedClassIsAskedForOnceUntilTheCacheIsEmptied) {
  ks::AutoreleasePool pool;
  Listening listening(OVClassDescriptionNeededForClassNotification);
  EXPECT_EQ(registry()->classDescriptionForClass(Undescribed1::class_()), nullptr);
  EXPECT_EQ(listening.heard(), 1);
  EXPECT_EQ(registry()->classDescriptionForClass(Undescribed1::class_()), nullptr);
  EXPECT_EQ(listening.heard(), 1) << "the placeholder answers the second lookup";
  registry()->invalidateClassDescriptionCache();
  EXPECT_EQ(registry()->classDescriptionForClass(Undescribed1::class_()), nullptr);
  EXPECT_EQ(listening.heard(), 2);
}

TEST(ClassDescription, AnObserverRegisteringDuringTheNotificationAnswersTheFirstLookup) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Answered", {"name"});
  Listening listening(OVClassDescriptionNeededForClassNotification, d);
  EXPECT_EQ(registry()->classDescriptionForClass(Undescribed2::class_()), d);
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Answered")), d);
  EXPECT_EQ(listening.heard(), 1);
  registry()->invalidateClassDescriptionCache();
}

TEST(ClassDescription, EntityNamesAreAskedForAfterTheLookupAndRememberedWhenUnanswered) {
  ks::AutoreleasePool pool;
  registry()->classDescriptionForEntityName(key("WakesTheModel"));  // its own lookups come first
  Listening listening(OVClassDescriptionNeededForEntityNameNotification);
  EXPECT_EQ(registry()->classDescriptionForEntityName(nullptr), nullptr);
  EXPECT_EQ(listening.heard(), 0);
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Nobody")), nullptr);
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Nobody")), nullptr);
  EXPECT_EQ(listening.heard(), 1);
  // A description registered later replaces the remembered "none".
  TestDescription* d = makeDescription("Nobody", {});
  registry()->registerClassDescription_forClass(d, nil);
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Nobody")), d);
  registry()->invalidateClassDescriptionCache();
}

TEST(ClassDescription, ADescriptionWithoutEntityNameIsReachableByClassOnly) {
  ks::AutoreleasePool pool;
  TestDescription* anonymous = makeDescription(nullptr, {"a"});
  registry()->registerClassDescription_forClass(anonymous, Undescribed3::class_());
  EXPECT_EQ(registry()->classDescriptionForClass(Undescribed3::class_()), anonymous);
  // A later registration replaces the earlier one.
  TestDescription* named = makeDescription("Third", {"b"});
  registry()->registerClassDescription_forClass(named, Undescribed3::class_());
  EXPECT_EQ(registry()->classDescriptionForClass(Undescribed3::class_()), named);
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Third")), named);
  registry()->invalidateClassDescriptionCache();
}

TEST(ClassDescription, AnEntityDelegateReplacesTheRegistryEvenWhenItAnswersNil) {
  ks::AutoreleasePool pool;
  TestDescription* registered = makeDescription("Delegated", {});
  TestDescription* fromDelegate = makeDescription("Other", {});
  registry()->registerClassDescription_forClass(registered, nil);
  EntityDelegate* delegate = EntityDelegate::class_()->alloc()->init()->autorelease();
  registry()->setClassDelegate(delegate);
  EXPECT_EQ(registry()->classDelegate(), static_cast<id>(delegate));
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Delegated")), nullptr);
  delegate->_answer = fromDelegate;
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Delegated")), fromDelegate);
  registry()->setClassDelegate(nil);
  EXPECT_EQ(registry()->classDescriptionForEntityName(key("Delegated")), registered);
  registry()->invalidateClassDescriptionCache();
}

// The wake-up runs once per process: whatever ran before in this process,
// the model group has been made exactly once after two lookups.
TEST(ClassDescription, TheModelGroupIsMadeOnceBeforeTheFirstNotification) {
  ks::AutoreleasePool pool;
  registry()->classDescriptionForEntityName(key("WakeUpFirst"));
  registry()->classDescriptionForClass(KSNumber::class_());
  registry()->classDescriptionForEntityName(key("WakeUpSecond"));
  EXPECT_EQ(defaultGroupsMade, 1);
  registry()->invalidateClassDescriptionCache();
}

TEST(ClassDescription, AbstractAnswersAreNeutral) {
  ks::AutoreleasePool pool;
  OVClassDescription* d = OVClassDescription::class_()->alloc()->init()->autorelease();
  id value = nil;
  EXPECT_EQ(d->entityName(), nullptr);
  EXPECT_EQ(d->attributeKeys(), nullptr);
  EXPECT_EQ(d->deleteRuleForRelationshipKey(key("x")), uint32_t(OVDeleteRuleNullify));
  EXPECT_FALSE(d->ownsDestinationObjectsForRelationshipKey(key("x")));
  EXPECT_EQ(d->validateValue_forKey(&value, key("x")), nil);
  EXPECT_EQ(d->validateObjectForSave(d), nil);
  EXPECT_EQ(d->createInstanceWithEditingContext_globalID_zone(nil, nil, nullptr), nil);
  EXPECT_EQ(d->classPropertyKeys()->count(), 0u);
  EXPECT_EQ(d->classDescriptionForKeyPath(key("a.b")), d);
}

TEST(ClassDescription, ClassPropertyKeysListAttributesThenToOneThenToMany) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("P", {"a", "b"}, {"c"}, {"d", "e"});
  EXPECT_EQ(describe(d->classPropertyKeys()), describe(keys({"a", "b", "c", "d", "e"})));
  EXPECT_EQ(d->allToManyRelationshipKeys(), d->toManyRelationshipKeys());
}

TEST(ClassDescription, KeyPathsWalkDestinationsAndFallBackToTheReceiver) {
  ks::AutoreleasePool pool;
  TestDescription* person = makeDescription("Person", {"name"}, {"address"});
  TestDescription* address = makeDescription("Address", {"street"}, {"city"});
  TestDescription* city = makeDescription("City", {"name"});
  setDestination(person, "address", address);
  setDestination(address, "city", city);
  struct Case {
    const char* path;
    OVClassDescription* expected;
  } cases[] = {
      {"address", address},          {"address.city", city},   {"address.nothing", address},
      {"nothing.city", person},      {"address.city.x", city}, {"name", person},
  };
  for (const Case& c : cases) EXPECT_EQ(person->classDescriptionForKeyPath(key(c.path)), c.expected) << c.path;
}

TEST(ClassDescription, DisplayNamesMarkCaseTransitionsAndCapitalise) {
  ks::AutoreleasePool pool;
  OVClassDescription* d = OVClassDescription::class_()->alloc()->init()->autorelease();
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {{"firstName", "First Name"}, {"zipCode", "Zip Code"}, {"x", "x"}, {"name", "Name"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(text(d->displayNameForKey(key(c.key))), c.expected) << c.key;
}

// Sets the currency symbol for one test in the volatile registration domain.
class CurrencySymbol {
 public:
  explicit CurrencySymbol(const char* symbol) {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSMutableDictionary* registered = KSMutableDictionary::class_()->dictionary();
    registered->setObject_forKey(key(symbol), KSCurrencySymbol);
    defaults->registerDefaults(registered);
  }
};

TEST(ClassDescription, UserPresentableDescriptionsLeaveOutDatesAndFormatAmounts) {
  ks::AutoreleasePool pool;
  CurrencySymbol dollars("$");
  TestDescription* d = makeDescription("Order", {"name", "placed", "amount", "missing", "count"});
  TestRecord* order = makeRecord(d);
  order->takeValue_forKey(key("Ann"), key("name"));
  order->takeValue_forKey(KSDate::class_()->date(), key("placed"));
  order->takeValue_forKey(KSDecimalNumber::class_()->decimalNumberWithString(key("1234.5")), key("amount"));
  order->takeValue_forKey(KSNumber::class_()->numberWithInt(7), key("count"));
  EXPECT_EQ(text(d->userPresentableDescriptionForObject(order)), "Ann, $1,234.50, 7");
}

TEST(ClassDescription, UserPresentableDescriptionsCutLongValuesAndStopAtSixty) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Long", {"a", "b", "c", "d", "e"});
  TestRecord* record = makeRecord(d);
  record->takeValue_forKey(key("abcdefghijklmnopqrstuvwxy"), key("a"));  // 25 characters
  EXPECT_EQ(text(d->userPresentableDescriptionForObject(record)), "abcdefghijklmnopqrst...");
  for (const char* k : {"b", "c", "d", "e"}) record->takeValue_forKey(key("0123456789012345678"), key(k));
  std::string all = text(d->userPresentableDescriptionForObject(record));
  EXPECT_EQ(all.size(), 60u);
  EXPECT_EQ(all, std::string("abcdefghijklmnopqrst..., 0123456789012345678, 01234567890123"));
}

TEST(ClassDescription, InsertionGivesEveryEmptyToManyKeyAnArray) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Team", {"name"}, {}, {"members", "coaches"});
  TestRecord* team = makeRecord(d);
  KSArray* kept = keys({"held"});
  team->takeValue_forKey(kept, key("coaches"));
  d->awakeObject_fromInsertionInEditingContext(team, nil);
  auto* members = ks::as<KSArray>(team->valueForKey(key("members")));
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->count(), 0u);
  EXPECT_TRUE(members->isKindOfClass(KSMutableArray::class_()));
  EXPECT_EQ(team->valueForKey(key("coaches")), static_cast<id>(kept));
}

// Two records related both ways: an owner with a to-one "pet" whose
// inverse is the to-many "owners" of the pet, and a to-many "toys" whose
// inverse is the to-one "owner" of each toy.
struct Family {
  TestDescription* ownerDescription = makeDescription("Owner", {"name"}, {"pet"}, {"toys"});
  TestDescription* petDescription = makeDescription("Pet", {"name"}, {}, {"owners"});
  TestDescription* toyDescription = makeDescription("Toy", {"name"}, {"owner"});
  TestRecord* owner;
  TestRecord* pet;
  TestRecord* toy1;
  TestRecord* toy2;
  FakeContext* context = makeContext();

  explicit Family(uint32_t rule) {
    setInverse(ownerDescription, "pet", "owners");
    setInverse(ownerDescription, "toys", "owner");
    setRule(ownerDescription, "pet", rule);
    setRule(ownerDescription, "toys", rule);
    owner = makeRecord(ownerDescription);
    pet = makeRecord(petDescription);
    toy1 = makeRecord(toyDescription);
    toy2 = makeRecord(toyDescription);
    owner->takeValue_forKey(pet, key("pet"));
    pet->takeValue_forKey(KSMutableArray::class_()->arrayWithObjects(owner), key("owners"));
    owner->takeValue_forKey(KSMutableArray::class_()->arrayWithObjects(toy1, toy2), key("toys"));
    toy1->takeValue_forKey(owner, key("owner"));
    toy2->takeValue_forKey(owner, key("owner"));
  }
  // The records refer to each other; the cycles are broken when the case ends.
  ~Family() {
    for (TestRecord* r : {owner, pet, toy1, toy2})
      for (const char* k : {"pet", "toys", "owners", "owner"}) r->takeValue_forKey(nil, key(k));
  }
  uint32_t petOwners() { return ks::as<KSArray>(pet->valueForKey(key("owners")))->count(); }
  uint32_t toys() { return ks::as<KSArray>(owner->valueForKey(key("toys")))->count(); }
};

TEST(ClassDescription, DeletePropagationFollowsTheRules) {
  ks::AutoreleasePool pool;
  struct Case {
    uint32_t rule;
    bool cleared;     // the relationships are emptied on both sides
    uint32_t deleted; // objects handed to the context
  } cases[] = {
      {OVDeleteRuleNullify, true, 0},
      {OVDeleteRuleCascade, true, 3},
      {OVDeleteRuleDeny, false, 0},
      {OVDeleteRuleNoAction, false, 0},
  };
  for (const Case& c : cases) {
    Family f(c.rule);
    f.ownerDescription->propagateDeleteForObject_editingContext(f.owner, f.context);
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(f.owner->valueForKey(key("pet")) == nil, c.cleared);
    EXPECT_EQ(f.petOwners(), c.cleared ? 0u : 1u);
    EXPECT_EQ(f.toys(), c.cleared ? 0u : 2u);
    EXPECT_EQ(f.toy1->valueForKey(key("owner")) == nil, c.cleared);
    EXPECT_EQ(f.context->_deleted->count(), c.deleted);
    if (c.rule == OVDeleteRuleCascade) {
      // The to-one destination first, then the to-many elements from the last.
      EXPECT_EQ(f.context->_deleted->objectAtIndex(0), static_cast<id>(f.pet));
      EXPECT_EQ(f.context->_deleted->objectAtIndex(1), static_cast<id>(f.toy2));
      EXPECT_EQ(f.context->_deleted->objectAtIndex(2), static_cast<id>(f.toy1));
    }
  }
}

TEST(ClassDescription, ADelegateVetoLeavesOneRelationshipUntouched) {
  ks::AutoreleasePool pool;
  VetoDelegate* delegate = VetoDelegate::class_()->alloc()->init()->autorelease();
  delegate->_vetoed = key("pet");
  registry()->setClassDelegate(delegate);
  Family f(OVDeleteRuleCascade);
  f.ownerDescription->propagateDeleteForObject_editingContext(f.owner, f.context);
  registry()->setClassDelegate(nil);
  EXPECT_EQ(f.owner->valueForKey(key("pet")), static_cast<id>(f.pet));
  EXPECT_EQ(f.petOwners(), 1u);
  EXPECT_EQ(f.toys(), 0u);
  EXPECT_EQ(f.context->_deleted->count(), 2u);
}

std::vector<std::string> logged;
void captureLine(const char* line, uint32_t length, BOOL) { logged.emplace_back(line, length); }

TEST(ClassDescription, TheOutdatedDelegateOperationsLogOnceAndForward) {
  ks::AutoreleasePool pool;
  _KSSetLogCStringFunction(captureLine);
  VetoDelegate* delegate = VetoDelegate::class_()->alloc()->init()->autorelease();
  for (int i = 0; i < 3; i++) {
    registry()->setDelegate(delegate);
    EXPECT_EQ(registry()->delegate(), static_cast<id>(delegate));
  }
  registry()->setClassDelegate(nil);
  _KSSetLogCStringFunction(nullptr);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0],
            "*** [OVClassDescription setDelegate:] is deprecated OVF API. Convert your code to use "
            "[OVClassDescription setClassDelegate:] instead.");
  EXPECT_EQ(logged[1],
            "*** [OVClassDescription delegate] is deprecated OVF API. Convert your code to use "
            "[OVClassDescription classDelegate] instead.");
}

// Lookups and registrations from several threads: the registry's lock keeps
// the tables whole, and every thread finds what was registered.
TEST(ClassDescriptionThreads, ConcurrentLookupsAndRegistrations) {
  ks::AutoreleasePool pool;
  std::vector<OVClassDescription*> made;
  for (int t = 0; t < 4; t++) made.push_back(KSRetain(makeDescription(("Threaded" + std::to_string(t)).c_str(), {})));
  _KSBecomeMultiThreaded();
  ASSERT_NE(_OVClassDescriptionLock, nullptr);
  std::vector<std::thread> threads;
  std::vector<int> found(4, 0);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      ks::AutoreleasePool inner;
      for (int i = 0; i < 200; i++) {
        registry()->registerClassDescription_forClass(made[t], nil);
        if (registry()->classDescriptionForEntityName(key(("Threaded" + std::to_string(t)).c_str())) == made[t])
          found[t]++;
        registry()->classDescriptionForEntityName(key("NobodyThreaded"));
        std::this_thread::yield();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; t++) EXPECT_EQ(found[t], 200) << t;
  registry()->invalidateClassDescriptionCache();
  for (OVClassDescription* d : made) d->release();
}

}  // namespace

}  // namespace class_description_test
