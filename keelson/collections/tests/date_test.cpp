// Tests of KSDate: comparison and the choice of earlierDate:/laterDate:,
// the hash (defined for every interval), the 1970 conversions, the distant
// dates as never-freed sentinels, and an archive round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"

namespace {

class DateTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSDate* at(double t) { return KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(t); }
  static KSDate* future() { return KSDate::class_()->distantFuture(); }
  static KSDate* past() { return KSDate::class_()->distantPast(); }
};

TEST_F(DateTest, CompareAndChoice) {
  KSDate* a = at(10);
  KSDate* same = at(10);
  KSDate* later = at(11);
  struct Case {
    const char* what;
    KSDate* x;
    KSDate* y;
    int compare;
    KSDate* earlier;
    KSDate* laterOne;
  } cases[] = {
      {"equal intervals answer the argument", a, same, 0, same, same},
      {"later argument", a, later, -1, a, later},
      {"earlier argument", later, a, 1, a, later},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.x->compare(c.y), c.compare) << c.what;
    EXPECT_EQ(c.x->earlierDate(c.y), c.earlier) << c.what;
    EXPECT_EQ(c.x->laterDate(c.y), c.laterOne) << c.what;
    EXPECT_EQ(bool(c.x->isEqual(c.y)), c.compare == 0) << c.what;
  }
}

TEST_F(DateTest, HashTruncatesInsideTheRangeAndIsDefinedOutside) {
  struct Case {
    double t;
    uint32_t hash;
  } cases[] = {{1.9, 1}, {-1.9, uint32_t(-1)}, {0, 0}, {2147483647.5, 2147483647u}, {-2147483648.5, 0x80000000u}};
  for (const Case& c : cases) EXPECT_EQ(at(c.t)->hash(), c.hash) << c.t;
  // Out of the 32-bit range (UndefinedBehaviorSanitizer would stop a plain
  // conversion): defined, and not all the same.
  double outside[] = {KSDistantFutureInterval, KSDistantPastInterval, 1e300, -1e300,
                      std::numeric_limits<double>::infinity(), std::nan("")};
  EXPECT_NE(future()->hash(), past()->hash());
  for (double t : outside) EXPECT_EQ(at(t)->hash(), at(t)->hash()) << t;
  EXPECT_NE(at(1e300)->hash(), at(-1e300)->hash());
}

TEST_F(DateTest, Conversions1970) {
  EXPECT_EQ(at(0)->timeIntervalSince1970(), 978307200.0);
  EXPECT_EQ(KSDate::class_()->dateWithTimeIntervalSince1970(0)->timeIntervalSinceReferenceDate(), -978307200.0);
  KSDate* d = KSDate::class_()->allocWithZone(nullptr)->initWithTimeIntervalSince1970(978307201.5);
  EXPECT_EQ(d->timeIntervalSinceReferenceDate(), 1.5);
  EXPECT_EQ(d->getClass(), KSConcreteDate::class_());
  d->release();
  EXPECT_EQ(at(5)->addTimeInterval(2.5)->timeIntervalSinceReferenceDate(), 7.5);
  EXPECT_EQ(KSDate::class_()->dateWithTimeInterval_sinceDate(3, at(4))->timeIntervalSinceReferenceDate(), 7);
  EXPECT_EQ(at(9)->timeIntervalSinceDate(at(4)), 5);
}

TEST_F(DateTest, DistantDatesAreSharedSentinels) {
  EXPECT_EQ(future(), KSDate::class_()->distantFuture());
  EXPECT_EQ(future()->timeIntervalSinceReferenceDate(), 63113990400.0);
  EXPECT_EQ(past()->timeIntervalSinceReferenceDate(), -63113817600.0);
  EXPECT_EQ(future()->retainCount(), 0xFFFFFFFFu);
  for (int i = 0; i < 3; i++) future()->release();
  EXPECT_EQ(future()->timeIntervalSinceReferenceDate(), 63113990400.0);
  KSDate* now = KSDate::class_()->date();
  struct Case {
    const char* what;
    KSDate* x;
    KSDate* y;
    int compare;
  } cases[] = {{"future, now", future(), now, 1},  {"past, now", past(), now, -1},
               {"future, itself", future(), future(), 0}, {"past, future", past(), future(), -1},
               {"now, future", now, future(), -1}, {"now, past", now, past(), 1}};
  for (const Case& c : cases) EXPECT_EQ(c.x->compare(c.y), c.compare) << c.what;
  EXPECT_EQ(future()->laterDate(now), future());
  EXPECT_EQ(past()->earlierDate(now), past());
  EXPECT_EQ(future()->earlierDate(now), now);
  EXPECT_FALSE(future()->isEqualToDate(at(63113990400.0)));
}

TEST_F(DateTest, ArchiveRoundTrip) {
  for (double t : {0.0, -1.25, 123456789.125}) {
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(at(t));
    auto* back = ks::as<KSDate>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
    ASSERT_NE(back, nil);
    EXPECT_TRUE(back->isEqualToDate(at(t))) << t;
  }
}

TEST_F(DateTest, DateWithDateIsOfTheReceivingClass) {
  KSDate* d = KSConcreteDate::class_()->dateWithDate(at(4));
  EXPECT_NE(d, at(4));
  EXPECT_EQ(d->timeIntervalSinceReferenceDate(), 4);
}

}  // namespace
