// Reading a date from free text ("next monday", "yesterday 9:15",
// "12/25/99 10:30") relative to a base date, with the word lists of a
// locale. The text is cut into tokens; words are classified through a
// token map built from the locale, numbers fill the fields still missing in
// the locale's number order, and the base date gives the rest.
//
// The token map, the locale it was built from and the number order are
// process-wide. Once the process is multithreaded the whole reading holds
// the natural-language lock, so no classification reads the map while
// another thread rebuilds it for another locale. Text from users never
// raises out of here: what the tokenizer's rules do not take is one
// character of punctuation, white space at the end ends the text, and a
// year no calendar date can hold is no date.
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSCalendarFormat.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

// The action characters of the words: 'A' for a word the map lacks.
constexpr char unknownWord = 'A';
constexpr char january = 'B';
constexpr char thisDay = 'N';
constexpr char priorDay = 'O';
constexpr char nextDay = 'P';
constexpr char nextNextDay = 'Q';
constexpr char sunday = 'R';
constexpr char later = 'Y';
constexpr char earlier = 'Z';
constexpr char yearWord = '[';
constexpr char monthWord = '\\';
constexpr char weekWord = ']';
constexpr char hour0 = '^';
constexpr char morning = 'v';
constexpr char afternoon = 'w';
constexpr int kFlags = afternoon - unknownWord + 1;

// Under the natural-language lock once the process is multithreaded.
std::unordered_map<std::u16string, char>* tokenMap;
id cacheDict;  // retained
char16_t numberOrder[4];

class NaturalLanguageLock {
 public:
  NaturalLanguageLock() : lock_(_KSNaturalLanguageCacheLock) {
    if (lock_) ks::send<void>(lock_, sel<"lock">());
  }
  ~NaturalLanguageLock() {
    if (lock_) ks::send<void>(lock_, sel<"unlock">());
  }
  NaturalLanguageLock(const NaturalLanguageLock&) = delete;
  NaturalLanguageLock& operator=(const NaturalLanguageLock&) = delete;

 private:
  id lock_;
};

std::u16string charactersOf(KSString* s) {
  std::u16string text(s->length(), u'\0');
  s->getCharacters_range(reinterpret_cast<unichar*>(text.data()), KSMakeRange(0, s->length()));
  return text;
}

bool isString(id object) { return object && ks::rootFace(object)->isKindOfClass(KSString::class_()); }
bool isArray(id object) { return object && ks::rootFace(object)->isKindOfClass(KSArray::class_()); }

KSArray* arrayFor(id locale, KSString* key) {
  id value = ks::as<KSDictionary>(locale)->objectForKey(key);
  return isArray(value) ? ks::as<KSArray>(value) : nil;
}

// Inserts each word of array, lower-cased, with the action character (plus
// the word's index when indexed). The array is walked from its end, so that
// of two equal words the first wins.
void addTokens(KSArray* array, char action, bool indexed) {
  if (!array) return;
  for (uint32_t i = array->count(); i-- > 0;) {
    id word = array->objectAtIndex(i);
    if (!isString(word)) continue;
    (*tokenMap)[charactersOf(ks::as<KSString>(word)->lowercaseString())] = char(action + (indexed ? int(i) : 0));
  }
}

void buildTokenMapWithDictionary(id locale) {
  if (!tokenMap) tokenMap = new std::unordered_map<std::u16string, char>;
  if (ks::rootFace(locale)->respondsToSelector(sel<"setObject:forKey:">())) {
    // A mutable locale may have changed since the last call.
    tokenMap->clear();
    KSRelease(cacheDict);
    cacheDict = nil;
  } else if (locale != cacheDict) {
    tokenMap->clear();
    KSRetain(locale);
    KSRelease(cacheDict);
    cacheDict = locale;
  } else {
    return;
  }
  addTokens(arrayFor(locale, KSPriorDayDesignations), priorDay, false);
  addTokens(arrayFor(locale, KSNextDayDesignations), nextDay, false);
  addTokens(arrayFor(locale, KSNextNextDayDesignations), nextNextDay, false);
  addTokens(arrayFor(locale, KSThisDayDesignations), thisDay, false);
  addTokens(arrayFor(locale, KSEarlierTimeDesignations), earlier, false);
  addTokens(arrayFor(locale, KSLaterTimeDesignations), later, false);
  addTokens(arrayFor(locale, KSYearMonthWeekDesignations), yearWord, true);
  addTokens(arrayFor(locale, KSMonthNameArray), january, true);
  addTokens(arrayFor(locale, KSShortMonthNameArray), january, true);
  addTokens(arrayFor(locale, KSWeekDayNameArray), sunday, true);
  addTokens(arrayFor(locale, KSShortWeekDayNameArray), sunday, true);
  addTokens(arrayFor(locale, KSAMPMDesignation), morning, true);
  if (KSArray* hours = arrayFor(locale, KSHourNameDesignations))
    for (uint32_t i = hours->count(); i-- > 0;) {
      id entry = hours->objectAtIndex(i);
      if (!isArray(entry) || !ks::as<KSArray>(entry)->count()) continue;
      id first = ks::as<KSArray>(entry)->objectAtIndex(0);
      int hour = isString(first) ? ks::as<KSString>(first)->intValue() : -1;
      if (hour >= 0 && hour <= 23) addTokens(ks::as<KSArray>(entry), char(hour0 + hour), false);
    }
  id ordering = ks::as<KSDictionary>(locale)->objectForKey(KSDateTimeOrdering);
  if (isString(ordering)) {
    std::u16string order = charactersOf(ks::as<KSString>(ordering)->uppercaseString());
    for (int i = 0; i < 4; i++) numberOrder[i] = i < int(order.size()) ? order[i] : u'\0';
  }
}

