// The date formatter: writing through the calendar-format writer in the
// local time zone and the user's locale, reading through the calendar-format
// reader and then the natural-language one. Reading never lets an exception
// out: any raise while parsing counts as no date. Archives carry the class
// version, which says whether the flag follows the format.
#include "keelson/text/KSDateFormatter.h"

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Creation.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

KSString* defaultFormat() { return ks::str<"%m/%d/%y">(); }

id init(KSDateFormatter* self, SEL) { return self->initWithDateFormat_allowNaturalLanguage(nil, YES); }

id initWithDateFormat(KSDateFormatter* self, SEL, KSString* format, BOOL flag) {
  self = ks::sendSuper<KSDateFormatter*>(&KSDateFormatter::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_format = format ? format->copyWithZone(nullptr) : defaultFormat();
  self->_naturalLanguage = flag;
  return self;
}

id dateFormat(KSDateFormatter* self, SEL) { return self->_format; }
BOOL allowsNaturalLanguage(KSDateFormatter* self, SEL) { return self->_naturalLanguage; }

id stringForObjectValue(KSDateFormatter* self, SEL, id object) {
  if (!object || !ks::rootFace(object)->isKindOfClass(KSDate::class_())) return nil;
  return ks::as<KSDate>(object)->descriptionWithCalendarFormat_timeZone_locale(
      self->_format, KSTimeZone::class_()->localTimeZone(), ks::userLocale());
}

BOOL getObjectValue(KSDateFormatter* self, SEL, id* result, KSString* string, KSString** error) {
  if (string->isEqualToString(__KSEmptyString)) {
    if (result) *result = nil;
    return YES;
  }
  id date = nil;
  KS_DURING
    id locale = ks::userLocale();
    date = KSCalendarDate::class_()->dateWithString_calendarFormat_locale(string, self->_format, locale);
    // The natural-language reader answers nil for what it cannot read; an
    // exception from the locale lands below: no date.
    if (!date && self->_naturalLanguage)
      date = ks::send<id>(KSDate::class_(), sel<"dateWithNaturalLanguageString:locale:">(), string, locale);
  KS_HANDLER
    date = nil;
  KS_ENDHANDLER
  if (date) {
    if (result) *result = date;
    return YES;
  }
  if (error) *error = ks::formatterMessage(ks::str<"Invalid date string">());
  return NO;
}

void encodeWithCoder(KSDateFormatter* self, SEL, KSCoder* coder) {
  ks::sendSuper<void>(&KSDateFormatter::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
  coder->encodeValuesOfObrtTypes("@c", &self->_format, &self->_naturalLanguage);
}

// Versions above 40 write the format and the flag as one "@c"; from 32 the
// flag follows the format on its own; before, there is no flag.
id initWithCoder(KSDateFormatter* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<KSDateFormatter*>(&KSDateFormatter::_obrt_class, self, sel<"initWithCoder:">(), coder);
  uint32_t version = coder->versionForClassName(ks::str<"KSDateFormatter">());
  // The format is held as it arrives, so a raise (for a foreign object or a
  // short archive) frees it with the formatter.
  if (version > 40) {
    coder->decodeValuesOfObrtTypes("@c", &self->_format, &self->_naturalLanguage);
  } else {
    self->_format = KSRetain(ks::as<KSString>(coder->decodeObject()));
    if (version >= 32) coder->decodeValueOfObrtType_at("c", &self->_naturalLanguage);
  }
  ks::as<KSString>(self->_format);
  if (!self->_format) self->_format = defaultFormat();
  return self;
}

void dealloc(KSDateFormatter* self, SEL) {
  KSRelease(self->_format);
  ks::sendSuper<void>(&KSDateFormatter::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSDateFormatter, KSFormatter);
KS_REGISTER_CLASS(KSDateFormatter,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithDateFormat>("initWithDateFormat:allowNaturalLanguage:"),
                      ks::method<dateFormat>("dateFormat"),
                      ks::method<allowsNaturalLanguage>("allowsNaturalLanguage"),
                      ks::method<stringForObjectValue>("stringForObjectValue:"),
                      ks::method<getObjectValue>("getObjectValue:forString:errorDescription:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&KSDateFormatter::_format>("_format"),
                      ks::ivar<&KSDateFormatter::_naturalLanguage>("_naturalLanguage"),
                      ks::ivar<&KSDateFormatter::_reserved>("_reserved"),
                  });
