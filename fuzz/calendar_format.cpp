// Fuzz target for the readers of dates from outside text: the input is a
// calendar format and a text (split at the first newline; without one each
// is the whole input). The text is read with the format (with no locale,
// and with a locale whose %c, %x and %X formats are the input's own format),
// by the fixed-form reader and by a date formatter; the format also writes
// a fixed date and whatever date was read. No reader may raise for what the
// text holds (an uncaught raise ends the run), loop or recurse without end.
#include <cstdint>
#include <cstring>

#include "fuzz/quiet_log.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSString.h"

namespace {

// Malformed formats and texts would fill the output with log lines.
const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !configured) return 0;
  ks::AutoreleasePool pool;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* newline = memchr(data, '\n', size);
  uint32_t formatLength = newline ? uint32_t(static_cast<const uint8_t*>(newline) - data) : uint32_t(size);
  uint32_t textStart = newline ? formatLength + 1 : 0;
  KSString* format = KSString::class_()->stringWithCString_length(bytes, formatLength);
  KSString* text = KSString::class_()->stringWithCString_length(bytes + textStart, uint32_t(size) - textStart);

  id keys[] = {KSTimeDateFormatString, KSDateFormatString, KSTimeFormatString};
  id values[] = {format, format, format};
  KSDictionary* selfNaming = KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values, keys, 3);

  KSCalendarDate* fixed = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(1e9 + 0.5);
  fixed->descriptionWithCalendarFormat(format);
  fixed->descriptionWithCalendarFormat_locale(format, selfNaming);
  for (id locale : {id(nil), id(selfNaming)}) {
    KSCalendarDate* read = KSCalendarDate::class_()->dateWithString_calendarFormat_locale(text, format, locale);
    if (read) read->descriptionWithCalendarFormat_locale(format, locale);
  }
  if (KSDate* plain = KSDate::class_()->dateWithString(text)) plain->description();

  KSDateFormatter* formatter = KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(format, YES);
  id value = nil;
  KSString* error = nil;
  formatter->getObjectValue_forString_errorDescription(&value, text, &error);
  formatter->stringForObjectValue(value);
  formatter->release();
  return 0;
}
