// The calendar formats' locale look-ups and two-digit-year rule. The rule
// is -1 until the first two-digit year is read, then 1 (on) or 0 (off) for
// the life of the process; racing first readers read the same default.
#include "keelson/collections/KSCalendarFormat.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;

std::atomic<int> twoDigitYearRule{-1};

// The user defaults live in a later layer: reached by name, and an absent
// key (or no such class) leaves the rule on.
int readTwoDigitYearRule() {
  Class defaults = obrt_lookUpClass("KSUserDefaults");
  if (!defaults) return 1;
  id standard = ks::send<id>(defaults, sel<"standardUserDefaults">());
  KSString* key = ks::str<"KSUseExcelTwoDigitYearSemantics">();
  if (!ks::send<id>(standard, sel<"objectForKey:">(), key)) return 1;
  return ks::send<BOOL>(standard, sel<"boolForKey:">(), key) ? 1 : 0;
}

}  // namespace

namespace ks::calendar {

KSArray* names(id locale, KSString* key, KSLanguageContext* system) {
  id value = locale ? ks::send<id>(locale, sel<"objectForKey:">(), key) : nil;
  return ks::as<KSArray>(value ? value : system->objectForKey(key));
}

KSString* expansion(id locale, char directive) {
  KSString* key = directive == 'c' ? KSTimeDateFormatString : directive == 'x' ? KSDateFormatString : KSTimeFormatString;
  if (id value = locale ? ks::send<id>(locale, sel<"objectForKey:">(), key) : nil) return ks::as<KSString>(value);
  if (directive == 'c') return ks::str<"%a %b %d %H:%M:%S %Z %Y">();
  if (directive == 'x') return ks::str<"%a %b %d %Y">();
  return ks::str<"%H:%M:%S %Z">();
}

int32_t yearFromTwoDigits(int32_t twoDigits) {
  int rule = twoDigitYearRule.load(std::memory_order_relaxed);
  if (rule < 0) {
    rule = readTwoDigitYearRule();
    twoDigitYearRule.store(rule, std::memory_order_relaxed);
  }
  return rule && twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits;
}

}  // namespace ks::calendar
