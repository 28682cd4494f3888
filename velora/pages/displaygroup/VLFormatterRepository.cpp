// The methods of VLFormatterRepository.
#include "velora/pages/displaygroup/VLFormatterRepository.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"

namespace {

// Made by +initialize and never freed.
KSMutableDictionary* theNumberFormatters = nullptr;
KSMutableDictionary* theDateFormatters = nullptr;
KSLock* theGlobalLock = nullptr;

struct Locked {
  Locked() { theGlobalLock->lock(); }
  ~Locked() { theGlobalLock->unlock(); }
};

void initialize(Class cls, SEL) {
  if (cls != VLFormatterRepository::class_() || theGlobalLock) return;
  theGlobalLock = KSLock::class_()->alloc()->init();
  theNumberFormatters = KSMutableDictionary::class_()->alloc()->init();
  theDateFormatters = KSMutableDictionary::class_()->alloc()->init();
}

// The number formatter a thread found last, with an immutable copy of its
// format: a page formats value after value with one format, and each look-up
// under the shared lock made the threads take turns. A formatter stays in
// the repository for good, so the one kept here is never freed; the format
// is compared by its copy's address (an immutable string's copy is itself)
// or else by its text, so a mutable format changed since is not mistaken
// for the one kept.
struct LastNumberFormatter {
  KSString* format = nullptr;
  KSNumberFormatter* formatter = nullptr;
  ~LastNumberFormatter() { KSRelease(format); }
};
thread_local LastNumberFormatter lastNumberFormatter;

KSNumberFormatter* numberFormatter(Class, SEL, KSString* format) {
  LastNumberFormatter& last = lastNumberFormatter;
  if (format && last.format && (format == last.format || format->isEqualToString(last.format)))
    return last.formatter;
  KSNumberFormatter* found;
  {
    Locked held;
    found = ks::as<KSNumberFormatter>(theNumberFormatters->objectForKey(format));
    if (!found) {
      found = KSNumberFormatter::class_()->alloc()->init();
      found->setFormat(format);
      theNumberFormatters->setObject_forKey(found, format);
      found->release();
    }
  }
  if (format) {
    KSString* kept = ks::as<KSString>(format->copy());
    KSRelease(last.format);
    last.format = kept;
    last.formatter = found;
  }
  return found;
}

KSDateFormatter* dateFormatter(Class, SEL, KSString* format) {
  Locked held;
  auto* found = ks::as<KSDateFormatter>(theDateFormatters->objectForKey(format));
  if (!found) {
    found = KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(format, YES);
    theDateFormatters->setObject_forKey(found, format);
    found->release();
  }
  return found;
}

}  // namespace

KS_CLASS_DEFINITION(VLFormatterRepository, KSObject);
KS_REGISTER_CLASS(VLFormatterRepository, {},
                  {ks::method<initialize>("initialize"),
                   ks::method<numberFormatter>("numberFormatterForFormatString:"),
                   ks::method<dateFormatter>("dateFormatterForFormatString:")});
