// The notification center: which registrations a post calls and in what
// order, removal, exceptions in observers, the table rebuild, a long random
// run against a simple model, the lock, default centers, removal from
// another thread while the observer runs, and the notifications that
// threads and time zones post through the default center.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSCondition.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace notification_center_test {

// An observer whose observe: runs a C++ function.
struct KSCenterTestObserver : KSObject {
  KS_CLASS_FACE(KSCenterTestObserver)
  std::function<void(KSNotification*)>* _hook;
};

// Its observe: is the superclass's until a category loaded later replaces it.
struct KSCenterTestLateObserver : KSCenterTestObserver {
  KS_CLASS_FACE(KSCenterTestLateObserver)
};

// A condition that counts how often it is locked.
struct KSCountingCondition : KSCondition {
  KS_CLASS_FACE(KSCountingCondition)
  static inline std::atomic<int> locks{0};
};

// A subclass whose default center is its own; one whose init fails.
struct KSCenterTestSubclass : KSNotificationCenter {
  KS_CLASS_FACE(KSCenterTestSubclass)
};
struct KSCenterTestRefusing : KSNotificationCenter {
  KS_CLASS_FACE(KSCenterTestRefusing)
};
// A subclass with the two suspension hooks: it records each change of the
// highest behaviour and passes a registration when its behaviour is at
// least the post's delivery status.
struct KSCenterTestSuspending : KSNotificationCenter {
  KS_CLASS_FACE(KSCenterTestSuspending)
  static inline std::vector<uint32_t> changes;
};

namespace {

void observe(KSCenterTestObserver* self, SEL, KSNotification* n) { (*self->_hook)(n); }
void ping(KSCenterTestObserver* self, SEL) { (*self->_hook)(nullptr); }

void countingLock(KSCountingCondition* self, SEL _cmd) {
  KSCountingCondition::locks++;
  ks::sendSuper<void>(&KSCountingCondition::_obrt_class, self, _cmd);
}

id refusingInit(KSCenterTestRefusing* self, SEL) {
  self->dealloc();
  return nil;
}

void changedSuspensionBehavior(KSCenterTestSuspending*, SEL, uint32_t behavior, KSString*, id) {
  KSCenterTestSuspending::changes.push_back(behavior);
}

BOOL checkSuspensionBehavior(KSCenterTestSuspending*, SEL, uint32_t behavior, uint32_t status) {
  return behavior >= status ? YES : NO;
}

}  // namespace

KS_CLASS_DEFINITION(KSCenterTestSuspending, KSNotificationCenter);
KS_REGISTER_CLASS(KSCenterTestSuspending,
                  {ks::method<changedSuspensionBehavior>("changedSuspensionBehavior:name:object:"),
                   ks::method<checkSuspensionBehavior>("checkSuspensionBehavior:deliveryStatus:")});
KS_CLASS_DEFINITION(KSCenterTestObserver, KSObject);
KS_REGISTER_CLASS(KSCenterTestObserver, {ks::method<observe>("observe:"), ks::method<ping>("ping")});
KS_CLASS_DEFINITION(KSCenterTestLateObserver, KSCenterTestObserver);
KS_REGISTER_CLASS(KSCenterTestLateObserver, {});
KS_CLASS_DEFINITION(KSCountingCondition, KSCondition);
KS_REGISTER_CLASS(KSCountingCondition, {ks::method<countingLock>("lock")});
KS_CLASS_DEFINITION(KSCenterTestSubclass, KSNotificationCenter);
KS_REGISTER_CLASS(KSCenterTestSubclass, {});
KS_CLASS_DEFINITION(KSCenterTestRefusing, KSNotificationCenter);
KS_REGISTER_CLASS(KSCenterTestRefusing, {ks::method<refusingInit>("init")});

namespace {

SEL observeSel() { return ks::sel<"observe:">(); }

// One observer object; every call is recorded as "label" before the extra work runs.
struct Observer {
  std::string label;
  std::vector<std::string>* log;
  std::function<void(KSNotification*)> extra;
  std::function<void(KSNotification*)> hook;
  KSCenterTestObserver* object;

