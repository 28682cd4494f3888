// Tests of the private categories on the base classes and of the abstract
// operation check: dictionaries of null values, dictionaries of differing
// entries, and the two texts of an abstract operation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol_fixtures.h"

namespace private_categories_test {

struct AbstractShape : KSObject {
  KS_CLASS_FACE(AbstractShape)
};
struct SquareShape : AbstractShape {
  KS_CLASS_FACE(SquareShape)
};

namespace {

void area(AbstractShape* self, SEL cmd) { _OVRequestConcreteImplementation(self, cmd, AbstractShape::class_()); }
void classArea(Class self, SEL cmd) {
  _OVRequestConcreteImplementation(ks::classAsObject(self), cmd, AbstractShape::class_());
}

TEST(RequestConcreteImplementation, NamesTheAbstractClassOrTheSubclass) {
  ks::AutoreleasePool pool;
  struct Case {
    id receiver;
    const char* reason;
  } cases[] = {
      {AbstractShape::class_()->new_()->autorelease(),
       "*** -area cannot be sent to an abstract object of class AbstractShape: Create a concrete instance!"},
      {SquareShape::class_()->new_()->autorelease(),
       "*** -area only defined for abstract class.  Define -[SquareShape area]!"},
      // A class method's receiver is the class itself.
      {ks::classAsObject(AbstractShape::class_()),
       "*** -area cannot be sent to an abstract object of class AbstractShape: Create a concrete instance!"},
      {ks::classAsObject(SquareShape::class_()),
       "*** -area only defined for abstract class.  Define -[SquareShape area]!"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy([&] { ks::send<void>(c.receiver, ks::sel<"area">()); });
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, c.reason);
  }
}

std::string logged;
void captureLog(const char* text, uint32_t length, BOOL) { logged.append(text, length); }

TEST(LockViolation, IsLoggedWithClassAddressSelectorAndThreadAndDoesNotRaise) {
  ks::AutoreleasePool pool;
  KSObject* object = SquareShape::class_()->new_()->autorelease();
  logged.clear();
  _KSSetLogCStringFunction(captureLog);
  Raised r = raisedBy([&] { _OVBadMultiThreadedAccess(object, ks::sel<"area">(), ks::str<"not locked">()); });
  _KSSetLogCStringFunction(nullptr);
  EXPECT_EQ(r.name, "");
  char address[32];
  snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(ks::pointerBits(object)));
  std::string expectedStart = std::string("OVF lock violation in:[SquareShape<") + address + "> area] Thread:";
  EXPECT_EQ(logged.rfind(expectedStart, 0), 0u) << logged;
  EXPECT_NE(logged.find(": not locked  (break on _OVBadMultiThreadedAccess to see backtrace)"), std::string::npos)
      << logged;
}

TEST(NullValuesDictionary, EveryKeyMapsToNullAndNoKeysAnswerNil) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(KSDictionary::class_()->dictionaryWithNullValuesForKeys(KSArray::class_()->array()), nullptr);
  KSArray* keys = KSArray::class_()->arrayWithObjects(ks::str<"a">(), ks::str<"b">());
  KSMutableDictionary* d = KSDictionary::class_()->dictionaryWithNullValuesForKeys(keys);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(d->objectForKey(ks::str<"a">()), static_cast<id>(OVNull::class_()->null()));
  EXPECT_EQ(d->objectForKey(ks::str<"b">()), static_cast<id>(OVNull::class_()->null()));
  d->setObject_forKey(ks::str<"x">(), ks::str<"c">());  // it is mutable
}

TEST(ExcludingEquivalentValues, KeepsDifferingAndMissingEntriesOnly) {
  ks::AutoreleasePool pool;
  KSDictionary* mine = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      ks::str<"1">(), ks::str<"same">(), ks::str<"2">(), ks::str<"changed">(), ks::str<"3">(), ks::str<"missing">());
  KSDictionary* theirs = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSString::class_()->stringWithCString("1"), ks::str<"same">(), ks::str<"9">(), ks::str<"changed">());
  EXPECT_EQ(mine->dictionaryExcludingEquivalentValuesInDictionary(mine->copy()->autorelease()), nullptr);
  KSMutableDictionary* rest = mine->dictionaryExcludingEquivalentValuesInDictionary(theirs);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->count(), 2u);
  EXPECT_EQ(text(ks::as<KSString>(rest->objectForKey(ks::str<"changed">()))), "2");
  EXPECT_EQ(text(ks::as<KSString>(rest->objectForKey(ks::str<"missing">()))), "3");
}

TEST(PrivateArchiving, NeutralAnswers) {
  ks::AutoreleasePool pool;
  KSObject* object = KSObject::class_()->new_()->autorelease();
  id plist = object->_plistRepresentation();
  ASSERT_TRUE(ks::rootFace(plist)->isKindOfClass(KSMutableDictionary::class_()));
  EXPECT_EQ(ks::as<KSDictionary>(plist)->count(), 0u);
  EXPECT_EQ(object->_awakeFromPlist(plist), static_cast<id>(object));
}

}  // namespace

KS_CLASS_DEFINITION(AbstractShape, KSObject);
KS_REGISTER_CLASS(AbstractShape, {ks::method<area>("area")}, {ks::method<classArea>("area")});
KS_CLASS_DEFINITION(SquareShape, AbstractShape);
KS_REGISTER_CLASS(SquareShape, {});

}  // namespace private_categories_test
