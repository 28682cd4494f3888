// Dates and zones shared between threads: the inline reference counts of a
// concrete date, a calendar date and a zone under their locks, the default
// and system zones replaced while other threads read them, and a name
// table rewritten while other threads map names through it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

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

TEST(DateThreads, NameTableRewrittenWhileRead) {
  ks::AutoreleasePool pool;
  char made[] = "/tmp/tz_threads_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  std::string root = made, dir = root + "/Frameworks/Keelson.framework/Resources/TimeZoneInfo";
  std::filesystem::create_directories(dir);
  std::string table = dir + "/OldTZToNewTZ.table";
  // Each version a new file renamed over the table: a reader sees one
  // version or the other, never half of one.
  auto write = [&](int version) {
    std::string written = table + ".new";
    FILE* f = fopen(written.c_str(), "w");
    if (!f) return;
    fprintf(f, "{ \"Old/Zone\" = \"%s\"; }\n", version % 2 ? "Europe/Prague" : "Europe/Berlin");
    fclose(f);
    rename(written.c_str(), table.c_str());
  };
  write(0);
  const char* saved = getenv("TARVO_ROOT");
  std::string savedRoot = saved ? saved : "";
  setenv("TARVO_ROOT", root.c_str(), 1);
  std::atomic<int> wrong{0};
  onThreads(8, [&](int t) {
    ks::AutoreleasePool threadPool;
    for (int i = 0; i < 200; i++) {
      if (t == 0) {
        write(i + 1);
        continue;
      }
      ks::AutoreleasePool each;
      KSString* name = KSTimeZone::class_()->replacementTimeZoneNameForName(ks::str<"Old/Zone">());
      if (!name->isEqualToString(ks::str<"Europe/Prague">()) && !name->isEqualToString(ks::str<"Europe/Berlin">()))
        wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  // The last version written (200, even) is the one read from now on.
  EXPECT_TRUE(KSTimeZone::class_()->replacementTimeZoneNameForName(ks::str<"Old/Zone">())
                  ->isEqualToString(ks::str<"Europe/Berlin">()));
  setenv("TARVO_ROOT", savedRoot.c_str(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