  Observer(std::string l, std::vector<std::string>* into, std::function<void(KSNotification*)> then = {})
      : label(std::move(l)), log(into), extra(std::move(then)) {
    hook = [this](KSNotification* n) {
      if (log) log->push_back(label);
      if (extra) extra(n);
    };
    object = KSCenterTestObserver::class_()->alloc()->init();
    object->_hook = &hook;
  }
  ~Observer() { object->release(); }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
};

KSNotificationCenter* newCenter() { return KSNotificationCenter::class_()->alloc()->init()->autorelease(); }

KSString* string(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

}  // namespace

namespace {

// Every notification a post makes passes through the concrete class's
// initializer; the test that counts them puts this one in front of it.
IMP concreteInit = nullptr;
int notificationsMade = 0;

id countingInit(KSConcreteNotification* self, SEL _cmd, KSString* name, id object, KSDictionary* userInfo) {
  notificationsMade++;
  return ks::callIMP<id>(concreteInit, self, _cmd, name, object, userInfo);
}

void countNotificationsMade() {
  if (concreteInit) return;
  concreteInit = class_lookupMethod(KSConcreteNotification::class_(), ks::sel<"initWithName:object:userInfo:">());
  static ks::CategoryRegistration counting("KSConcreteNotification", "CountingForTest",
                                           {ks::method<countingInit>("initWithName:object:userInfo:")});
}

}  // namespace

TEST(NotificationCenter, PostTakesNoLockWithoutRegistrationsAndMakesNotificationsOnlyForMatches) {
  if (ostest::ranInOwnProcess()) return;
  countNotificationsMade();
  KSNotificationCenter* center = newCenter();
  ASSERT_EQ(center->_lock, nullptr) << "single-threaded: no lock yet";
  center->_lock = KSCountingCondition::class_()->alloc()->init();

  center->postNotificationName_object(ks::str<"N">(), nil);
  EXPECT_EQ(KSCountingCondition::locks.load(), 0);
  EXPECT_EQ(notificationsMade, 0);

  std::vector<std::string> calls;
  Observer a("a", &calls);
  center->addObserver_selector_name_object(a.object, observeSel(), ks::str<"M">(), nil);
  // Names are told apart first by 64 classes of their hashes: a name of
  // another class than every registration's takes no lock, one of the same
  // class takes it and is then told apart by the name itself.
  auto sameClass = [](KSString* name, KSString* other) { return (name->hash() & 63) == (other->hash() & 63); };
  auto nameWith = [&](bool same) {
    for (int i = 0;; i++) {
      KSString* name = string("N" + std::to_string(i));
      if (sameClass(name, ks::str<"M">()) == same) return name;
    }
  };
  for (bool same : {false, true}) {
    KSString* name = nameWith(same);
    for (bool whole : {false, true}) {
      int before = KSCountingCondition::locks.load();
      if (whole) center->postNotification(KSNotification::class_()->notificationWithName_object(name, nil));
      else center->postNotificationName_object(name, nil);
      EXPECT_EQ(KSCountingCondition::locks.load(), before + (same ? 1 : 0))
          << (same ? "a name of a registration's class takes the lock" : "no registration of the name's class");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(notificationsMade, 1) << "nothing matched; the one made is the one posted whole";
    notificationsMade = 0;
  }
  center->postNotificationName_object(ks::str<"M">(), nil);
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
  EXPECT_EQ(notificationsMade, 1);
  center->removeObserver(a.object);
}

TEST(NotificationCenter, NotificationMadeOnlyWhenAnObserverTakesIt) {
  if (ostest::ranInOwnProcess()) return;
  countNotificationsMade();
  id object = KSString::class_()->stringWithCString("sender");
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"v">(), ks::str<"k">());
  struct Case {
    std::vector<const char*> selectors;  // one registration each, in this order
    int made;
  } cases[] = {
      {{"ping"}, 0},
      {{"ping", "ping"}, 0},
      {{"ping", "observe:"}, 1},
      {{"observe:", "ping"}, 1},
      {{"ping", "observe:", "ping", "observe:"}, 1},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const char* name : c.selectors) label += std::string(name) + " ";
    KSNotificationCenter* center = newCenter();
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Observer>> observers;
    for (size_t i = 0; i < c.selectors.size(); i++) {
      std::string name = c.selectors[i];
      observers.push_back(std::make_unique<Observer>(name + std::to_string(i), &calls, [&, name](KSNotification* n) {
        if (name == "ping") return;
        ASSERT_NE(n, nullptr) << label;
        EXPECT_TRUE(n->name()->isEqualToString(ks::str<"N">())) << label;
        EXPECT_EQ(n->object(), object) << label;
        EXPECT_EQ(n->userInfo(), info) << label;
      }));
      center->addObserver_selector_name_object(observers.back()->object, sel_registerName(c.selectors[i]),
                                               ks::str<"N">(), nil);
    }
    notificationsMade = 0;
    center->postNotificationName_object_userInfo(ks::str<"N">(), object, info);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.selectors.size(); i++) expected.push_back(c.selectors[i] + std::to_string(i));
    EXPECT_EQ(calls, expected) << label;
    EXPECT_EQ(notificationsMade, c.made) << label;
    for (auto& o : observers) center->removeObserver(o->object);
  }
}

