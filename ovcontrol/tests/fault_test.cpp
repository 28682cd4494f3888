// Tests of faults: what a fault answers without firing and what fires it,
// reference counts carried across making and clearing (from several threads,
// with fault locking on and off), freeing through the real class's dealloc,
// the exceptions with their texts, and descriptions that leave faults alone.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol_fixtures.h"
#include "relationship_model.h"
#include "run_threads.h"

namespace fault_test {

// An object whose first field is a pointer, as a class whose instances may
// become faults keeps it; its dealloc notes what it saw.
struct Widget : KSObject {
  KS_CLASS_FACE(Widget)
  const char* _label;
  int _size;

  int size() { return ks::send<int>(this, ks::sel<"size">()); }
};

// No instance variables: smaller than a fault.
struct Tiny : KSObject {
  KS_CLASS_FACE(Tiny)
};

// Completes a fault by clearing it and setting its size; counts firings.
struct CountingHandler : OVFaultHandler {
  KS_CLASS_FACE(CountingHandler)
  int _fires;
  BOOL _refuses;  // answers NO to shouldPerformInvocation:
};

// Defines nothing of its own.
struct BareHandler : OVFaultHandler {
  KS_CLASS_FACE(BareHandler)
};

// An observer that only has to exist.
struct Watcher : KSObject {
  KS_CLASS_FACE(Watcher)
};

namespace {

using ks::sel;
using ks::str;

struct Freed {
  Class cls = nullptr;
  const char* label = nullptr;
  int count = 0;
} freed;

int widgetSize(Widget* self, SEL) { return self->_size; }
void widgetDealloc(Widget* self, SEL) {
  freed = {self->isa, self->_label, freed.count + 1};
  ks::sendSuper<void>(&Widget::_obrt_class, self, sel<"dealloc">());
}

void complete(CountingHandler* self, SEL, id fault) {
  self->_fires++;
  OVFault::class_()->clearFault(fault);
  ks::as<Widget>(fault)->_size = 42;
}
BOOL shouldPerform(CountingHandler* self, SEL, KSInvocation*) { return self->_refuses ? NO : YES; }

std::string hex(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(ks::pointerBits(p)));
  return text;
}

BOOL isFault(id object) { return OVFault::class_()->isFault(object); }

class Faults : public ::testing::Test {
 public:
  ks::AutoreleasePool pool;
  CountingHandler* handler = CountingHandler::class_()->new_()->autorelease();

