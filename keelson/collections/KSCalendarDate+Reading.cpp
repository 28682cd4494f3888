// Reading a calendar date from text with a calendar format: one scanner on
// the text and one on the format walk side by side, each directive reading
// its field, and the fields completed into a date. Text from users must
// never raise out of here for what it holds: a month outside 1-12, a day
// of the year outside 1-366 or an offset beyond 32 bits is no date, and
// %c, %x and %X expand once (the directives inside an expansion fail).
// Exceptions from the collaborators (a locale's short name array) pass.
#include <cstdlib>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSCalendarFormat.h"
#include "keelson/collections/KSGregorian.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

// The fields as read; 0 (and -1 for the year and offset) means not read.
struct Fields {
  int32_t year = -1;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0, dayOfYear = 0;
  KSString* zoneName = nil;
  int32_t offset = -1;
};

void skipWhitespace(KSScanner* s) {
  KSString* string = s->string();
  KSCharacterSet* skip = s->charactersToBeSkipped();
  uint32_t at = s->scanLocation(), n = string->length();
  while (skip && at < n && skip->characterIsMember(string->characterAtIndex(at))) at++;
  s->setScanLocation(at);
}

class Reader {
 public:
  Reader(KSString* text, KSString* format, id locale)
      : text_(KSScanner::class_()->scannerWithString(text)),
        format_(KSScanner::class_()->scannerWithString(format)),
        locale_(locale),
        system_(KSLanguageContext::class_()->systemLanguageContext()) {}

  bool read(Fields& f) {
    for (;;) {
      if (format_->isAtEnd()) return true;
      if (text_->isAtEnd()) return false;
      skipWhitespace(text_);
      if (text_->isAtEnd()) return false;
      if (format_->scanString_intoString(ks::str<"%">(), nullptr)) {
        uint32_t at = format_->scanLocation();
        KSString* format = format_->string();
        if (at == format->length()) return false;
        unichar c = format->characterAtIndex(at);
        if (c == 'c' || c == 'x' || c == 'X') {
          if (!expand(c, at)) return false;
          continue;
        }
        if (!directive(c, f)) return false;
        format_->setScanLocation(at + 1);
        continue;
      }
      // A literal character must be the text's next one.
      if (textChar() != format_->string()->characterAtIndex(format_->scanLocation())) return false;
      format_->setScanLocation(format_->scanLocation() + 1);
      text_->setScanLocation(text_->scanLocation() + 1);
    }
  }

 private:
  // The next character of the text; the text is not at its end here.
  unichar textChar() { return text_->string()->characterAtIndex(text_->scanLocation()); }

  // The format becomes the directive's expansion followed by the rest of
  // the format. Positions before expansionEnd_ are inside an expansion.
  bool expand(unichar c, uint32_t at) {
    if (at < expansionEnd_) return false;
    KSString* expansion = ks::calendar::expansion(locale_, char(c));
    KSString* rest = format_->string()->substringFromIndex(at + 1);
    expansionEnd_ = expansion ? expansion->length() : 0;
    format_ = KSScanner::class_()->scannerWithString(expansion ? expansion->stringByAppendingString(rest) : rest);
    return true;
  }

  // The index of the first name of the array the text starts with, or -1.
  int name(KSString* key, uint32_t count) {
    KSArray* names = ks::calendar::names(locale_, key, system_);
    for (uint32_t i = 0; i < count; i++)
      if (text_->scanString_intoString(ks::as<KSString>(names->objectAtIndex(i)), nullptr)) return int(i);
    return -1;
  }

  bool decimal(uint32_t most, int* value) { return text_->_scanDecimal_into(most, value); }

