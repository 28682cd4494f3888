// Questions about what a class implements (class_respondsToMethod,
// class_lookupMethod) are answered from the class's cache, a "no" as much
// as a "yes": every change that gives a class a method, or takes one away,
// is seen by the next question and the next send, and a send of a
// selector the class lacks still reaches forward::.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "runtime/Object.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"

struct AskedBase : Object {
  KS_CLASS_FACE(AskedBase)
};
struct AskedChild : AskedBase {
  KS_CLASS_FACE(AskedChild)
};
// Posed as by AskedImposter; AskedBelow inherits from it.
struct AskedPosed : AskedBase {
  KS_CLASS_FACE(AskedPosed)
};
struct AskedBelow : AskedPosed {
  KS_CLASS_FACE(AskedBelow)
};
struct AskedImposter : AskedPosed {
  KS_CLASS_FACE(AskedImposter)
};
// Never sent a message before the test that asks about them.
struct AskedFresh : AskedBase {
  KS_CLASS_FACE(AskedFresh)
};
struct AskedFreshToo : AskedBase {
  KS_CLASS_FACE(AskedFreshToo)
};

namespace {

constexpr int kForwarded = -1;

obrt_retval forwardInstance(AskedBase*, SEL, SEL, void*) { return ks::retval(kForwarded); }
obrt_retval forwardClass(Class, SEL, SEL, void*) { return ks::retval(kForwarded); }
int one(AskedBase*, SEL) { return 1; }
int two(AskedBase*, SEL) { return 2; }
int three(Class, SEL) { return 3; }
int four(AskedBase*, SEL) { return 4; }
int gainedByPosing(AskedBase*, SEL) { return 5; }

int freshInitializeCount = 0, freshTooInitializeCount = 0;
void freshInitialize(Class, SEL) { freshInitializeCount++; }
void freshTooInitialize(Class, SEL) { freshTooInitializeCount++; }

id instanceOf(Class cls) { return class_createInstanceFromZone(cls, 0, nullptr); }

}  // namespace

KS_CLASS_DEFINITION(AskedBase, Object);
KS_REGISTER_CLASS(AskedBase, {ks::method<forwardInstance>("forward::"), ks::method<one>("one")},
                  {ks::method<forwardClass>("forward::")});
KS_CLASS_DEFINITION(AskedChild, AskedBase);
KS_REGISTER_CLASS(AskedChild, {});
KS_CLASS_DEFINITION(AskedPosed, AskedBase);
KS_REGISTER_CLASS(AskedPosed, {});
KS_CLASS_DEFINITION(AskedBelow, AskedPosed);
KS_REGISTER_CLASS(AskedBelow, {});
KS_CLASS_DEFINITION(AskedImposter, AskedPosed);
KS_REGISTER_CLASS(AskedImposter, {ks::method<gainedByPosing>("gainedByPosing")});
KS_CLASS_DEFINITION(AskedFresh, AskedBase);
KS_REGISTER_CLASS(AskedFresh, {}, {ks::method<freshInitialize>("initialize")});
KS_CLASS_DEFINITION(AskedFreshToo, AskedBase);
KS_REGISTER_CLASS(AskedFreshToo, {}, {ks::method<freshTooInitialize>("initialize")});