TEST(NotificationCenter, OrderAndMatchingByNameAndObject) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> calls;
  KSString* x = ks::str<"X">();
  KSString* y = KSMutableString::class_()->stringWithCString("X");  // equal to x, not identical
  Observer named("named", &calls), anyName("anyName", &calls), namedX("namedX", &calls), anyNameX("anyNameX", &calls);
  center->addObserver_selector_name_object(named.object, observeSel(), ks::str<"N">(), nil);
  center->addObserver_selector_name_object(anyName.object, observeSel(), nullptr, nil);
  center->addObserver_selector_name_object(namedX.object, observeSel(), ks::str<"N">(), x);
  center->addObserver_selector_name_object(anyNameX.object, observeSel(), nullptr, x);
  struct Case {
    const char* name;
    id object;
    std::vector<std::string> expected;
  } cases[] = {
      {"N", x, {"anyName", "anyNameX", "named", "namedX"}},
      {"N", y, {"anyName", "named"}},
      {"N", nil, {"anyName", "named"}},
      {"O", x, {"anyName", "anyNameX"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    // A fresh string equal to the registered name.
    center->postNotificationName_object(string(c.name), c.object);
    EXPECT_EQ(calls, c.expected) << c.name;
    calls.clear();
    center->postNotification(KSNotification::class_()->notificationWithName_object(string(c.name), c.object));
    EXPECT_EQ(calls, c.expected) << "postNotification: " << c.name;
  }
  std::string text = ks::rootFace(center)->description()->cString();
  EXPECT_NE(text.find("count = 4;"), std::string::npos) << text;
  EXPECT_NE(text.find("SEL = observe:;}"), std::string::npos) << text;
  EXPECT_EQ(center->countObserversName_object_literally(ks::str<"N">(), x, NO), 4u);
  EXPECT_EQ(center->countObserversName_object_literally(ks::str<"N">(), x, YES), 1u) << "only namedX is exactly so";
  for (Observer* o : {&named, &anyName, &namedX, &anyNameX}) center->removeObserver(o->object);
}

TEST(NotificationCenter, RemovalOfDoubleAndNamedRegistrations) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> calls;
  Observer twice("twice", &calls), both("both", &calls);
  center->addObserver_selector_name_object(twice.object, observeSel(), ks::str<"N">(), nil);
  center->addObserver_selector_name_object(twice.object, observeSel(), ks::str<"N">(), nil);
  center->addObserver_selector_name_object(both.object, observeSel(), nullptr, nil);
  center->addObserver_selector_name_object(both.object, observeSel(), ks::str<"N">(), nil);
  center->postNotificationName_object(ks::str<"N">(), nil);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "twice"), 2);

  center->removeObserver(twice.object);
  center->removeObserver_name_object(both.object, string("N"), nil);
  calls.clear();
  center->postNotificationName_object(ks::str<"N">(), nil);
  EXPECT_EQ(calls, std::vector<std::string>{"both"}) << "the any-name registration stays";
  EXPECT_EQ(center->_registry_count, 1u);
  center->removeObserver(both.object);
  EXPECT_EQ(center->_registry_count, 0u);
}

