// Calendar formats on several threads at once: the English context and the
// two-digit-year rule are made on first use by whichever thread comes
// first, and a shared date formatter reads and writes for all of them.
#include <gtest/gtest.h>

#include <atomic>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"

namespace {

TEST(CalendarFormatThreads, FirstUseFromManyThreads) {
  ks::AutoreleasePool pool;
  KSDateFormatter* shared = KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(
      ks::str<"%d %b %y">(), NO);
  std::atomic<KSLanguageContext*> seen{nullptr};
  std::atomic<int> wrong{0};
  onThreads(8, [&](int) {
    ks::AutoreleasePool threadPool;
    KSLanguageContext* english = KSLanguageContext::class_()->languageContextWithName(ks::str<"English">());
    KSLanguageContext* expected = nullptr;
    if (!seen.compare_exchange_strong(expected, english) && expected != english) wrong++;
    for (int i = 0; i < 50; i++) {
      id value = nil;
      if (!shared->getObjectValue_forString_errorDescription(&value, ks::str<"25 Dec 99">(), nullptr)) {
        wrong++;
        continue;
      }
      auto* date = ks::as<KSCalendarDate>(value);
      if (date->yearOfCommonEra() != 1999 || date->monthOfYear() != 12) wrong++;
      if (!shared->stringForObjectValue(date)) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  shared->release();
}

}  // namespace
