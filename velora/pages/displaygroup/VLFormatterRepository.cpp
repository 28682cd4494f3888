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

KSNumberFormatter* numberFormatter(Class, SEL, KSString* format) {
  Locked held;
  auto* found = ks::as<KSNumberFormatter>(theNumberFormatters->objectForKey(format));
  if (!found) {
    found = KSNumberFormatter::class_()->alloc()->init();
    found->setFormat(format);
    theNumberFormatters->setObject_forKey(found, format);
    found->release();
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
