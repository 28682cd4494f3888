// The older root class among the base library's objects: KSObject answers
// the older names, instances of Object are counted in the side table and
// freed through free, class objects and protocols are never counted, and
// the coding hooks awake, finishUnarchiving and startArchiving: are asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "runtime/Object.h"

// An Object subclass that counts the frees that reach it and offers the
// coding hooks its mode asks for.
struct OlderHooked : Object {
  KS_CLASS_FACE(OlderHooked)
  int mode;
  id answer;
};

namespace {

int olderFrees = 0;
int awakes = 0;

id hookedFree(OlderHooked* self, SEL) {
  olderFrees++;
  return ks::sendSuper<id>(&OlderHooked::_obrt_class, self, ks::sel<"free">());
}
id hookedAwake(OlderHooked* self, SEL) {
  awakes++;
  return self;
}
id hookedFinish(OlderHooked* self, SEL) { return self->answer; }
id hookedStart(OlderHooked* self, SEL, id) { return self->answer; }

// Subclasses that add one hook each.
struct OlderAwaking : OlderHooked {
  KS_CLASS_FACE(OlderAwaking)
};
struct OlderFinishing : OlderHooked {
  KS_CLASS_FACE(OlderFinishing)
};
struct OlderStarting : OlderHooked {
  KS_CLASS_FACE(OlderStarting)
};

// A protocol that Counted adopts, made once.
Protocol* countedProtocol() {
  static Protocol* protocol = [] {
    Protocol* p = ks::defineProtocol("OlderTestAdopted", {}, {});
    class_addProtocols(Counted::class_(), ks::makeProtocolList({p}));
    return p;
  }();
  return protocol;
}

template <class T>
T* newOlder() {
  return static_cast<T*>(ks::send<id>(T::class_(), ks::sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)));
}

}  // namespace

KS_CLASS_DEFINITION(OlderHooked, Object);
KS_REGISTER_CLASS(OlderHooked, {ks::method<hookedFree>("free")});
KS_CLASS_DEFINITION(OlderAwaking, OlderHooked);
KS_REGISTER_CLASS(OlderAwaking, {ks::method<hookedAwake>("awake")});
KS_CLASS_DEFINITION(OlderFinishing, OlderHooked);
KS_REGISTER_CLASS(OlderFinishing, {ks::method<hookedAwake>("awake"), ks::method<hookedFinish>("finishUnarchiving")});
KS_CLASS_DEFINITION(OlderStarting, OlderHooked);
KS_REGISTER_CLASS(OlderStarting, {ks::method<hookedStart>("startArchiving:")});

TEST(OlderRoot, KSObjectAnswersTheOlderNames) {
  ks::AutoreleasePool pool;
  KSObject* object = newCounted()->autorelease();
  Protocol* copying = countedProtocol();
  SEL length = ks::sel<"hash">();
  struct Case {
    const char* what;
    id receiver;
    uintptr_t older, newer;
  } cases[] = {
      {"isKindOf: a superclass", object, uintptr_t(ks::send<BOOL>(object, ks::sel<"isKindOf:">(), KSObject::class_())),
       uintptr_t(object->isKindOfClass(KSObject::class_()))},
      {"isKindOf: another class", object, uintptr_t(ks::send<BOOL>(object, ks::sel<"isKindOf:">(), KSString::class_())),
       uintptr_t(object->isKindOfClass(KSString::class_()))},
      {"respondsTo: an answered selector", object, uintptr_t(ks::send<BOOL>(object, ks::sel<"respondsTo:">(), length)),
       uintptr_t(object->respondsToSelector(length))},
      {"respondsTo: an unanswered one", object,
       uintptr_t(ks::send<BOOL>(object, ks::sel<"respondsTo:">(), ks::sel<"noSuchOlderName">())), 0},
      {"conformsTo:", object, uintptr_t(ks::send<BOOL>(object, ks::sel<"conformsTo:">(), copying)),
       uintptr_t(object->conformsToProtocol(copying))},
      {"conformsTo: of a class", object,
       uintptr_t(ks::send<BOOL>(Counted::class_(), ks::sel<"conformsTo:">(), copying)),
       uintptr_t(ks::send<BOOL>(Counted::class_(), ks::sel<"conformsToProtocol:">(), copying))},
      {"methodFor:", object, uintptr_t(ks::send<IMP>(object, ks::sel<"methodFor:">(), length)),
       uintptr_t(object->methodForSelector(length))},
      {"methodFor: of a class", object,
       uintptr_t(ks::send<IMP>(KSString::class_(), ks::sel<"methodFor:">(), ks::sel<"alloc">())),
       uintptr_t(ks::send<IMP>(KSString::class_(), ks::sel<"methodForSelector:">(), ks::sel<"alloc">()))},
      {"methodFor: of a class is the class method", object,
       uintptr_t(ks::send<IMP>(KSString::class_(), ks::sel<"methodFor:">(), ks::sel<"alloc">()) !=
                 ks::send<IMP>(KSString::class_(), ks::sel<"instanceMethodForSelector:">(), ks::sel<"alloc">())),
       1},
  };
  EXPECT_EQ(cases[0].newer, 1u);
  EXPECT_EQ(cases[1].newer, 0u);
  EXPECT_EQ(cases[4].newer, 1u);
  EXPECT_NE(cases[6].newer, 0u);
  for (const Case& c : cases) EXPECT_EQ(c.older, c.newer) << c.what;
}