TEST(NotificationCenter, SelfRemovalDuringAPostSkipsItsLaterEntries) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> calls;
  Observer* selfRef = nullptr;
  Observer leaving("leaving", &calls, [&](KSNotification*) { center->removeObserver(selfRef->object); });
  selfRef = &leaving;
  Observer staying("staying", &calls);
  center->addObserver_selector_name_object(leaving.object, observeSel(), ks::str<"N">(), nil);
  center->addObserver_selector_name_object(staying.object, observeSel(), ks::str<"N">(), nil);
  center->addObserver_selector_name_object(leaving.object, observeSel(), ks::str<"N">(), nil);
  center->postNotificationName_object(ks::str<"N">(), nil);
  EXPECT_EQ(calls, (std::vector<std::string>{"leaving", "staying"}));
  center->removeObserver(staying.object);
}

TEST(NotificationCenter, FirstExceptionReachesThePosterAfterEveryObserver) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> calls;
  Observer first("first", &calls, [](KSNotification*) { ks::raise(KSGenericException, "first"); });
  Observer second("second", &calls);
  Observer third("third", &calls, [](KSNotification*) { ks::raise(KSGenericException, "third"); });
  for (Observer* o : {&first, &second, &third})
    center->addObserver_selector_name_object(o->object, observeSel(), ks::str<"N">(), nil);
  KSString* reason = nullptr;
  KS_DURING
    center->postNotificationName_object(ks::str<"N">(), nil);
  KS_HANDLER
    reason = localException->reason();
  KS_ENDHANDLER
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason->cString(), "first");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(center->_reserved1, nullptr) << "the post left the ring of posts in progress";
  for (Observer* o : {&first, &second, &third}) center->removeObserver(o->object);
}

TEST(NotificationCenter, NilArgumentsOfPostsRaiseAndOfRegistrationsAreIgnored) {
  KSNotificationCenter* center = newCenter();
  center->addObserver_selector_name_object(nil, observeSel(), ks::str<"N">(), nil);
  EXPECT_EQ(center->_registry_count, 0u);
  for (int form = 0; form < 2; form++) {
    KSString* name = nullptr;
    KS_DURING
      if (form == 0)
        center->postNotificationName_object(nullptr, nil);
      else
        center->postNotification(nullptr);
    KS_HANDLER
      name = localException->name();
    KS_ENDHANDLER
    ASSERT_NE(name, nullptr) << form;
    EXPECT_TRUE(name->isEqualToString(KSInvalidArgumentException));
  }
}

TEST(NotificationCenter, TablesRebuildAtTheNextRegistrationAfter26Removals) {
  struct Case {
    uint32_t removals;
    bool rebuilt;
  } cases[] = {{25, false}, {26, true}};
  for (const Case& c : cases) {
    KSNotificationCenter* center = newCenter();
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < 30; i++) {
      observers.push_back(std::make_unique<Observer>("o" + std::to_string(i), &calls));
      center->addObserver_selector_name_object(observers.back()->object, observeSel(), string("N" + std::to_string(i % 3)),
                                               nil);
    }
    for (uint32_t i = 0; i < c.removals; i++) center->removeObserver(observers[i]->object);
    EXPECT_EQ(center->_deleted_count, c.removals);
    Observer late("late", &calls);
    center->addObserver_selector_name_object(late.object, observeSel(), ks::str<"N0">(), nil);
    EXPECT_EQ(center->_deleted_count, c.rebuilt ? 0u : c.removals) << c.removals;
    for (int n = 0; n < 3; n++) center->postNotificationName_object(string("N" + std::to_string(n)), nil);
    EXPECT_EQ(calls.size(), 30 - c.removals + 1);
    center->removeObserver(late.object);
    for (auto& o : observers) center->removeObserver(o->object);
  }
}

