// Fuzz target for the typed-stream reader: arbitrary bytes unarchived with
// the base library's classes allowed (strings, arrays, dictionaries, sets,
// counted sets, data and attributed strings, mutable or not, values and
// numbers, decimal numbers, dates and time zones, date formatters,
// language contexts and URLs). A malformed archive must end in an
// exception; nothing may read outside the archive, reach freed memory,
// allocate without bound or recurse without bound.
// Leak detection is off while an archive is read: an archive may describe a
// reference cycle, which reference counting leaks by design; the inputs
// that once leaked through a fault are replayed with leak detection on by
// the unit tests (keelson/objects/tests/archive_corpus_test.cpp).
#include "fuzz/archive_fuzzing.h"

namespace {

const char* const kBaseClasses[] = {"KSObject",       "KSString",       "KSMutableString",     "KSArray",
                                    "KSMutableArray", "KSDictionary",   "KSMutableDictionary", "KSData",
                                    "KSMutableData",  "KSSet",          "KSMutableSet",        "KSCountedSet",
                                    "KSValue",        "KSNumber",       "KSValueDecoder",
                                    "KSAttributedString", "KSMutableAttributedString",
                                    "KSDate",         "KSTimeZone",     "KSCalendarDate",
                                    "KSCharacterSet", "KSImmutableRangeCharacterSet",
                                    "KSImmutableStringCharacterSet", "KSBuiltinCharacterSet",
                                    "KSFormatter",    "KSDateFormatter", "KSLanguageContext",
                                    "KSDecimalNumberPlaceholder", "KSNumberFormatter", "KSURL", "KSAbsoluteURL"};

const bool configured = fuzzing::configureTypedStreamReading(kBaseClasses);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  fuzzing::readTypedStream(data, size, [](KSData* archive) { KSUnarchiver::class_()->unarchiveObjectWithData(archive); });
  return 0;
}