char actionCharacter(const std::u16string& lowered) {
  auto found = tokenMap->find(lowered);
  return found == tokenMap->end() ? unknownWord : found->second;
}

struct Token {
  KSString* string;
  unichar first;
};

// The tokens of text: digit runs, signed numbers after white space, letter
// runs and punctuation runs.
std::vector<Token> tokenize(KSString* text) {
  auto* sets = KSCharacterSet::class_();
  KSCharacterSet* white = sets->whitespaceCharacterSet();
  KSCharacterSet* digits = sets->decimalDigitCharacterSet();
  KSCharacterSet* letters = sets->letterCharacterSet();
  KSCharacterSet* alphanumerics = sets->alphanumericCharacterSet();
  std::u16string chars = charactersOf(text);
  const uint32_t n = uint32_t(chars.size());
  auto run = [&](uint32_t from, auto member) {
    while (from < n && member(chars[from])) from++;
    return from;
  };
  std::vector<Token> tokens;
  for (uint32_t at = 0; at < n;) {
    uint32_t start = run(at, [&](unichar c) { return white->characterIsMember(c); });
    bool skipped = start > at;
    // White space at the end ends the text, as "5 pm " from a form does.
    if (start == n) break;
    uint32_t end = run(start, [&](unichar c) { return digits->characterIsMember(c); });
    if (end == start && skipped)
      end = run(start, [&](unichar c) { return c == '-' || c == '+' || digits->characterIsMember(c); });
    if (end == start) end = run(start, [&](unichar c) { return letters->characterIsMember(c); });
    if (end == start) end = run(start, [&](unichar c) { return !alphanumerics->characterIsMember(c); });
    // An alphanumeric that is neither digit nor letter (a superscript
    // two) is taken alone, as punctuation.
    if (end == start) end = start + 1;
    tokens.push_back({text->substringWithRange(KSMakeRange(start, end - start)), chars[start]});
    at = end;
  }
  return tokens;
}

// The working state of one reading.
struct Reading {
  int64_t year = -1;
  int month = 0, day = 0, hour = -1, minute = 0, second = 0;
  KSTimeZone* zone = nil;
  int64_t slots[4] = {-1, -1, -1, -1};
  bool flags[kFlags] = {};
  KSCalendarDate* target = nil;

  bool& flag(int action) { return flags[action - unknownWord]; }
  void offer(int64_t x) {
    for (int64_t& slot : slots)
      if (slot == -1) {
        slot = x;
        return;
      }
  }
};

bool isDigit(unichar c) { return KSCharacterSet::class_()->decimalDigitCharacterSet()->characterIsMember(c); }
bool isLetter(unichar c) { return KSCharacterSet::class_()->letterCharacterSet()->characterIsMember(c); }