// The server's shape: each of many sessions registers for the same few
// names with its own object. Every post finds exactly its name's matching
// registrations, in registration order, also after the rebuild that
// follows removals (whose compaction moved later records into the holes),
// and a name nobody registered finds none.
TEST(NotificationCenter, ManyRegistrationsOfFewNamesWithTheirOwnObjects) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> calls;
  const char* names[] = {"Changed", "Invalidated", "GlobalID"};
  constexpr int kSessions = 70;
  std::vector<std::unique_ptr<Observer>> observers;
  std::vector<KSString*> objects;
  for (int i = 0; i < kSessions; i++) objects.push_back(string("store" + std::to_string(i)));
  std::vector<bool> removed(kSessions, false);
  // Two observers of every object of each name, one before the sessions and one after.
  Observer first("first", &calls), last("last", &calls);
  for (const char* n : names) center->addObserver_selector_name_object(first.object, observeSel(), string(n), nil);
  for (int i = 0; i < kSessions; i++) {
    observers.push_back(std::make_unique<Observer>(std::to_string(i), &calls));
    for (const char* n : names)
      center->addObserver_selector_name_object(observers.back()->object, observeSel(), string(n), objects[i]);
  }
  for (const char* n : names) center->addObserver_selector_name_object(last.object, observeSel(), string(n), nil);
  auto expectPosts = [&](const char* when) {
    for (const char* n : names) {
      for (int i = 0; i < kSessions; i += 7) {
        calls.clear();
        center->postNotificationName_object(string(n), objects[i]);
        std::vector<std::string> expected{"first"};
        if (!removed[i]) expected.push_back(std::to_string(i));
        expected.push_back("last");
        ASSERT_EQ(calls, expected) << when << " " << n << " " << i;
      }
      calls.clear();
      center->postNotificationName_object(string(n), nil);
      ASSERT_EQ(calls, (std::vector<std::string>{"first", "last"})) << when << " " << n;
    }
    calls.clear();
    center->postNotificationName_object(string("Unregistered"), objects[0]);
    EXPECT_TRUE(calls.empty()) << when;
  };
  expectPosts("registered");
  for (int i = 0; i < kSessions; i += 3) {
    center->removeObserver(observers[i]->object);
    removed[i] = true;
  }
  expectPosts("removed");
  Observer late("late", &calls);
  center->addObserver_selector_name_object(late.object, observeSel(), string("Other"), nil);
  EXPECT_EQ(center->_deleted_count, 0u) << "the registration after the removals rebuilt the tables";
  expectPosts("rebuilt");
  center->removeObserver(late.object);
  for (Observer* o : {&first, &last}) center->removeObserver(o->object);
  for (auto& o : observers) center->removeObserver(o->object);
  EXPECT_EQ(center->_registry_count, 0u);
}

