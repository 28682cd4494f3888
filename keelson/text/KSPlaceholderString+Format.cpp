// The category Format on KSPlaceholderString: a formatted immutable string
// is made in a mutable string, which then hands over its gap buffer as the
// result without copying the text. Like every placeholder initializer it
// leaves the placeholder as it was and answers a new string.
#include "keelson/text/KSConcreteMutableString.h"
#include "keelson/text/KSPlaceholderString.h"

namespace {

id initWithFormatLocaleArguments(KSPlaceholderString* self, SEL, KSString* format, id locale, KSArgList arguments) {
  struct Building {
    KSConcreteMutableString* string;
    ~Building() { KSRelease(string); }
  } building{ks::as<KSConcreteMutableString>(
      KSAllocateObject(KSConcreteMutableString::class_(), 0, self->zoneForString))};
  building.string->initWithCapacity(100);
  building.string->setStringWithFormat_locale_arguments(format, locale, arguments);
  KSConcreteMutableString* done = building.string;
  building.string = nullptr;
  return done->_copyAndRelease();
}

}  // namespace

KS_REGISTER_CATEGORY(KSPlaceholderString, Format,
                     {ks::method<initWithFormatLocaleArguments>("initWithFormat:locale:arguments:")});
