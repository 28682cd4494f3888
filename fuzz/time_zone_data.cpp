// Fuzz target for the reader of zone-information data: arbitrary bytes (of
// any version, footer rule included) made into a zone, then offsets,
// abbreviations and flags looked up at instants spread over the whole range
// of dates. Bad data must give nil; nothing may read outside the data.
#include <cstdint>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSConstantString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSTimeZone* zone =
      KSTimeZone::class_()->allocWithZone(nullptr)->initWithExactName_data(ks::str<"Fuzz/Zone">(), bytes);
  if (!zone) return 0;
  const double instants[] = {-1e300, KSDistantPastInterval, -3e9, -1, 0, 1.5, 1.2e9, 3e9, 1.1e10,
                             KSDistantFutureInterval, 1e300};
  for (double t : instants) {
    KSDate* date = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(t);
    zone->secondsFromGMTForDate(date);
    zone->abbreviationForDate(date)->length();
    zone->isDaylightSavingTimeForDate(date);
  }
  zone->release();
  return 0;
}