// Registrations, removals and posts in a long random sequence, against a
// list of (observer, name, object) that is searched in full every time.
TEST(NotificationCenter, RandomSequenceAgreesWithAModel) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> order;
  std::vector<std::unique_ptr<Observer>> observers;
  for (int i = 0; i < 12; i++)
    observers.push_back(std::make_unique<Observer>(std::to_string(i), &order));
  const char* names[] = {nullptr, "a", "b", "c", "d", "e"};
  KSString* objects[] = {nullptr, ks::str<"x">(), ks::str<"y">()};
  struct Entry {
    int observer, name, object;
  };
  std::vector<Entry> model;
  std::mt19937 random(30);
  auto pick = [&](int n) { return int(random() % n); };
  auto nameOf = [&](int n) { return names[n] ? string(names[n]) : nullptr; };
  for (int step = 0; step < 4000; step++) {
    int kind = pick(10);
    int o = pick(12), n = pick(6), ob = pick(3);
    if (kind < 5) {
      center->addObserver_selector_name_object(observers[o]->object, observeSel(), nameOf(n), objects[ob]);
      model.push_back({o, n, ob});
    } else if (kind < 7) {
      // A nil name or object argument removes registrations of any name or object.
      int rn = pick(2) ? 0 : n, rob = pick(2) ? 0 : ob;
      center->removeObserver_name_object(observers[o]->object, nameOf(rn), objects[rob]);
      std::erase_if(model, [&](const Entry& e) {
        return e.observer == o && (rn == 0 || e.name == rn) && (rob == 0 || e.object == rob);
      });
    } else {
      if (n == 0) n = 1;
      // Nameless registrations first, then named ones, each in registration
      // order, whether for any object or for this one.
      std::vector<std::string> expected;
      for (bool nameless : {true, false})
        for (const Entry& e : model)
          if ((e.name == 0) == nameless && (e.name == 0 || e.name == n) && (e.object == 0 || e.object == ob))
            expected.push_back(std::to_string(e.observer));
      order.clear();
      center->postNotificationName_object(nameOf(n), objects[ob]);
      ASSERT_EQ(order, expected) << "step " << step;
      ASSERT_EQ(center->countObserversName_object_literally(nameOf(n), objects[ob], NO), order.size());
      ASSERT_EQ(center->_registry_count, model.size());
      // Literally: exactly this name and object.
      uint32_t literal = 0;
      for (const Entry& e : model) literal += e.name == n && e.object == ob;
      ASSERT_EQ(center->countObserversName_object_literally(nameOf(n), objects[ob], YES), literal) << "step " << step;
    }
  }
  for (auto& o : observers) center->removeObserver(o->object);
}

namespace {

std::vector<std::string>* lateCalls = nullptr;
void lateObserve(KSCenterTestLateObserver*, SEL, KSNotification*) { lateCalls->push_back("loaded"); }

}  // namespace

TEST(NotificationCenter, MethodsAreLookedUpAtRegistrationAndAgainAfterALibraryLoad) {
  KSNotificationCenter* center = newCenter();
  std::vector<std::string> calls;
  std::function<void(KSNotification*)> hook = [&](KSNotification*) { calls.push_back("registered"); };
  KSCenterTestLateObserver* observer = KSCenterTestLateObserver::class_()->alloc()->init();
  observer->_hook = &hook;
  center->addObserver_selector_name_object(observer, observeSel(), ks::str<"N">(), nil);
  lateCalls = &calls;
  static ks::CategoryRegistration late("KSCenterTestLateObserver", "Late", {ks::method<lateObserve>("observe:")});
  center->postNotificationName_object(ks::str<"N">(), nil);
  center->_bundleLoaded();
  center->postNotificationName_object(ks::str<"N">(), nil);
  EXPECT_EQ(calls, (std::vector<std::string>{"registered", "loaded"}));
  center->removeObserver(observer);
  observer->release();
}

TEST(NotificationCenter, SuspensionHooksOfASubclass) {
  KSNotificationCenter* center = KSCenterTestSuspending::class_()->alloc()->init()->autorelease();
  std::vector<std::string> calls;
  Observer two("2", &calls), four("4", &calls), three("3", &calls);
  center->addObserver_selector_name_object_flags(two.object, observeSel(), ks::str<"N">(), nil, 2);
  center->addObserver_selector_name_object_flags(four.object, observeSel(), ks::str<"N">(), nil, 4);
  center->addObserver_selector_name_object_flags(three.object, observeSel(), ks::str<"N">(), nil, 3);
  EXPECT_EQ(KSCenterTestSuspending::changes, (std::vector<uint32_t>{2, 4})) << "only rises of the highest are told";
  EXPECT_EQ(center->suspensionBehaviorName_object_literally(ks::str<"N">(), nil, YES), 4u);
  center->postNotificationName_object_userInfo_flags(ks::str<"N">(), nil, nullptr, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"4", "3"}));
  // The behaviour is recomputed for the name and object of the removal.
  center->removeObserver_name_object(four.object, ks::str<"N">(), nil);
  EXPECT_EQ(KSCenterTestSuspending::changes, (std::vector<uint32_t>{2, 4, 3}));
  center->removeObserver_name_object(two.object, ks::str<"N">(), nil);
  center->removeObserver_name_object(three.object, ks::str<"N">(), nil);
  EXPECT_EQ(KSCenterTestSuspending::changes, (std::vector<uint32_t>{2, 4, 3, 0}));
}