TEST(OlderRoot, ClassObjectsAndProtocolsAreNeverCounted) {
  ks::AutoreleasePool pool;
  Protocol* copying = countedProtocol();
  struct Case {
    const char* what;
    id permanent;
  } cases[] = {{"the class Object", ks::classAsObject(Object::class_())},
               {"a subclass of Object", ks::classAsObject(OlderHooked::class_())},
               {"a protocol", reinterpret_cast<id>(copying)}};  // a protocol record begins with isa
  for (const Case& c : cases) {
    EXPECT_EQ(ks::send<uint32_t>(c.permanent, ks::sel<"retainCount">()), 0xFFFFFFFFu) << c.what;
    EXPECT_EQ(ks::send<id>(c.permanent, ks::sel<"retain">()), c.permanent) << c.what;
    EXPECT_EQ(ks::send<id>(c.permanent, ks::sel<"autorelease">()), c.permanent) << c.what;
    for (int i = 0; i < 3; i++) ks::send<void>(c.permanent, ks::sel<"release">());
    EXPECT_EQ(KSExtraRefCount(c.permanent), 0u) << c.what;
    EXPECT_EQ(ks::send<uint32_t>(c.permanent, ks::sel<"retainCount">()), 0xFFFFFFFFu) << c.what;
  }
  // Still usable after the releases.
  EXPECT_STREQ(ks::send<const char*>(copying, ks::sel<"name">()), "OlderTestAdopted");
  EXPECT_TRUE(ks::send<BOOL>(newCounted()->autorelease(), ks::sel<"conformsTo:">(), copying));
}

TEST(OlderRoot, InstancesAreCountedInTheSideTableAndFreedThroughFree) {
  olderFrees = 0;
  OlderHooked* object = newOlder<OlderHooked>();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->isa, OlderHooked::class_());
  EXPECT_EQ(ks::send<uint32_t>(object, ks::sel<"retainCount">()), 1u);
  ks::send<id>(object, ks::sel<"retain">());
  ks::send<id>(object, ks::sel<"retain">());
  EXPECT_EQ(KSExtraRefCount(object), 2u);
  EXPECT_EQ(ks::send<uint32_t>(object, ks::sel<"retainCount">()), 3u);
  ks::send<void>(object, ks::sel<"release">());
  ks::send<void>(object, ks::sel<"release">());
  EXPECT_EQ(KSExtraRefCount(object), 0u);
  EXPECT_EQ(olderFrees, 0);
  {
    ks::AutoreleasePool pool;
    EXPECT_EQ(ks::send<id>(object, ks::sel<"autorelease">()), object);
    EXPECT_EQ(olderFrees, 0);
  }
  EXPECT_EQ(olderFrees, 1);  // the pool's release reached dealloc, and dealloc free

  OlderHooked* deallocated = newOlder<OlderHooked>();
  ks::send<void>(deallocated, ks::sel<"dealloc">());
  EXPECT_EQ(olderFrees, 2);
}

