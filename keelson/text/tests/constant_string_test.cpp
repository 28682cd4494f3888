// Constant strings: records in static data that reference counting leaves
// alone and nothing frees.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"

TEST(ConstantStrings, CountingDoesNothing) {
  KSString* literal = ks::str<"constant">();
  EXPECT_EQ(literal->isa, KSConstantString::class_());
  EXPECT_EQ(literal->retainCount(), 0xFFFFFFFFu);
  for (int i = 0; i < 5; i++) literal->retain();
  for (int i = 0; i < 20; i++) literal->release();
  EXPECT_EQ(literal->retainCount(), 0xFFFFFFFFu);
  EXPECT_EQ(literal->copyWithZone(nullptr), literal);
  KSZone* other = KSCreateZone(0, 0, YES);
  EXPECT_EQ(literal->copyWithZone(other), literal);
  KSRecycleZone(other);
  EXPECT_EQ(ks::str<"constant">(), literal);  // one record per text
}

TEST(ConstantStrings, ReadLikeAnyString) {
  KSString* literal = ks::str<"abc">();
  EXPECT_EQ(literal->length(), 3u);
  EXPECT_EQ(literal->characterAtIndex(1), 'b');
  EXPECT_STREQ(literal->cString(), "abc");
  EXPECT_EQ(literal->description(), literal);
  KSString* built = ks::newCString("abc", 3, nullptr);
  EXPECT_TRUE(literal->isEqualToString(built));
  built->release();
}

TEST(ConstantStrings, BoolsAndDealloc) {
  EXPECT_EQ(KSStringFromBOOL(YES), KSStringFromBOOL(static_cast<BOOL>(7)));
  EXPECT_STREQ(KSStringFromBOOL(YES)->cString(), "YES");
  EXPECT_STREQ(KSStringFromBOOL(NO)->cString(), "NO");

  KSString* literal = ks::str<"survivor">();
  {
    LogCapture log;
    literal->dealloc();
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_EQ(log.captured[0], "*** dealloc called for KSConstantString");
  }
  EXPECT_STREQ(literal->cString(), "survivor");
}