  bool directive(unichar c, Fields& f) {
    switch (c) {
      case '%':
        if (textChar() != '%') return false;
        text_->setScanLocation(text_->scanLocation() + 1);
        return true;
      case 'a': return name(KSShortWeekDayNameArray, 7) >= 0;
      case 'A': return name(KSWeekDayNameArray, 7) >= 0;
      case 'b':
      case 'B': {
        int month = name(c == 'b' ? KSShortMonthNameArray : KSMonthNameArray, 12);
        if (month < 0) return false;
        f.month = month + 1;
        return true;
      }
      case 'd': return decimal(2, &f.day);
      case 'e': return text_->scanInt(&f.day);
      case 'F': return decimal(3, &f.milliseconds);
      case 'H':
      case 'I': return decimal(2, &f.hour);
      case 'j': return text_->scanInt(&f.dayOfYear);
      case 'm': return decimal(2, &f.month);
      case 'M': return decimal(2, &f.minute);
      case 'S': return decimal(2, &f.second);
      case 'p': {
        KSArray* designations = ks::calendar::names(locale_, KSAMPMDesignation, system_);
        if (text_->scanString_intoString(ks::as<KSString>(designations->objectAtIndex(1)), nullptr)) {
          if (f.hour <= 11) f.hour += 12;
          return true;
        }
        if (!text_->scanString_intoString(ks::as<KSString>(designations->objectAtIndex(0)), nullptr)) return false;
        if (f.hour == 12) f.hour = 0;
        return true;
      }
      case 'w':
        if (textChar() < '0' || textChar() > '6') return false;
        text_->setScanLocation(text_->scanLocation() + 1);
        return true;
      case 'y': {
        int y;
        if (!decimal(2, &y)) return false;
        f.year = ks::calendar::yearFromTwoDigits(y);
        return true;
      }
      case 'Y': {
        int y;
        if (!decimal(4, &y) || y == 0) return false;
        f.year = y;
        return true;
      }
      case 'Z': {
        KSCharacterSet* blanks = KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet();
        return text_->scanUpToCharactersFromSet_intoString(blanks, &f.zoneName);
      }
      case 'z': {
        int v;
        if (!text_->scanInt(&v)) return false;
        int64_t a = std::llabs(int64_t(v));
        int64_t seconds = (a / 100 * 3600 + a % 100 * 60) * (v < 0 ? -1 : 1);
        // A saturated number is no offset a zone can have.
        if (seconds < INT32_MIN || seconds > INT32_MAX) return false;
        f.offset = int32_t(seconds);
        return true;
      }
      default: return false;
    }
  }

  KSScanner* text_;
  KSScanner* format_;
  id locale_;
  KSLanguageContext* system_;
  uint32_t expansionEnd_ = 0;
};

KSTimeZone* zoneOf(const Fields& f) {
  if (f.zoneName) {
    KSTimeZone* zone = KSTimeZone::class_()->timeZoneWithName(f.zoneName);
    return zone ? zone : KSTimeZone::class_()->timeZoneWithAbbreviation(f.zoneName);
  }
  if (f.offset != -1) return KSTimeZone::class_()->timeZoneForSecondsFromGMT(f.offset);
  return KSTimeZone::class_()->defaultTimeZone();
}

// Fills in what the text left out; false when the fields disagree.
bool complete(Fields& f) {
  if (f.year == -1) f.year = KSCalendarDate::class_()->calendarDate()->yearOfCommonEra();
  if (f.dayOfYear) {
    if (f.dayOfYear < 1 || f.dayOfYear > 366) return false;
    uint32_t packed = gregorian_from_absolute(absolute_from_year_day(f.year, f.dayOfYear));
    int month = int(packed & 0xFF), day = int((packed >> 8) & 0xFF);
    if ((f.month && f.month != month) || (f.day && f.day != day)) return false;
    f.month = month;
    f.day = day;
  }
  if (!f.month) f.month = 1;
  if (!f.day) f.day = 1;
  return f.month <= 12;
}

id initWithStringFormatLocale(KSCalendarDate* self, SEL, KSString* text, KSString* format, id locale) {
  Fields f;
  KSTimeZone* zone = nil;
  {
    // A collaborator's raise frees the receiver on its way out.
    ks::Undo undo([self] { self->dealloc(); });
    Reader reader(text, format, locale);
    if (reader.read(f) && complete(f)) zone = zoneOf(f);
    undo.dismiss();
  }
  if (!zone) {
    self->dealloc();
    return nil;
  }
  self = self->initWithYear_month_day_hour_minute_second_timeZone(f.year, uint32_t(f.month), uint32_t(f.day),
                                                                  uint32_t(f.hour), uint32_t(f.minute),
                                                                  uint32_t(f.second), zone);
  self->setCalendarFormat(format);
  if (f.milliseconds) self->_timeIntervalSinceReferenceDate += f.milliseconds / 1000.0 + 0.0001;
  return self;
}

id initWithStringFormat(KSCalendarDate* self, SEL, KSString* text, KSString* format) {
  return self->initWithString_calendarFormat_locale(text, format, nil);
}

KSCalendarDate* allocated(Class self) { return ks::asClass<KSCalendarDate>(self)->allocWithZone(nullptr); }

id dateWithStringFormat(Class self, SEL, KSString* text, KSString* format) {
  return KSAutorelease(allocated(self)->initWithString_calendarFormat_locale(text, format, nil));
}

id dateWithStringFormatLocale(Class self, SEL, KSString* text, KSString* format, id locale) {
  return KSAutorelease(allocated(self)->initWithString_calendarFormat_locale(text, format, locale));
}

}  // namespace

KS_REGISTER_CATEGORY(KSCalendarDate, Reading,
                     {
                         ks::method<initWithStringFormatLocale>("initWithString:calendarFormat:locale:"),
                         ks::method<initWithStringFormat>("initWithString:calendarFormat:"),
                     },
                     {
                         ks::method<dateWithStringFormat>("dateWithString:calendarFormat:"),
                         ks::method<dateWithStringFormatLocale>("dateWithString:calendarFormat:locale:"),
                     });