TEST(RespondsTo, EveryChangeIsSeenByTheNextQuestionAndSend) {
  struct Case {
    const char* change;
    const char* selector;
    Class asked;    // the record asked about
    id receiver;    // what the selector is sent to
    std::function<void()> gain;
    std::function<void()> lose;  // none where the runtime cannot take it back
    int answer;     // what the send answers once the method is there
  };
  id child = instanceOf(AskedChild::class_());
  id below = instanceOf(AskedBelow::class_());
  obrt_method_list* own = ks::makeMethodList({ks::method<two>("gainedByTheClass")});
  obrt_method_list* inherited = ks::makeMethodList({ks::method<four>("gainedFromAbove")});
  obrt_method_list* classSide = ks::makeMethodList({ks::method<three>("gainedByTheClassSide")});
  // Initialized first, so that the answers are cached.
  ASSERT_EQ(ks::send<int>(child, ks::sel<"one">()), 1);
  ASSERT_EQ(ks::send<int>(below, ks::sel<"one">()), 1);
  Case cases[] = {
      {"a list added to the class", "gainedByTheClass", AskedChild::class_(), child,
       [&] { class_addMethods(AskedChild::class_(), own); },
       [&] { class_removeMethods(AskedChild::class_(), own); }, 2},
      {"a list added to the superclass", "gainedFromAbove", AskedChild::class_(), child,
       [&] { class_addMethods(AskedBase::class_(), inherited); },
       [&] { class_removeMethods(AskedBase::class_(), inherited); }, 4},
      {"a class-side list added to the superclass", "gainedByTheClassSide", AskedChild::class_()->isa,
       ks::classAsObject(AskedChild::class_()), [&] { class_addMethods(AskedBase::class_()->isa, classSide); },
       [&] { class_removeMethods(AskedBase::class_()->isa, classSide); }, 3},
      {"a category", "gainedByACategory", AskedChild::class_(), child,
       [] { ks::CategoryRegistration("AskedChild", "Gained", {ks::method<two>("gainedByACategory")}); }, nullptr, 2},
      {"posing", "gainedByPosing", AskedBelow::class_(), below,
       [] { EXPECT_EQ(class_poseAs(AskedImposter::class_(), AskedPosed::class_()), AskedImposter::class_()); }, nullptr, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    SEL sel = sel_registerName(c.selector);

    EXPECT_FALSE(class_respondsToMethod(c.asked, sel));
    EXPECT_EQ(obrt_cacheLookup(c.asked, sel), _obrt_msgForward) << "the no is not remembered";
    EXPECT_FALSE(class_respondsToMethod(c.asked, sel));
    EXPECT_EQ(ks::send<int>(c.receiver, sel), kForwarded);

    c.gain();
    EXPECT_TRUE(class_respondsToMethod(c.asked, sel));
    EXPECT_EQ(ks::send<int>(c.receiver, sel), c.answer);
    EXPECT_TRUE(class_respondsToMethod(c.asked, sel));
    if (!c.lose) continue;

    c.lose();
    EXPECT_FALSE(class_respondsToMethod(c.asked, sel));
    EXPECT_EQ(ks::send<int>(c.receiver, sel), kForwarded);
    EXPECT_EQ(class_lookupMethod(c.asked, sel), _obrt_msgForward);
  }
  free(own);
  free(inherited);
  free(classSide);
  free(child);
  free(below);
}

// A class asked about before its first message keeps its cache empty: a
// send that found the answer there, a method or the forwarding entry,
// would not run +initialize.
TEST(RespondsTo, AskingBeforeTheFirstSendLeavesInitializeToIt) {
  struct Case {
    Class fresh;
    const int* initializeCount;
    const char* selector;  // asked about, then sent first
    int answer;
  } cases[] = {{AskedFresh::class_(), &freshInitializeCount, "one", 1},
               {AskedFreshToo::class_(), &freshTooInitializeCount, "neverImplemented", kForwarded}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    SEL sel = sel_registerName(c.selector);
    id object = instanceOf(c.fresh);
    ASSERT_EQ(*c.initializeCount, 0);
    EXPECT_EQ(class_respondsToMethod(c.fresh, sel), c.answer == kForwarded ? NO : YES);
    EXPECT_EQ(class_lookupMethod(c.fresh, sel) == _obrt_msgForward, c.answer == kForwarded);
    EXPECT_FALSE(class_respondsToMethod(c.fresh->isa, sel));
    EXPECT_EQ(*c.initializeCount, 0);
    EXPECT_EQ(ks::send<int>(object, sel), c.answer);
    EXPECT_EQ(*c.initializeCount, 1);
    EXPECT_EQ(ks::send<int>(object, sel), c.answer);
    EXPECT_EQ(*c.initializeCount, 1);
    free(object);
  }
}
