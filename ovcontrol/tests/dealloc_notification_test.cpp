// Tests of dealloc notification and of the outdated operations: subscribers
// hear of every instance of a registered class or subclass once, before the
// class's own dealloc runs, whatever order the classes of a hierarchy were
// registered in; a class without dealloc is refused; and each outdated
// operation logs one line per process and forwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "kvc_test_classes.h"
#include "ovcontrol/OVUndoManager.h"
#include "ovcontrol_fixtures.h"

namespace dealloc_notification_test {

namespace {
// What was freed and who heard of it, in order.
std::vector<std::string> events;
}  // namespace

// The base of every class made here: its dealloc says it ran.
struct Mortal : KSObject {
  KS_CLASS_FACE(Mortal)
};
// A subscriber with a one-letter name.
struct Listener : KSObject {
  KS_CLASS_FACE(Listener)
  char _name;
};
// A root class that has no dealloc at all.
struct Deathless : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(Deathless)
};

namespace {

void mortalDealloc(Mortal* self, SEL _cmd) {
  events.push_back(std::string("freed ") + class_getName(self->isa));
  ks::sendSuper<void>(&Mortal::_obrt_class, self, _cmd);
}

int undone = 0;
void undoneBy(Mortal*, SEL, id) { undone++; }

void heard(Listener* self, SEL, id object) {
  events.push_back(std::string(1, self->_name) + " heard " + class_getName(object->isa));
}

// A subclass's own dealloc that ends in its superclass's.
void ownPart(id self, SEL _cmd) {
  events.push_back(std::string("own part of ") + class_getName(self->isa));
  ks::sendSuper<void>(self->isa, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Mortal, KSObject);
KS_REGISTER_CLASS(Mortal, {ks::method<mortalDealloc>("dealloc"), ks::method<undoneBy>("undone:")});
KS_CLASS_DEFINITION(Listener, KSObject);
KS_REGISTER_CLASS(Listener, {ks::method<heard>("objectDeallocated:")});
KS_ROOT_CLASS_DEFINITION(Deathless);
KS_REGISTER_CLASS(Deathless, {});

namespace {

Listener* listener(char name) {
  Listener* l = Listener::class_()->alloc()->init();
  l->_name = name;
  return l->autorelease();
}

// Frees a new instance of cls and answers what happened meanwhile.
std::vector<std::string> freeOne(Class cls) {
  events.clear();
  ks::asClass<KSObject>(cls)->alloc()->init()->release();
  return events;
}

// The notices heard (in any order) and then the class's own dealloc.
void expectHeardThenFreed(Class cls, std::vector<std::string> heard, const std::string& trace) {
  std::vector<std::string> got = freeOne(cls);
  ASSERT_EQ(got.size(), heard.size() + 1) << trace;
  EXPECT_EQ(got.back(), std::string("freed ") + class_getName(cls)) << trace;
  got.pop_back();
  for (std::string& h : heard) h += std::string(" heard ") + class_getName(cls);
  std::sort(got.begin(), got.end());
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(got, heard) << trace;
}

void registerFor(Class cls, id subscriber) { ks::asClass<KSObject>(cls)->registerObjectForDeallocNotification(subscriber); }

TEST(DeallocNotification, HierarchiesInEveryRegistrationOrder) {
  ks::AutoreleasePool pool;
  Listener* a = listener('A');
  Listener* b = listener('B');
  struct Case {
    const char* name;
    std::function<void(Class super, Class sub)> steps;
    std::vector<std::string> superHears, subHears;
  } cases[] = {
      {"subclass then superclass", [&](Class super, Class sub) {
         registerFor(sub, a);
         registerFor(super, b);
       },
       {"B"}, {"A", "B"}},
      {"superclass then subclass", [&](Class super, Class sub) {
         registerFor(super, b);
         registerFor(sub, a);
       },
       {"B"}, {"A", "B"}},
      {"a subclass first freed after its superclass's registration",
       [&](Class super, Class sub) {
         registerFor(super, b);
         expectHeardThenFreed(sub, {"B"}, "first free");
       },
       {"B"}, {"B"}},
      {"the same pair twice", [&](Class super, Class) {
         registerFor(super, b);
         registerFor(super, b);
       }, {"B"}, {"B"}},
      {"a second subscriber after a subclass took a copy",
       [&](Class super, Class sub) {
         registerFor(super, b);
         expectHeardThenFreed(sub, {"B"}, "copy taken");
         registerFor(super, a);
       },
       {"A", "B"}, {"A", "B"}},
      {"nothing registered", [](Class, Class) {}, {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string tag = std::to_string(n++);
    Class super = makeClass(Mortal::class_(), "Super" + tag, {});
    Class sub = makeClass(super, "Sub" + tag, {});
    c.steps(super, sub);
    expectHeardThenFreed(sub, c.subHears, c.name);
    expectHeardThenFreed(super, c.superHears, c.name);
    expectHeardThenFreed(sub, c.subHears, std::string(c.name) + ", again");
  }
}

TEST(DeallocNotification, ASubclassOwnDeallocRunsBeforeTheNotice) {
  ks::AutoreleasePool pool;
  Class super = makeClass(Mortal::class_(), "OwnPartSuper", {});
  Class sub = makeClass(super, "OwnPartSub", {ks::method<ownPart>("dealloc")});
  registerFor(super, listener('A'));
  registerFor(sub, listener('B'));
  EXPECT_EQ(freeOne(sub), (std::vector<std::string>{"own part of OwnPartSub", "A heard OwnPartSub",
                                                    "B heard OwnPartSub", "freed OwnPartSub"}));
}

TEST(DeallocNotification, AClassWithoutDeallocIsRefused) {
  ks::AutoreleasePool pool;
  // The class method belongs to KSObject's side; this root cannot be sent it.
  auto registerImp = reinterpret_cast<void (*)(Class, SEL, id)>(
      class_getClassMethod(KSObject::class_(), ks::sel<"registerObjectForDeallocNotification:">())->method_imp);
  Raised raised =
      raisedBy([&] { registerImp(Deathless::class_(), ks::sel<"registerObjectForDeallocNotification:">(), nil); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "Class Deathless does not implement -dealloc");
  // The registry's lock was given back.
  Class after = makeClass(Mortal::class_(), "AfterRefusal", {});
  registerFor(after, listener('A'));
  expectHeardThenFreed(after, {"A"}, "after the refusal");
}

std::atomic<int> superHeard{0}, subHeard{0};
void countSuper(Class, SEL, id) { superHeard++; }
void countSub(Class, SEL, id) { subHeard++; }

// Threads register their own subclasses and free instances while the
// superclass's subscriber hears of every one of them.
TEST(DeallocNotificationThreads, RegistrationsAndFreesOnSeveralThreads) {
  ks::AutoreleasePool pool;
  Class superCounter = makeClass(KSObject::class_(), "SuperCounter", {}, {ks::method<countSuper>("objectDeallocated:")});
  Class subCounter = makeClass(KSObject::class_(), "SubCounter", {}, {ks::method<countSub>("objectDeallocated:")});
  Class super = makeClass(KSObject::class_(), "ThreadedSuper", {});
  std::vector<Class> subs;
  for (int t = 0; t < 4; t++) subs.push_back(makeClass(super, "ThreadedSub" + std::to_string(t), {}));
  _KSBecomeMultiThreaded();
  registerFor(super, ks::classAsObject(superCounter));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      ks::AutoreleasePool inner;
      registerFor(subs[t], ks::classAsObject(subCounter));
      for (int i = 0; i < 100; i++) {
        ks::asClass<KSObject>(subs[t])->alloc()->init()->release();
        if (i % 10 == 0) std::this_thread::yield();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(superHeard.load(), 400);
  EXPECT_EQ(subHeard.load(), 400);
}

std::vector<std::string> logged;
void captureLine(const char* line, uint32_t length, BOOL) { logged.emplace_back(line, length); }

KSString* getName(KVCProbe*, SEL) { return ks::str<"getName">(); }

TEST(OutdatedOperations, EachLogsOnceAndForwards) {
  ks::AutoreleasePool pool;
  OVUndoManager* undo = OVUndoManager::class_()->alloc()->init()->autorelease();
  undo->setGroupsByEvent(NO);
  Mortal* target = Mortal::class_()->alloc()->init()->autorelease();
  _KSSetLogCStringFunction(captureLine);
  for (int round = 0; round < 3; round++) {
    undo->disableUndoRegistration();
    undo->reenableUndoRegistration();
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());

    undo->beginUndoGrouping();
    undo->registerUndoWithTarget_selector_arg(target, ks::sel<"undone:">(), nil);
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_EQ(undone, round + 1);

    undo->beginUndoGrouping();
    undo->registerUndoWithTarget_selector_arg(target, ks::sel<"undone:">(), nil);
    undo->endUndoGrouping();
    undo->forgetAllWithTarget(target);
    if (undo->canUndo()) undo->undo();
    EXPECT_EQ(undone, round + 1) << "the action was forgotten";

    undo->beginUndoGrouping();
    undo->registerUndoWithTarget_selector_arg(target, ks::sel<"undone:">(), nil);
    undo->endUndoGrouping();
    undo->forgetAll();
    EXPECT_FALSE(undo->canUndo());

    KSObject::class_()->flushClassKeyBindings();
  }
  _KSSetLogCStringFunction(nullptr);
  std::string prefix = "*** [OVUndoManager ";
  std::string obsolete = "] is deprecated OVF API. OVUndoManager is now obsolete. Convert your code to use [KSUndoManager ";
  std::vector<std::string> expected = {
      prefix + "reenableUndoRegistration" + obsolete + "enableUndoRegistration] instead.",
      prefix + "registerUndoWithTarget:selector:arg:" + obsolete + "registerUndoWithTarget:selector:object:] instead.",
      prefix + "forgetAllWithTarget:" + obsolete + "removeAllActionsWithTarget:] instead.",
      prefix + "forgetAll" + obsolete + "removeAllActions] instead.",
      "*** [KSObject flushClassKeyBindings] is deprecated OVF API. There is now no difference between calling "
      "flushClassKeyBindings and flushAllKeyBindings. Use [KSObject flushAllKeyBindings] instead.",
  };
  EXPECT_EQ(logged, expected);
}

TEST(OutdatedOperations, TheOutdatedFlushEmptiesTheBindings) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "FlushedByTheOutdatedName", {}, {}, {ks::ivar<&KVCProbe::name>("name")});
  KVCProbe* object = ks::asClass<KVCProbe>(cls)->alloc()->init()->autorelease();
  object->name = ks::str<"ivar name">();
  EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "ivar name");
  addMethod(cls, ks::method<getName>("getName"));
  ks::asClass<KSObject>(cls)->flushClassKeyBindings();
  EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "getName") << "the getter is found after the flush";
}

}  // namespace

}  // namespace dealloc_notification_test
