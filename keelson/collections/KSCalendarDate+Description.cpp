// Writing a calendar date as text in a calendar format: literal text and
// % directives, each directive with an optional width of decimal digits.
// The text of a directive is bounded: a width beyond the 1040-byte number
// buffer writes what that buffer holds, and %c, %x and %X expand the format
// they stand for once, writing "?" for those directives inside it.
#include <cmath>
#include <cstdio>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSCalendarFormat.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

constexpr int kNumberBuffer = 1040;

// A C format width: the zero flag and the width, which saturates at the
// buffer size (any wider number fills the buffer just the same).
struct Width {
  bool given = false;
  bool zero = false;
  int width = 0;
};

class Writer {
 public:
  Writer(KSCalendarDate* date, id locale)
      : date_(date), locale_(locale), system_(KSLanguageContext::class_()->systemLanguageContext()) {}

  void write(KSString* format, bool expanded) {
    uint32_t n = format ? format->length() : 0;
    std::vector<unichar> f(n);
    if (n) format->getCharacters_range(f.data(), KSRange{0, n});
    uint32_t i = 0;
    while (i < n) {
      // Literal text up to the next %.
      uint32_t start = i;
      while (i < n && f[i] != '%') i++;
      out_.insert(out_.end(), f.begin() + start, f.begin() + i);
      if (i == n) return;
      i++;
      Width w;
      if (i < n && f[i] >= '0' && f[i] <= '9') {
        w.given = true;
        w.zero = f[i] == '0';
        for (; i < n && f[i] >= '0' && f[i] <= '9'; i++)
          w.width = w.width >= kNumberBuffer ? kNumberBuffer : w.width * 10 + (f[i] - '0');
      }
      // A trailing % (with or without a width) writes nothing.
      if (i == n) return;
      directive(f[i++], w, expanded);
    }
  }

  KSMutableString* result() {
    return KSMutableString::class_()->stringWithCharacters_length(out_.data(), uint32_t(out_.size()));
  }

 private:
  void directive(unichar c, const Width& w, bool expanded) {
    switch (c) {
      case '%': out_.push_back('%'); break;
      case 'a': name(KSShortWeekDayNameArray, date_->dayOfWeek()); break;
      case 'A': name(KSWeekDayNameArray, date_->dayOfWeek()); break;
      case 'b': name(KSShortMonthNameArray, date_->monthOfYear() - 1); break;
      case 'B': name(KSMonthNameArray, date_->monthOfYear() - 1); break;
      case 'c':
      case 'x':
      case 'X':
        // An expansion is never expanded again: a locale format holding
        // these directives would otherwise recurse without end.
        if (expanded)
          out_.push_back('?');
        else
          write(ks::calendar::expansion(locale_, char(c)), true);
        break;
      case 'd': number(date_->dayOfMonth(), w, true, 2); break;
      case 'e': number(date_->dayOfMonth(), w, false, 0); break;
      case 'F': milliseconds(); break;
      case 'H': number(date_->hourOfDay(), w, true, 2); break;
      case 'I': {
        int32_t h = date_->hourOfDay() % 12;
        number(h == 0 ? 12 : h, w, true, 2);
        break;
      }
      case 'j': number(date_->dayOfYear(), w, true, 3); break;
      case 'm': number(date_->monthOfYear(), w, true, 2); break;
      case 'M': number(date_->minuteOfHour(), w, true, 2); break;
      case 'p': name(KSAMPMDesignation, date_->hourOfDay() > 11 ? 1 : 0); break;
      case 'S': number(date_->secondOfMinute(), w, true, 2); break;
      case 'w': number(date_->dayOfWeek(), w, false, 0); break;
      case 'y': number(date_->yearOfCommonEra() % 100, w, true, 2); break;
      case 'Y': number(date_->yearOfCommonEra(), w, false, 0); break;
      case 'Z': append(date_->timeZone() ? date_->timeZone()->name() : nil); break;
      case 'z': offset(); break;
      default: out_.push_back('?'); break;
    }
  }

  void append(KSString* s) {
    uint32_t n = s ? s->length() : 0;
    if (!n) return;
    size_t at = out_.size();
    out_.resize(at + n);
    s->getCharacters_range(out_.data() + at, KSRange{0, n});
  }

  void appendC(const char* text) {
    for (; *text; text++) out_.push_back(static_cast<unsigned char>(*text));
  }

  // Element index of a name array; a short array raises the range exception.
  void name(KSString* key, int32_t index) {
    KSArray* names = ks::calendar::names(locale_, key, system_);
    append(ks::as<KSString>(names->objectAtIndex(uint32_t(index))));
  }

  // The width given, else the directive's default (zero-padded to width).
  void number(int32_t value, const Width& w, bool zero, int width) {
    char buffer[kNumberBuffer];
    bool z = w.given ? w.zero : zero;
    snprintf(buffer, sizeof buffer, z ? "%0*d" : "%*d", w.given ? w.width : width, value);
    appendC(buffer);
  }

  // Exactly three digits of a value of 0 to 999.
  void append03(int32_t value) {
    const char digits[] = {char('0' + value / 100), char('0' + value / 10 % 10), char('0' + value % 10), 0};
    appendC(digits);
  }

  void milliseconds() {
    double t = date_->timeIntervalSinceReferenceDate();
    double ms = std::floor((t - std::floor(t)) * 1000 + 0.5);
    append03(ms >= 0 && ms <= 1000 ? int32_t(ms) % 1000 : 0);
  }

  void offset() {
    KSTimeZone* zone = date_->timeZone();
    int64_t seconds = zone ? zone->secondsFromGMTForDate(date_) : 0;
    int64_t a = seconds < 0 ? -seconds : seconds;
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%c%02d%02d", seconds < 0 ? '-' : '+', int(a / 3600), int(a / 60 % 60));
    appendC(buffer);
  }

  KSCalendarDate* date_;
  id locale_;
  KSLanguageContext* system_;
  std::vector<unichar> out_;
};

KSString* descriptionWithCalendarFormatLocale(KSCalendarDate* self, SEL, KSString* format, id locale) {
  Writer writer(self, locale);
  writer.write(format, false);
  return writer.result();
}

KSString* description(KSCalendarDate* self, SEL) {
  return self->descriptionWithCalendarFormat_locale(self->_formatString, nil);
}
KSString* descriptionWithLocale(KSCalendarDate* self, SEL, id locale) {
  return self->descriptionWithCalendarFormat_locale(self->_formatString, locale);
}
KSString* descriptionWithCalendarFormat(KSCalendarDate* self, SEL, KSString* format) {
  return self->descriptionWithCalendarFormat_locale(format, nil);
}

}  // namespace

KS_REGISTER_CATEGORY(KSCalendarDate, Description,
                     {
                         ks::method<descriptionWithCalendarFormatLocale>("descriptionWithCalendarFormat:locale:"),
                         ks::method<description>("description"),
                         ks::method<descriptionWithLocale>("descriptionWithLocale:"),
                         ks::method<descriptionWithCalendarFormat>("descriptionWithCalendarFormat:"),
                     });
