// Typed results and checked conversions between faces: constructors, alloc,
// init, retain, autorelease, copy and mutableCopy answer the face the
// caller expects without a cast, and ks::as converts only what the class
// chain allows.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "objects_fixtures.h"

namespace {

// A constructor declared once in KSArray answers the face it is sent through.
static_assert(std::is_same_v<decltype(KSArray::class_()->array()), KSArray*>);
static_assert(std::is_same_v<decltype(KSMutableArray::class_()->array()), KSMutableArray*>);
static_assert(std::is_same_v<decltype(KSMutableString::class_()->stringWithCString("")), KSMutableString*>);
static_assert(std::is_same_v<decltype(KSMutableDictionary::class_()->dictionary()), KSMutableDictionary*>);
static_assert(std::is_same_v<decltype(Counted::class_()->alloc()), Counted*>);
static_assert(std::is_same_v<decltype(Counted::class_()->allocWithZone(nullptr)), Counted*>);
static_assert(std::is_same_v<decltype(Counted::class_()->alloc()->init()), Counted*>);
static_assert(std::is_same_v<decltype(KSMutableArray::class_()->alloc()->initWithArray(nullptr)), KSMutableArray*>);
static_assert(std::is_same_v<decltype(std::declval<Counted*>()->retain()), Counted*>);
static_assert(std::is_same_v<decltype(std::declval<Counted*>()->autorelease()), Counted*>);
static_assert(std::is_same_v<decltype(std::declval<KSMutableArray*>()->copy()), KSArray*>);
static_assert(std::is_same_v<decltype(std::declval<KSArray*>()->mutableCopy()), KSMutableArray*>);
static_assert(std::is_same_v<decltype(std::declval<KSMutableString*>()->copy()), KSString*>);
static_assert(std::is_same_v<decltype(std::declval<KSDictionary*>()->mutableCopy()), KSMutableDictionary*>);

struct CountedChild : Counted {
  KS_CLASS_FACE(CountedChild)
};

}  // namespace

KS_CLASS_DEFINITION(CountedChild, Counted);
KS_REGISTER_CLASS(CountedChild, {});

TEST(TypedResults, MakingAndCopyingCollectionsTakesNoCast) {
  KSString* key = KSString::class_()->stringWithCString("key");
  KSMutableString* name = KSMutableString::class_()->stringWithCString("na");
  name->appendString(ks::str<"me">());
  EXPECT_TRUE(name->isKindOfClass(KSMutableString::class_()));

  KSMutableArray* array = KSMutableArray::class_()->array();
  array->addObject(name);
  EXPECT_TRUE(array->isKindOfClass(KSMutableArray::class_()));
  KSArray* frozen = KSAutorelease(array->copy());
  KSMutableArray* thawed = KSAutorelease(frozen->mutableCopy());
  thawed->addObject(key);
  EXPECT_EQ(frozen->count(), 1u);
  EXPECT_EQ(thawed->count(), 2u);

  KSMutableDictionary* dictionary = KSAutorelease(KSMutableDictionary::class_()->alloc()->initWithCapacity(2));
  dictionary->setObject_forKey(frozen, key);
  KSDictionary* copied = KSAutorelease(dictionary->copy());
  EXPECT_EQ(copied->objectForKey(key), frozen);

  KSString* plain = KSAutorelease(name->copy());
  EXPECT_EQ(cTextOrNil(plain), "name");
  KSMutableString* again = KSAutorelease(KSMutableString::class_()->alloc()->initWithString(plain));
  again->appendString(key);
  EXPECT_EQ(cTextOrNil(again), "namekey");
}

TEST(TypedResults, AsChecksTheClassChain) {
  Counted* counted = KSAutorelease(Counted::class_()->alloc()->init());
  CountedChild* child = KSAutorelease(CountedChild::class_()->alloc()->init());
  KSString* string = KSString::class_()->stringWithCString("x");
  struct Case {
    const char* what;
    id object;
    Counted* expected;
    const char* reason;  // null: no raise
  } cases[] = {
      {"nil", nil, nullptr, nullptr},
      {"an instance of the class", counted, counted, nullptr},
      {"an instance of a subclass", child, child, nullptr},
      {"an unrelated object", string, nullptr, "is not a kind of Counted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counted* answer = nullptr;
    Raised raised = raisedBy([&] { answer = ks::as<Counted>(c.object); });
    if (c.reason) {
      EXPECT_EQ(raised.name, "KSInvalidArgumentException");
      EXPECT_NE(raised.reason.find(c.reason), std::string::npos) << raised.reason;
      EXPECT_NE(raised.reason.find(c.object->isa->name), std::string::npos) << raised.reason;
    } else {
      EXPECT_EQ(raised.name, "");
      EXPECT_EQ(answer, c.expected);
    }
  }
}

TEST(TypedResults, AsClassChecksTheSuperclassChain) {
  Class child = CountedChild::class_();
  EXPECT_EQ(static_cast<Class>(ks::asClass<Counted>(child)), child);
  EXPECT_EQ(ks::asClass<Counted>(nullptr), nullptr);
  Raised raised = raisedBy([] { ks::asClass<Counted>(KSObject::class_()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "KSObject is not a kind of Counted");
}
