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
//
// Every look-up reads the pair, which is plain data in the thread's static
// block; the copy is released when the thread ends by the owner below,
// which the look-ups that keep a new pair alone reach.
struct LastNumberFormatter {
  KSString* format;
  KSNumberFormatter* formatter;
};
thread_local constinit LastNumberFormatter lastNumberFormatter{};

struct LastNumberFormatterOwner {
  // Keeps format (an immutable copy, handed over) and formatter as the
  // thread's pair, releasing the copy kept before.
  void keep(KSString* format, KSNumberFormatter* formatter) {
    KSString* old = lastNumberFormatter.format;
    lastNumberFormatter = {format, formatter};
    KSRelease(old);
  }
  ~LastNumberFormatterOwner() { keep(nullptr, nullptr); }
};
thread_local LastNumberFormatterOwner lastNumberFormatterOwner;

KSNumberFormatter* numberFormatter(Class, SEL, KSString* format) {
  const LastNumberFormatter& last = lastNumberFormatter;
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
  if (format) lastNumberFormatterOwner.keep(ks::as<KSString>(format->copy()), found);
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