TEST(NotificationCenter, DefaultCentersPerClass) {
  KSNotificationCenter* base = KSNotificationCenter::class_()->defaultCenter();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(KSNotificationCenter::class_()->defaultCenter(), base);
  KSCenterTestSubclass* sub = KSCenterTestSubclass::class_()->defaultCenter();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->isa, KSCenterTestSubclass::class_());
  EXPECT_EQ(KSCenterTestSubclass::class_()->defaultCenter(), sub);
  EXPECT_EQ(KSCenterTestRefusing::class_()->defaultCenter(), nullptr);
  EXPECT_EQ(base->countObserversName_object_literally(KSWillBecomeMultiThreadedNotification, nil, YES), 2u)
      << "the default center and the subclass's center hear of the switch to threads";
}

TEST(NotificationCenter, TimeZoneChangeIsPostedThroughTheDefaultCenter) {
  std::vector<std::string> calls;
  Observer watcher("changed", &calls);
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(watcher.object, observeSel(), ks::str<"KSSystemTimeZoneDidChangeNotification">(),
                                           nil);
  ks::send<void>(ks::classAsObject(KSTimeZone::class_()), ks::sel<"_resetTimeZones">());
  EXPECT_EQ(calls, std::vector<std::string>{"changed"});
  center->removeObserver(watcher.object);
}

TEST(NotificationCenterThreads, CentersGetTheirLockAtTheSwitchToThreads) {
  if (ostest::ranInOwnProcess()) return;
  // Made before anything asked for the default center: it still hears of the switch.
  KSNotificationCenter* early = newCenter();
  EXPECT_EQ(early->_lock, nullptr);
  _KSBecomeMultiThreaded();
  EXPECT_NE(early->_lock, nullptr);
  EXPECT_NE(KSNotificationCenter::class_()->defaultCenter()->_lock, nullptr);
  EXPECT_NE(newCenter()->_lock, nullptr) << "a center made afterwards has its lock at once";
}

TEST(NotificationCenterThreads, RemovalFromAnotherThreadWaitsForTheRunningCall) {
  _KSBecomeMultiThreaded();
  KSNotificationCenter* center = newCenter();
  std::atomic<bool> inCall{false}, removing{false}, callDone{false};
  std::atomic<int> callCount{0};
  Observer slow("slow", nullptr, [&](KSNotification*) {
    callCount++;
    inCall = true;
    while (!removing) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    callDone = true;
  });
  center->addObserver_selector_name_object(slow.object, observeSel(), ks::str<"N">(), nil);
  std::thread poster([&] { center->postNotificationName_object(ks::str<"N">(), nil); });
  while (!inCall) std::this_thread::yield();
  removing = true;
  center->removeObserver(slow.object);
  EXPECT_TRUE(callDone.load()) << "the removal returned while the observer was still being called";
  poster.join();
  center->postNotificationName_object(ks::str<"N">(), nil);
  EXPECT_EQ(callCount.load(), 1);
}

TEST(NotificationCenterThreads, ConcurrentPostsAndRegistrations) {
  _KSBecomeMultiThreaded();
  KSNotificationCenter* center = newCenter();
  std::atomic<int> total{0};
  Observer steady("steady", nullptr, [&](KSNotification*) { total++; });
  center->addObserver_selector_name_object(steady.object, observeSel(), ks::str<"N">(), nil);
  constexpr int kPosts = 300;
  onThreads(3, [&](int i) {
    ks::AutoreleasePool pool;
    if (i == 0) {
      for (int k = 0; k < 100; k++) {
        Observer passing("passing", nullptr);
        center->addObserver_selector_name_object(passing.object, observeSel(), string("M" + std::to_string(k)), nil);
        center->removeObserver(passing.object);
        std::this_thread::yield();
      }
    } else {
      for (int k = 0; k < kPosts; k++) center->postNotificationName_object(ks::str<"N">(), nil);
    }
  });
  EXPECT_EQ(total.load(), 2 * kPosts);
  center->removeObserver(steady.object);
}

