// Tests of the null object: every way of getting one answers the same
// object, reference counting cannot free it, and its texts and hash.
#include <gtest/gtest.h>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol_fixtures.h"

namespace null_test {

namespace {

TEST(Null, EveryWayOfGettingOneAnswersTheSharedInstance) {
  ks::AutoreleasePool pool;
  OVNull* shared = OVNull::class_()->null();
  ASSERT_NE(shared, nullptr);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(shared);
  struct Way {
    const char* name;
    id object;
  } ways[] = {
      {"alloc init", OVNull::class_()->alloc()->init()},
      {"allocWithZone", OVNull::class_()->allocWithZone(nullptr)},
      {"null again", OVNull::class_()->null()},
      {"copy", shared->copy()},
      {"retain", shared->retain()},
      {"autorelease", shared->autorelease()},
      {"decoded", KSUnarchiver::class_()->unarchiveObjectWithData(archive)},
  };
  for (const Way& way : ways) EXPECT_EQ(way.object, static_cast<id>(shared)) << way.name;
}

TEST(Null, ReleasingAnyNumberOfTimesLeavesItAlive) {
  OVNull* shared = OVNull::class_()->null();
  for (int i = 0; i < 10; i++) shared->release();
  shared->dealloc();
  EXPECT_EQ(shared->retainCount(), 0xFFFFFFFFu);
  EXPECT_EQ(shared->isa, static_cast<Class>(OVNull::class_()));
  EXPECT_EQ(shared->hash(), 0xFFFFFFFEu);
}

TEST(Null, PrintsAsNullInsideADictionary) {
  ks::AutoreleasePool pool;
  OVNull* shared = OVNull::class_()->null();
  EXPECT_EQ(describe(shared), "<null>");
  KSDictionary* d = KSDictionary::class_()->dictionaryWithObject_forKey(shared, ks::str<"key">());
  EXPECT_NE(describe(d).find("key = <null>"), std::string::npos) << describe(d);
  EXPECT_EQ(shared->valueForKey(ks::str<"anything">()), static_cast<id>(shared));
}

}  // namespace

}  // namespace null_test
