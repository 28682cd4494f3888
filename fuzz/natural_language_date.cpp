// Fuzz target for the natural-language date reader: the input is the text,
// read against a fixed base date with the English word lists. The answer
// is a date or nil; the reader may not raise for what the text holds (an
// uncaught raise ends the run), and a date it answers lies in the years a
// calendar date holds.
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSString* text = KSString::class_()->stringWithCString_length(reinterpret_cast<const char*>(data), uint32_t(size));
  KSCalendarDate* base = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
      2001, 1, 3, 0, 0, 0, KSTimeZone::class_()->timeZoneForSecondsFromGMT(0));
  id english = KSLanguageContext::class_()->languageContextWithName(ks::str<"English">());
  if (KSCalendarDate* read = KSCalendarDate::class_()->dateWithNaturalLanguageString_date_locale(text, base, english)) {
    int32_t year = read->yearOfCommonEra();
    fuzzing::check(year >= -32768 && year <= 32768);
  }
  return 0;
}
