// Dates and zones shared between threads: the inline reference counts of a
// concrete date, a calendar date and a zone under their locks, and the
// default and system zones replaced while other threads read them.
#include <gtest/gtest.h>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"

namespace {

TEST(DateThreads, SharedDatesAndZonesKeepTheirCounts) {
  ks::AutoreleasePool pool;
  KSDate* date = KSDate::class_()->allocWithZone(nullptr)->initWithTimeIntervalSinceReferenceDate(5);
  KSTimeZone* zone = KSRetain(KSTimeZone::class_()->timeZoneWithName(ks::str<"Europe/Berlin">()));
  KSCalendarDate* calendar = static_cast<KSCalendarDate*>(
      KSCalendarDate::class_()->allocWithZone(nullptr)->initWithTimeIntervalSinceReferenceDate(5));
  uint32_t before[3] = {date->retainCount(), zone->retainCount(), calendar->retainCount()};
  onThreads(8, [&](int) {
    for (int i = 0; i < 2000; i++) {
      date->retain();
      zone->retain();
      calendar->retain();
      date->release();
      zone->release();
      calendar->release();
    }
  });
  EXPECT_EQ(date->retainCount(), before[0]);
  EXPECT_EQ(zone->retainCount(), before[1]);
  EXPECT_EQ(calendar->retainCount(), before[2]);
  date->release();
  zone->release();
  calendar->release();
}

TEST(DateThreads, DefaultZoneReplacedWhileRead) {
  ks::AutoreleasePool pool;
  KSTimeZone* saved = KSRetain(KSTimeZone::class_()->defaultTimeZone());
  KSTimeZone* tokyo = KSRetain(KSTimeZone::class_()->timeZoneWithName(ks::str<"Asia/Tokyo">()));
  KSTimeZone* local = KSTimeZone::class_()->localTimeZone();
  KSDate* date = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(0);
  std::atomic<int> wrong{0};
  onThreads(8, [&](int t) {
    ks::AutoreleasePool threadPool;
    for (int i = 0; i < 200; i++) {
      if (t == 0) {
        KSTimeZone::class_()->setDefaultTimeZone(i % 2 ? tokyo : nil);
        KSTimeZone::class_()->resetSystemTimeZone();
      } else {
        int32_t offset = local->secondsFromGMTForDate(date);
        if (offset != 32400 && offset != KSTimeZone::class_()->systemTimeZone()->secondsFromGMTForDate(date))
          wrong++;
      }
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  KSTimeZone::class_()->setDefaultTimeZone(saved);
  KSRelease(saved);
  KSRelease(tokyo);
}

}  // namespace