// Eight threads each post with their own object while registrations of
// other objects come and go: a post reaches the registrations for its
// object and those for any object, and no other thread's.
TEST(NotificationCenterThreads, EightThreadsPostingAndObservingTheirOwnObjects) {
  _KSBecomeMultiThreaded();
  KSNotificationCenter* center = newCenter();
  constexpr int kThreads = 8, kPosts = 200;
  std::atomic<int> anyObject{0};
  Observer steady("any", nullptr, [&](KSNotification*) { anyObject++; });
  center->addObserver_selector_name_object(steady.object, observeSel(), ks::str<"N">(), nil);
  std::vector<int> own(kThreads, 0), foreign(kThreads, 0);
  onThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    KSString* mine = string("object" + std::to_string(i));
    Observer observer("own", nullptr, [&, i, mine](KSNotification* n) {
      (n->object() == mine ? own : foreign)[i]++;
    });
    center->addObserver_selector_name_object(observer.object, observeSel(), ks::str<"N">(), mine);
    for (int k = 0; k < kPosts; k++) {
      center->postNotificationName_object(ks::str<"N">(), mine);
      // A passing registration of the same name for another object.
      Observer passing("passing", nullptr, [&, i](KSNotification*) { foreign[i]++; });
      center->addObserver_selector_name_object(passing.object, observeSel(), ks::str<"N">(), ks::str<"elsewhere">());
      center->removeObserver(passing.object);
    }
    center->removeObserver(observer.object);
  });
  for (int i = 0; i < kThreads; i++) {
    EXPECT_EQ(own[i], kPosts) << i;
    EXPECT_EQ(foreign[i], 0) << i;
  }
  EXPECT_EQ(anyObject.load(), kThreads * kPosts);
  center->removeObserver(steady.object);
}

// ---- Notifications of threads, posted through the default center.

TEST(ThreadNotifications, OneSwitchNotificationHoweverManyStarts) {
  if (ostest::ranInOwnProcess()) return;
  std::atomic<int> switches{0};
  Observer watcher("", nullptr, [&](KSNotification*) { switches++; });
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      watcher.object, observeSel(), KSWillBecomeMultiThreadedNotification, nil);
  for (int i = 0; i < 3; i++) onNewThread([] {});
  _KSBecomeMultiThreaded();
  EXPECT_EQ(switches.load(), 1);
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(watcher.object);
}

TEST(ThreadNotifications, StartAndExitArePostedOnTheThreadItself) {
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  std::atomic<KSThread*> startedOn{nullptr}, exitingOn{nullptr};
  std::atomic<id> exitObject{nil};
  Observer started("", nullptr, [&](KSNotification*) { startedOn = _KSCurrentThread(); });
  Observer exiting("", nullptr, [&](KSNotification* n) {
    exitingOn = _KSCurrentThread();
    exitObject = KSRetain(n->object());
  });
  center->addObserver_selector_name_object(started.object, observeSel(), ks::str<"_KSThreadDidStartNotification">(),
                                           nil);
  center->addObserver_selector_name_object(exiting.object, observeSel(), KSThreadWillExitNotification, nil);
  KSCondition* done = KSCondition::class_()->alloc()->init();
  KSThread::class_()->detachNewThreadSelectorToTargetWithObject(ks::sel<"hash">(), done, nil);
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!exitObject.load() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(exitObject.load(), nullptr);
  EXPECT_EQ(startedOn.load(), exitingOn.load());
  EXPECT_EQ(exitObject.load(), exitingOn.load()) << "the exit notification's object is the exiting thread";
  EXPECT_NE(startedOn.load(), _KSCurrentThread());
  id thread = exitObject.load();
  while (ks::rootFace(thread)->retainCount() != 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ks::rootFace(thread)->retainCount(), 1u) << "the thread let go of its object";
  KSRelease(thread);
  EXPECT_EQ(done->retainCount(), 1u) << "freeing the thread's object gave up its start record";
  center->removeObserver(started.object);
  center->removeObserver(exiting.object);
  done->release();
}

}  // namespace notification_center_test
