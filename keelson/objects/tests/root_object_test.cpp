// The root class's answers on both sides, the method prefix of exception
// reasons, the abstract-method raise and the runtime glue.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSProxy.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSZone.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"

namespace {

Class altClass(KSString* name) { return cTextOrNil(name) == "Substitute" ? Counted::class_() : nil; }

}  // namespace

TEST(RootObject, InstanceAndClassAnswers) {
  Counted* object = newCounted();
  auto* cls = Counted::class_();
  EXPECT_EQ(object->getClass(), cls);
  EXPECT_EQ(object->superclass(), KSObject::class_());
  EXPECT_TRUE(object->isKindOfClass(KSObject::class_()));
  EXPECT_FALSE(object->isMemberOfClass(KSObject::class_()));
  EXPECT_TRUE(KSObject::class_()->isAncestorOfObject(object));
  EXPECT_TRUE(object->respondsToSelector(ks::sel<"retain">()));
  EXPECT_FALSE(object->respondsToSelector(ks::sel<"noSuchThing">()));
  EXPECT_FALSE(object->implementsSelector(ks::sel<"noSuchThing">()));
  EXPECT_EQ(object->hash(), static_cast<uint32_t>(ks::pointerBits(object) >> 2));
  EXPECT_TRUE(object->isEqual(object));
  EXPECT_FALSE(object->isProxy());
  EXPECT_EQ(object->zone(), KSDefaultMallocZone());
  char expected[64];
  snprintf(expected, sizeof expected, "<Counted: 0x%lx>", ks::pointerBits(object));
  EXPECT_EQ(cTextOrNil(object->description()), expected);
  EXPECT_EQ(object->performSelector(ks::sel<"self">()), object);

  // Class objects are not counted, and their kind is their metaclass's.
  EXPECT_EQ(ks::send<uint32_t>(cls, ks::sel<"retainCount">()), 0xFFFFFFFFu);
  ks::send<void>(cls, ks::sel<"release">());
  EXPECT_EQ(cTextOrNil(cls->description()), "Counted");
  EXPECT_EQ(ks::send<Class>(cls, ks::sel<"class">()), cls);
  EXPECT_TRUE(cls->isKindOfClass(KSObject::class_()));  // the root metaclass inherits from the root
  EXPECT_TRUE(cls->instancesRespondToSelector(ks::sel<"retain">()));
  EXPECT_EQ(ks::send<id>(cls, ks::sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr)), ks::classAsObject(cls));
  object->release();
}

TEST(RootObject, ProemAndAbstractMethodTexts) {
  Counted* object = newCounted();
  EXPECT_EQ(cTextOrNil(_KSMethodExceptionProem(ks::classAsObject(KSObject::class_()), ks::sel<"alloc">())),
            "*** +[KSObject alloc]");
  EXPECT_EQ(cTextOrNil(_KSMethodExceptionProem(object, ks::sel<"count">())), "*** -[Counted count]");
  EXPECT_EQ(cTextOrNil(_KSFullMethodName(object, ks::sel<"count">())), "-[Counted count]");

  Raised fromSubclass = raisedBy([&] { KSRequestConcreteImplementation(object, ks::sel<"count">(), KSObject::class_()); });
  EXPECT_EQ(fromSubclass.name, "KSInvalidArgumentException");
  EXPECT_EQ(fromSubclass.reason, "*** -count only defined for abstract class.  Define -[Counted count]!");
  Raised fromAbstract = raisedBy([&] { KSRequestConcreteImplementation(object, ks::sel<"count">(), Counted::class_()); });
  EXPECT_EQ(fromAbstract.reason,
            "*** -count cannot be sent to an abstract object of class Counted: Create a concrete instance!");

  Raised nullSelector = raisedBy([&] { object->performSelector(nullptr); });
  EXPECT_EQ(nullSelector.name, "KSInvalidArgumentException");
  EXPECT_EQ(nullSelector.reason, "*** -[Counted performSelector:]: null selector");
  Raised unknown = raisedBy([&] { object->doesNotRecognizeSelector(ks::sel<"frobnicate">()); });
  EXPECT_EQ(unknown.reason, "*** -[Counted frobnicate]: selector not recognized");
  object->release();
}

TEST(RootObject, SmallHelpers) {
  struct Log2 {
    uint32_t in, out;
  } logs[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {1024, 10}, {0xFFFFFFFFu, 31}};
  for (const Log2& l : logs) EXPECT_EQ(KSLog2(l.in), l.out) << l.in;
  const uint32_t sorted[] = {1, 3, 5};
  struct Search {
    uint32_t key, index;
  } searches[] = {{0, 0}, {1, 0}, {2, 1}, {5, 2}, {6, 3}};
  for (const Search& s : searches) EXPECT_EQ(_KSFastBSearchInt(sorted, 3, s.key), s.index) << s.key;
  char buffer[32] = "a";
  EXPECT_STREQ(_KSFastMultiCStringConcat(buffer, "bc", "", "d", static_cast<char*>(nullptr)), "abcd");

  char path[64];
  ostest::ScopedVariable root("TARVO_ROOT", "/opt/tarvo");
  EXPECT_TRUE(_KSKeelsonResourceCPath(path, sizeof path));
  EXPECT_STREQ(path, "/opt/tarvo/Frameworks/Keelson.framework/Resources");
  EXPECT_FALSE(_KSKeelsonResourceCPath(path, 16));  // too long for the buffer: refused, not cut
  EXPECT_STREQ(path, "");
}