void classify(const std::vector<Token>& tokens, Reading& r) {
  const size_t n = tokens.size();
  auto timeZones = KSTimeZone::class_();
  for (size_t i = 0; i < n; i++) {
    const Token& t = tokens[i];
    if (isLetter(t.first)) {
      char action = actionCharacter(charactersOf(t.string->lowercaseString()));
      if (action != unknownWord) {
        r.flag(action) = true;
      } else if (t.string->isEqualToString(ks::str<"GMT">())) {
        KSString* name = ks::str<"GMT">();
        if (i + 1 < n && (isDigit(tokens[i + 1].first) || tokens[i + 1].first == '+' || tokens[i + 1].first == '-')) {
          name = name->stringByAppendingString(tokens[++i].string);
          if (i + 1 < n) name = name->stringByAppendingString(tokens[++i].string);
        }
        r.zone = timeZones->timeZoneWithAbbreviation(name);
      } else if (timeZones->abbreviationDictionary()->objectForKey(t.string)) {
        r.zone = timeZones->timeZoneWithAbbreviation(t.string);
      }
    } else if (isDigit(t.first)) {
      int64_t x = t.string->intValue();
      bool used = false;
      if (x > 31) {
        r.year = x <= 99 ? x + 1900 : x;
        used = true;
      } else if (x >= 24) {
        if (r.year != -1) {
          r.day = int(x);
          used = true;
        }
      } else if (i + 1 < n) {
        bool ended = false;
        if (tokens[i + 1].first == ':') {
          if (i + 2 >= n) {
            i++;  // a ":" with nothing after it: the number is dropped
            used = true;
          } else if (isDigit(tokens[i + 2].first)) {
            r.hour = int(x);
            used = true;
            int minute = tokens[i + 2].string->intValue();
            i += 2;
            if (minute > 59) {
              ended = true;
            } else {
              r.minute = minute;
              if (i + 2 < n && tokens[i + 1].first == ':' && isDigit(tokens[i + 2].first)) {
                int second = tokens[i + 2].string->intValue();
                i += 2;
                if (second > 60)
                  ended = true;
                else
                  r.second = second;
              }
            }
          }
        }
        if (!ended && i + 1 < n && isLetter(tokens[i + 1].first)) {
          char action = actionCharacter(charactersOf(tokens[i + 1].string->lowercaseString()));
          if (action == morning || action == afternoon) {
            r.flag(action) = true;
            i++;
            if (r.hour == -1 && !used) {
              r.hour = int(x);
              used = true;
            }
          }
        }
        if (ended) continue;
      }
      if (!used) r.offer(x);
    } else if (t.first == '+' || t.first == '-') {
      int64_t v = std::llabs(int64_t(t.string->intValue()));
      int64_t seconds = (v / 100 * 3600 + v % 100 * 60) * (t.first == '-' ? -1 : 1);
      r.zone = timeZones->timeZoneForSecondsFromGMT(int32_t(seconds));
    }
  }
}

// The base date's weekday after (later) or before base, never base's own day.
KSCalendarDate* weekday(KSCalendarDate* base, int wanted, bool before) {
  int today = base->dayOfWeek();
  int step = before ? (today - wanted + 7) % 7 : (wanted - today + 7) % 7;
  if (step == 0) step = 7;
  return base->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, before ? -step : step, 0, 0, 0);
}

// The fields of r completed; false when the text names no date.
bool resolve(Reading& r, KSCalendarDate* base) {
  auto fromDate = [&r](KSCalendarDate* d) {
    r.month = d->monthOfYear();
    r.day = d->dayOfMonth();
    r.year = d->yearOfCommonEra();
  };
  for (int m = 0; m < 12; m++)
    if (r.flag(january + m)) {
      r.month = m + 1;
      break;
    }
  int offset = 0;
  bool dayWord = true;
  if (r.flag(nextDay))
    offset = 1;
  else if (r.flag(thisDay))
    offset = 0;
  else if (r.flag(nextNextDay))
    offset = 2;
  else if (r.flag(priorDay))
    offset = -1;
  else
    dayWord = false;
  if (dayWord) fromDate(base->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, offset, 0, 0, 0));
  if (r.flag(yearWord)) {
    if (r.flag(later)) {
      r.year = base->yearOfCommonEra() + 1;
      r.flag(later) = false;
    } else if (r.flag(earlier)) {
      r.year = base->yearOfCommonEra() - 1;
      r.flag(earlier) = false;
    }
  } else if (r.flag(monthWord) && (r.flag(later) || r.flag(earlier))) {
    int step = r.flag(later) ? 1 : -1;
    r.flag(r.flag(later) ? later : earlier) = false;
    KSCalendarDate* moved = base->dateByAddingYears_months_days_hours_minutes_seconds(0, step, 0, 0, 0, 0);
    r.month = moved->monthOfYear();
    if (r.year == -1) r.year = moved->yearOfCommonEra();
  }
  if (!r.day) {
    for (int w = 0; w < 7; w++)
      if (r.flag(sunday + w)) {
        bool before = r.flag(earlier);
        r.flag(before ? earlier : later) = false;
        r.target = weekday(base, w, before);
        break;
      }
    if (r.flag(weekWord) && (r.flag(later) || r.flag(earlier)))
      r.target = base->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, r.flag(later) ? 7 : -7, 0, 0, 0);
  }
  for (int h = 0; h < 24; h++)
    if (r.flag(hour0 + h)) {
      r.hour = h;
      r.minute = r.second = 0;
    }

  int missing = (r.hour == -1) + (r.year == -1) + (r.month == 0) + (r.day == 0);
  int filled = 0;
  for (int64_t slot : r.slots) filled += slot != -1;
  bool forHour = true, forYear = true, forMonth = true;
  if (missing > filled && r.hour == -1) {
    forHour = false;
    missing--;
  }
  if (missing > filled && r.year == -1) {
    forYear = false;
    missing--;
  }
  if (missing > filled && r.month == 0) forMonth = false;
  for (int64_t x : r.slots) {
    if (x == -1) continue;
    for (char16_t field : numberOrder) {
      if (field == 'Y') {
        if (r.year != -1 || !forYear) continue;
        r.year = x <= 99 ? ks::calendar::yearFromTwoDigits(int32_t(x)) : x;
      } else if (field == 'M') {
        if (r.month != 0 || !forMonth) continue;
        if (x > 12) return false;
        r.month = int(x);
      } else if (field == 'D') {
        if (r.day != 0) continue;
        if (x > 31) return false;
        r.day = int(x);
      } else if (field == 'H') {
        if (r.hour != -1 || !forHour) continue;
        if (x > 23) return false;
        r.hour = int(x);
      } else {
        return false;
      }
      break;
    }
  }
  if (r.hour != -1) {
    if (r.flag(morning)) {
      if (r.hour == 12) r.hour = 0;
    } else if (r.flag(afternoon) && r.hour <= 11) {
      r.hour += 12;
    }
  }
  if (r.target && !r.day && !r.month && r.year == -1) fromDate(r.target);
  if (!r.day) {
    if (!r.month && r.year == -1 && r.hour == -1) return false;
    r.day = base->dayOfMonth();
  }
  if (!r.month) r.month = base->monthOfYear();
  if (r.year == -1) r.year = base->yearOfCommonEra();
  if (r.hour == -1) r.hour = 12;
  if (!r.zone) r.zone = KSTimeZone::class_()->defaultTimeZone();
  // A year no calendar date holds is no date, not a raise.
  return r.year >= -32768 && r.year <= 32767;
}