TEST(OlderRoot, InstancesAnswerTheBaseLibrarysSelectors) {
  ks::AutoreleasePool pool;
  OlderHooked* object = newOlder<OlderHooked>();
  KSString* text = ks::send<KSString*>(object, ks::sel<"description">());
  char expected[64];
  snprintf(expected, sizeof expected, "<OlderHooked: 0x%lx>", static_cast<unsigned long>(ks::pointerBits(object)));
  EXPECT_STREQ(text->cString(), expected);
  EXPECT_TRUE(ks::send<BOOL>(object, ks::sel<"isKindOfClass:">(), Object::class_()));
  EXPECT_FALSE(ks::send<BOOL>(object, ks::sel<"isMemberOfClass:">(), Object::class_()));
  EXPECT_TRUE(ks::send<BOOL>(object, ks::sel<"respondsToSelector:">(), ks::sel<"free">()));
  EXPECT_FALSE(ks::send<BOOL>(object, ks::sel<"respondsToSelector:">(), ks::sel<"awake">()));
  EXPECT_EQ(ks::send<id>(object, ks::sel<"performSelector:withObject:">(), ks::sel<"self">(), static_cast<id>(nil)), object);
  EXPECT_EQ(ks::send<Class>(object, ks::sel<"classForArchiver">()), OlderHooked::class_());
  id copy = ks::send<id>(object, ks::sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, object);
  EXPECT_EQ(copy->isa, OlderHooked::class_());
  Raised raised = raisedBy([&] { ks::send<void>(object, ks::sel<"doesNotRecognizeSelector:">(), ks::sel<"nothing">()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("-[OlderHooked nothing]: selector not recognized"), std::string::npos) << raised.reason;
  // A message nobody answers ends the same way.
  raised = raisedBy([&] { ks::send<int>(object, ks::sel<"noSuchOlderMessage">()); });
  EXPECT_NE(raised.reason.find("-[OlderHooked noSuchOlderMessage]"), std::string::npos) << raised.reason;
  ks::send<void>(copy, ks::sel<"release">());
  ks::send<void>(object, ks::sel<"release">());
}

TEST(OlderRoot, CodingHooksAreAskedWhenPresent) {
  ks::AutoreleasePool pool;
  OlderHooked* other = newOlder<OlderHooked>();
  struct Case {
    const char* what;
    Class cls;
    bool answersOther;  // finishUnarchiving or startArchiving: answers other, else nil
    int awakes;
    bool awakeAnswersOther, replacementIsNil, replacementIsOther;
  } cases[] = {
      {"no hooks", OlderHooked::class_(), false, 0, false, false, false},
      {"awake only", OlderAwaking::class_(), false, 1, false, false, false},
      {"finishUnarchiving answering nil", OlderFinishing::class_(), false, 1, false, false, false},
      {"finishUnarchiving answering another", OlderFinishing::class_(), true, 1, true, false, false},
      {"startArchiving: answering nil", OlderStarting::class_(), false, 0, false, true, false},
      {"startArchiving: answering another", OlderStarting::class_(), true, 0, false, false, true},
  };
  for (const Case& c : cases) {
    auto* object = static_cast<OlderHooked*>(ks::send<id>(c.cls, ks::sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)));
    object->answer = c.answersOther ? other : nil;
    awakes = 0;
    id awoken = ks::send<id>(object, ks::sel<"awakeAfterUsingCoder:">(), static_cast<KSCoder*>(nullptr));
    EXPECT_EQ(awakes, c.awakes) << c.what;
    EXPECT_EQ(awoken, c.awakeAnswersOther ? other : object) << c.what;
    id replacement = ks::send<id>(object, ks::sel<"replacementObjectForCoder:">(), static_cast<KSCoder*>(nullptr));
    id forArchiver = ks::send<id>(object, ks::sel<"replacementObjectForArchiver:">(), static_cast<KSCoder*>(nullptr));
    id expected = c.replacementIsNil ? nil : c.replacementIsOther ? other : object;
    EXPECT_EQ(replacement, expected) << c.what;
    EXPECT_EQ(forArchiver, expected) << c.what;
    ks::send<void>(object, ks::sel<"release">());
  }
  ks::send<void>(other, ks::sel<"release">());
}