TEST(RuntimeGlue, SelectorsClassesAndImplementations) {
  EXPECT_EQ(cTextOrNil(KSStringFromSelector(ks::sel<"objectAtIndex:">())), "objectAtIndex:");
  EXPECT_EQ(KSSelectorFromString(KSStringFromSelector(ks::sel<"count">())), ks::sel<"count">());
  Raised nilSelector = raisedBy([] { KSStringFromSelector(nullptr); });
  EXPECT_EQ(nilSelector.reason, "*** KSStringFromSelector(): 0 selector");

  EXPECT_EQ(KSClassFromString(KSStringFromClass(Counted::class_())), Counted::class_());
  KSString* substitute = KSStringFromSelector(sel_registerName("Substitute"));
  EXPECT_EQ(KSClassFromString(substitute), nil);
  _KSAltClassNameFromString = altClass;
  EXPECT_EQ(KSClassFromString(substitute), Counted::class_());
  _KSAltClassNameFromString = nullptr;

  Counted* object = newCounted();
  EXPECT_EQ(_KSIMPForObjectAndSelector(object, ks::sel<"noSuchThing">()), obrt_msgSend);
  EXPECT_EQ(_KSImplementationForObjectAndSelector(object, "noSuchThing"), nullptr);
  EXPECT_EQ(_KSImplementationForObjectAndSelector(object, "retain"), class_lookupMethod(object->isa, ks::sel<"retain">()));
  object->release();
}

TEST(RuntimeGlue, DeclaredDescriptionsWinOverImplementedOnes) {
  // retain is implemented as "@16@0:8"; a protocol may declare it otherwise.
  Protocol* declaring = ks::defineProtocol("TestDeclaresRetain", {}, {ks::describe<id(id, SEL, int)>("retain")});
  class_addProtocols(Counted::class_(), ks::makeProtocolList({declaring}));
  obrt_method_description* d = _KSMethodDescriptionForSelector(Counted::class_(), ks::sel<"retain">());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->types, "@24@0:8i16");
  obrt_method_description* implemented = _KSMethodDescriptionForSelector(Counted::class_(), ks::sel<"release">());
  ASSERT_NE(implemented, nullptr);
  EXPECT_STREQ(implemented->types, "v16@0:8");
  EXPECT_EQ(_KSMethodDescriptionForSelector(Counted::class_(), ks::sel<"noSuchThing">()), nullptr);
}

TEST(RootObject, UnknownMessagesReachForward) {
  Counted* object = newCounted();
  Raised toObject = raisedBy([&] { ks::send<id>(object, ks::sel<"frobnicate:">(), 3); });
  // No signature for it: the root's forward:: gives up through doesNotRecognizeSelector:.
  EXPECT_EQ(toObject.name, "KSInvalidArgumentException");
  EXPECT_EQ(toObject.reason, "*** -[Counted frobnicate:]: selector not recognized");

  // A proxy's forward:: is the root's once the proxy class is initialized:
  // it asks the proxy for a signature, which the abstract proxy refuses.
  id proxy = KSProxy::class_()->alloc();
  Raised toProxy = raisedBy([&] { ks::send<double>(proxy, ks::sel<"frobnicate:">(), 1.5); });
  EXPECT_EQ(toProxy.reason, "*** -[KSProxy methodSignatureForSelector:] called!");
  EXPECT_TRUE(ks::send<BOOL>(proxy, ks::sel<"willForwardSelector:">(), ks::sel<"frobnicate:">()));
  EXPECT_FALSE(ks::send<BOOL>(proxy, ks::sel<"willForwardSelector:">(), ks::sel<"retain">()));
  EXPECT_TRUE(ks::send<BOOL>(proxy, ks::sel<"isProxy">()));
  ks::send<void>(proxy, ks::sel<"release">());
  object->release();
}

TEST(RootObject, IndentsAndBooleanWords) {
  EXPECT_EQ(cTextOrNil(_KSIndentSpace(5)), std::string(20, ' '));
  EXPECT_EQ(cTextOrNil(_KSIndentSpace(2)), "        ");
  EXPECT_EQ(_KSIndentSpace(5), _KSIndentSpace(5));  // cached
  ASSERT_NE(_KSIndentStrings, nullptr);
  ASSERT_GE(_KSIndentStrings->count(), 6u);
  EXPECT_EQ(_KSIndentStrings->objectAtIndex(5), static_cast<id>(_KSIndentSpace(5)));
  struct Case {
    const char* word;
    BOOL yes;
  } cases[] = {{"YES", YES}, {"Yes", YES}, {"y", YES}, {"1", NO}, {"yesterday", NO}, {"", NO}, {"no", NO}};
  for (const Case& c : cases) {
    KSString* s = KSStringFromSelector(sel_registerName(c.word));
    EXPECT_EQ(KSBOOLFromString(s), c.yes) << c.word;
  }
}