id calendarDateWithNaturalLanguage(Class self, SEL, KSString* text, KSDate* base, id locale) {
  if (!text) return nil;
  if (!locale) locale = KSLanguageContext::class_()->systemLanguageContext();
  KSCalendarDate* baseDate = nil;
  if (base && ks::rootFace(base)->isKindOfClass(KSCalendarDate::class_()))
    baseDate = ks::as<KSCalendarDate>(base);
  else if (base)
    baseDate = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(base->timeIntervalSinceReferenceDate());
  else
    baseDate = KSCalendarDate::class_()->calendarDate();
  Reading r;
  {
    NaturalLanguageLock lock;
    buildTokenMapWithDictionary(locale);
    classify(tokenize(text), r);
  }
  if (!resolve(r, baseDate)) return nil;
  return ks::asClass<KSCalendarDate>(self)->dateWithYear_month_day_hour_minute_second_timeZone(
      int32_t(r.year), uint32_t(r.month), uint32_t(r.day), uint32_t(r.hour), uint32_t(r.minute), uint32_t(r.second),
      r.zone);
}

id dateWithNaturalLanguage(Class self, SEL, KSString* text, KSDate* base, id locale) {
  KSCalendarDate* date = KSCalendarDate::class_()->dateWithNaturalLanguageString_date_locale(text, base, locale);
  if (!date || self == KSDate::class_()) return date;
  return ks::asClass<KSDate>(self)->dateWithTimeIntervalSinceReferenceDate(date->timeIntervalSinceReferenceDate());
}

id dateWithNaturalLanguageLocale(Class self, SEL, KSString* text, id locale) {
  return ks::asClass<KSDate>(self)->dateWithNaturalLanguageString_date_locale(text, nil, locale);
}

id dateWithNaturalLanguageOnly(Class self, SEL, KSString* text) {
  return ks::asClass<KSDate>(self)->dateWithNaturalLanguageString_date_locale(text, nil, nil);
}

}  // namespace

KS_REGISTER_CATEGORY(KSCalendarDate, NaturalLanguage, {},
                     {
                         ks::method<calendarDateWithNaturalLanguage>("dateWithNaturalLanguageString:date:locale:"),
                     });

KS_REGISTER_CATEGORY(KSDate, NaturalLanguage, {},
                     {
                         ks::method<dateWithNaturalLanguage>("dateWithNaturalLanguageString:date:locale:"),
                         ks::method<dateWithNaturalLanguageLocale>("dateWithNaturalLanguageString:locale:"),
                         ks::method<dateWithNaturalLanguageOnly>("dateWithNaturalLanguageString:"),
                     });
