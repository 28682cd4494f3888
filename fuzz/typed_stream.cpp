// Fuzz target for the typed-stream reader: arbitrary bytes unarchived with
// the base library's classes allowed (strings, arrays, dictionaries, sets,
// counted sets, data and attributed strings, mutable or not, values and
// numbers, dates and time zones, date formatters and language contexts). A
// malformed archive must end in an exception; nothing may read outside the
// archive, reach freed memory, allocate without bound or recurse without
// bound.
// Leak detection is off while an archive is read: an archive may describe a
// reference cycle, which reference counting leaks by design; the inputs
// that once leaked through a fault are replayed with leak detection on by
// the unit tests (keelson/objects/tests/archive_corpus_test.cpp).
#include <cstdint>
#include <cstring>

#include <sanitizer/lsan_interface.h>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSLog.h"

namespace {

BOOL baseClassesOnly(const char* name) {
  static const char* const allowed[] = {"KSObject",       "KSString",       "KSMutableString",     "KSArray",
                                        "KSMutableArray", "KSDictionary",   "KSMutableDictionary", "KSData",
                                        "KSMutableData",  "KSSet",          "KSMutableSet",        "KSCountedSet",
                                        "KSValue",        "KSNumber",       "KSValueDecoder",
                                        "KSAttributedString", "KSMutableAttributedString",
                                        "KSDate",         "KSTimeZone",     "KSCalendarDate",
                                        "KSCharacterSet", "KSImmutableRangeCharacterSet",
                                        "KSImmutableStringCharacterSet", "KSBuiltinCharacterSet",
                                        "KSFormatter",    "KSDateFormatter", "KSLanguageContext"};
  for (const char* a : allowed)
    if (strcmp(a, name) == 0) return YES;
  return NO;
}

const bool configured = [] {
  KSSetUnarchiverClassFilter(baseClassesOnly);
  // The extra-data line would be written for most inputs.
  _KSSetLogCStringFunction([](const char*, uint32_t, BOOL) {});
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  __lsan_disable();
  {
    ks::AutoreleasePool pool;
    KSData* archive = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
    KS_DURING
      KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    KS_HANDLER
    KS_ENDHANDLER
  }
  __lsan_enable();
  return 0;
}