  // A widget labelled "real", made a fault; the test owns one reference.
  Widget* makeFault() {
    Widget* widget = Widget::class_()->new_();
    widget->_label = "real";
    widget->_size = 7;
    OVFault::class_()->makeObjectIntoFault_withHandler(widget, handler);
    return widget;
  }
  void SetUp() override { freed = {}; }
};

struct Unfiring {
  const char* name;
  std::function<void(Widget*)> message;
};
void PrintTo(const Unfiring& c, std::ostream* out) { *out << c.name; }

class AnsweredByTheFault : public Faults, public ::testing::WithParamInterface<Unfiring> {};

TEST_P(AnsweredByTheFault, LeavesItAFault) {
  Widget* fault = makeFault();
  GetParam().message(fault);
  EXPECT_TRUE(isFault(fault));
  EXPECT_EQ(handler->_fires, 0);
  EXPECT_EQ(OVFault::class_()->handlerForFault(fault), handler);
  fault->release();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AnsweredByTheFault,
    ::testing::Values(
        Unfiring{"class", [](Widget* f) { EXPECT_EQ(f->getClass(), Widget::class_()); }},
        Unfiring{"superclass", [](Widget* f) { EXPECT_EQ(f->superclass(), KSObject::class_()); }},
        Unfiring{"isKindOfClass",
                 [](Widget* f) {
                   EXPECT_TRUE(f->isKindOfClass(KSObject::class_()));
                   EXPECT_TRUE(f->isKindOfClass(Widget::class_()));
                   EXPECT_FALSE(f->isKindOfClass(Tiny::class_()));
                 }},
        Unfiring{"isMemberOfClass",
                 [](Widget* f) {
                   EXPECT_TRUE(f->isMemberOfClass(Widget::class_()));
                   EXPECT_FALSE(f->isMemberOfClass(KSObject::class_()));
                 }},
        Unfiring{"respondsToSelector",
                 [](Widget* f) {
                   EXPECT_TRUE(f->respondsToSelector(sel<"size">()));
                   EXPECT_FALSE(f->respondsToSelector(sel<"noSuchMessage">()));
                 }},
        Unfiring{"retainRelease",
                 [](Widget* f) {
                   f->retain();
                   EXPECT_EQ(f->retainCount(), 2u);
                   f->release();
                   EXPECT_EQ(f->retainCount(), 1u);
                 }},
        Unfiring{"autorelease",
                 [](Widget* f) {
                   f->retain();
                   {
                     ks::AutoreleasePool inner;
                     EXPECT_EQ(f->autorelease(), f);
                   }
                   EXPECT_EQ(f->retainCount(), 1u);
                 }},
        Unfiring{"description",
                 [](Widget* f) { EXPECT_EQ(text(f->description()), "<Widget(Fault 0x" + hex(f) + ")>"); }},
        Unfiring{"ovDescription",
                 [](Widget* f) { EXPECT_EQ(text(f->ovDescription()), "<Widget(Fault 0x" + hex(f) + ")>"); }},
        Unfiring{"addObserver",
                 [](Widget* f) {
                   Watcher* watcher = Watcher::class_()->new_()->autorelease();
                   ks::send<void>(f, sel<"addObserver:">(), watcher);
                   EXPECT_EQ(OVObserverCenter::class_()->observerForObject_ofClass(f, Watcher::class_()), watcher);
                   ks::send<void>(f, sel<"removeObserver:">(), watcher);
                   EXPECT_EQ(OVObserverCenter::class_()->observersForObject(f), nil);
                 }},
        Unfiring{"conversionToAFaceWithoutFields",
                 [](Widget* f) { EXPECT_EQ(ks::as<KSObject>(static_cast<id>(f)), f); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, SelfAMessageOfTheRealClassOrAConversionFiresIt) {
  const std::function<int(Widget*)> firings[] = {
      [](Widget* f) { return ks::rootFace(f)->self() == f ? f->_size : -1; },
      [](Widget* f) { return f->size(); },
      [](Widget* f) { return ks::as<Widget>(static_cast<id>(f))->_size; },
  };
  for (const auto& fire : firings) {
    handler->_fires = 0;
    Widget* fault = makeFault();
    EXPECT_EQ(fire(fault), 42);
    EXPECT_FALSE(isFault(fault));
    EXPECT_EQ(fault->isa, Widget::class_());
    EXPECT_STREQ(fault->_label, "real");  // the first word is back
    EXPECT_EQ(handler->_fires, 1);
    fault->release();
  }
}

TEST_F(Faults, ClearingCarriesTheFaultsCountToThePlainObject) {
  Widget* fault = makeFault();
  fault->retain();
  fault->retain();
  fault->retain();
  EXPECT_EQ(fault->retainCount(), 4u);
  OVFault::class_()->clearFault(fault);
  EXPECT_EQ(fault->retainCount(), 4u);
  for (int i = 0; i < 4; i++) fault->release();
  EXPECT_EQ(freed.count, 1);
}

TEST_F(Faults, ARetainedObjectKeepsItsCountThroughAFault) {
  Widget* widget = Widget::class_()->new_();
  widget->retain();
  OVFault::class_()->makeObjectIntoFault_withHandler(widget, handler);
  EXPECT_EQ(widget->retainCount(), 2u);
  widget->release();
  OVFault::class_()->clearFault(widget);  // fault count 1, object's own 2: one release
  EXPECT_EQ(widget->retainCount(), 1u);
  EXPECT_EQ(freed.count, 0);
  widget->release();
  EXPECT_EQ(freed.count, 1);
}

TEST_F(Faults, ReleasingAFaultToZeroFreesTheRealObject) {
  Widget* fault = makeFault();
  fault->retain();
  fault->release();
  EXPECT_EQ(freed.count, 0);
  uint32_t handlerCount = handler->retainCount();
  fault->release();
  EXPECT_EQ(freed.count, 1);
  EXPECT_EQ(freed.cls, Widget::class_());
  EXPECT_STREQ(freed.label, "real");
  EXPECT_EQ(handler->_fires, 0);
  EXPECT_EQ(handler->retainCount(), handlerCount - 1);  // the fault's reference went with it
}

TEST_F(Faults, HandlerRefusingTheInvocationLeavesTheMessageWithoutEffect) {
  handler->_refuses = YES;
  Widget* fault = makeFault();
  EXPECT_EQ(fault->size(), 0);
  EXPECT_TRUE(isFault(fault));
  EXPECT_EQ(handler->_fires, 0);
  fault->release();
}

TEST_F(Faults, QuestionsOnNilAndPlainObjects) {
  Widget* plain = Widget::class_()->new_()->autorelease();
  EXPECT_FALSE(isFault(nil));
  EXPECT_FALSE(isFault(plain));
  EXPECT_FALSE(isFault(ks::classAsObject(OVFault::class_())));
  EXPECT_EQ(OVFault::class_()->handlerForFault(plain), nil);
  EXPECT_EQ(OVFault::class_()->handlerForFault(nil), nil);
  Widget* fault = makeFault();
  EXPECT_EQ(OVFault::class_()->targetClassForFault(fault), Widget::class_());
  EXPECT_EQ(handler->targetClass(), Widget::class_());
  EXPECT_TRUE(OVFault::class_()->_isUsingFaultLocking());
  fault->release();
}

TEST_F(Faults, ClassSideAnswers) {
  Class fault = OVFault::class_();
  id asObject = ks::classAsObject(fault);
  EXPECT_EQ(ks::send<Class>(fault, sel<"superclass">()), nil);
  EXPECT_EQ(ks::send<id>(fault, sel<"class">()), asObject);
  EXPECT_EQ(ks::send<id>(fault, sel<"self">()), asObject);
  EXPECT_EQ(ks::send<id>(fault, sel<"retain">()), asObject);
  EXPECT_EQ(ks::send<id>(fault, sel<"autorelease">()), asObject);
  ks::send<void>(fault, sel<"release">());
  EXPECT_EQ(ks::send<uint32_t>(fault, sel<"retainCount">()), 0xFFFFFFFFu);
  EXPECT_TRUE(ks::send<BOOL>(fault, sel<"isKindOfClass:">(), fault));
  EXPECT_FALSE(ks::send<BOOL>(fault, sel<"isKindOfClass:">(), KSObject::class_()));
  EXPECT_TRUE(ks::send<BOOL>(fault, sel<"respondsToSelector:">(), sel<"clearFault:">()));
  EXPECT_FALSE(ks::send<BOOL>(fault, sel<"respondsToSelector:">(), sel<"size">()));
}

struct Refusal {
  const char* name;
  std::function<void(Faults&)> block;
  const char* reason;  // %s: the fault's address in hex, where it appears
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class FaultRefusals : public Faults, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FaultRefusals, RaiseWithTheirTexts) {
  Raised raised = raisedBy([&] { GetParam().block(*this); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultRefusals,
    ::testing::Values(
        Refusal{"tooSmall",
                [](Faults& t) {
                  Tiny* tiny = Tiny::class_()->new_()->autorelease();
                  Raised raised =
                      raisedBy([&] { OVFault::class_()->makeObjectIntoFault_withHandler(tiny, t.handler); });
                  EXPECT_EQ(tiny->isa, Tiny::class_());  // untouched
                  ks::raise(KSInvalidArgumentException, "%s", raised.reason.c_str());
                },
                "*** OVFault +makeObjectIntoFault:withHandler: cannot create a fault for a class Tiny because its "
                "instances are smaller than 16 bytes"},
        Refusal{"clearingAPlainObject",
                [](Faults&) { OVFault::class_()->clearFault(Widget::class_()->new_()->autorelease()); },
                "*** OVFault clearFault: object not a fault"},
        Refusal{"classSideUnknownMessage",
                [](Faults&) { ks::send<void>(OVFault::class_(), sel<"noSuchClassMessage">()); },
                "*** OVFault doesNotRecognizeSelector: +noSuchClassMessage: selector not recognized"},
        Refusal{"instanceUnknownMessage",
                [](Faults& t) {
                  Widget* fault = t.makeFault();
                  fault->autorelease();
                  ks::send<void>(fault, sel<"noSuchMessage">());
                },
                "*** Widget doesNotRecognizeSelector: -noSuchMessage"},
        Refusal{"handlerWithoutCompletion",
                [](Faults&) {
                  Widget* widget = Widget::class_()->new_()->autorelease();
                  BareHandler* bare = BareHandler::class_()->new_()->autorelease();
                  OVFault::class_()->makeObjectIntoFault_withHandler(widget, bare);
                  widget->size();
                },
                "*** -completeInitializationOfObject: only defined for abstract class.  Define "
                "-[BareHandler completeInitializationOfObject:]!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, AnUnknownMessageLeavesTheFaultUnfired) {
  Widget* fault = makeFault();
  raisedBy([&] { ks::send<void>(fault, sel<"noSuchMessage">()); });
  EXPECT_TRUE(isFault(fault));
  EXPECT_EQ(handler->_fires, 0);
  fault->release();
}

TEST_F(Faults, DescribingAnObjectWhoseToManyValueIsAFaultLeavesItUnfired) {
  Department* department = Department::class_()->new_()->autorelease();
  KSMutableArray* employees = KSMutableArray::class_()->array();
  OVFault::class_()->makeObjectIntoFault_withHandler(employees, handler);
  department->takeValue_forKey(employees, str<"employees">());
  std::string description = text(department->ovDescription());
  EXPECT_TRUE(isFault(employees));
  EXPECT_EQ(handler->_fires, 0);
  EXPECT_NE(description.find("(Fault 0x" + hex(employees) + ")"), std::string::npos) << description;
  department->takeValue_forKey(nil, str<"employees">());
}

// Threads retain and release a fault while it is one; with fault locking
// on, the main thread clears it meanwhile, and late retains reach the plain
// object. Either way the count comes out exact.
struct CountCase {
  const char* name;
  bool locking;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class FaultCountThreads : public Faults, public ::testing::WithParamInterface<CountCase> {};

TEST_P(FaultCountThreads, CountsComeOutExact) {
  constexpr int kThreads = 4, kRounds = 2000;
  runOnThreads(1, [](int) {});  // multithreaded: the faulting locks exist
  if (!GetParam().locking) OVFault::class_()->_disableFaultLocking();
  EXPECT_EQ(OVFault::class_()->_isUsingFaultLocking(), GetParam().locking ? YES : NO);
  EXPECT_EQ(_OVFaultingQuickLock == nullptr, !GetParam().locking);
  Widget* fault = makeFault();
  std::atomic<int> started{0};
  runOnThreads(kThreads + 1, [&](int index) {
    if (index == kThreads) {
      if (!GetParam().locking) return;
      while (started.load() < kThreads) sched_yield();
      OVFault::class_()->clearFault(fault);
      return;
    }
    started.fetch_add(1);
    for (int i = 0; i < kRounds; i++) {
      fault->retain();
      if (i % 2) fault->release();
      if (i % 64 == 0) sched_yield();
    }
  });
  uint32_t expected = 1 + kThreads * kRounds / 2;
  EXPECT_EQ(fault->retainCount(), expected);
  if (isFault(fault)) OVFault::class_()->clearFault(fault);
  EXPECT_EQ(fault->retainCount(), expected);
  for (uint32_t i = 0; i < expected; i++) fault->release();
  EXPECT_EQ(freed.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultCountThreads,
                         ::testing::Values(CountCase{"locking", true}, CountCase{"withoutLocking", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

KS_CLASS_DEFINITION(Widget, KSObject);
KS_REGISTER_CLASS(Widget, {ks::method<widgetSize>("size"), ks::method<widgetDealloc>("dealloc")}, {},
                  {ks::ivar<&Widget::_label>("_label"), ks::ivar<&Widget::_size>("_size")});
KS_CLASS_DEFINITION(Tiny, KSObject);
KS_REGISTER_CLASS(Tiny, {});
KS_CLASS_DEFINITION(CountingHandler, OVFaultHandler);
KS_REGISTER_CLASS(CountingHandler,
                  {ks::method<complete>("completeInitializationOfObject:"),
                   ks::method<shouldPerform>("shouldPerformInvocation:")});
KS_CLASS_DEFINITION(BareHandler, OVFaultHandler);
KS_REGISTER_CLASS(BareHandler, {});
KS_CLASS_DEFINITION(Watcher, KSObject);
KS_REGISTER_CLASS(Watcher, {});

}  // namespace fault_test
