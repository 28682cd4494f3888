// KSLanguageContext: the built-in English settings and the dictionary
// primitives answered by the context's own dictionary. The English
// dictionary is built once and never freed; the English context, over a
// mutable copy of it, is made once under _KSLanguageContextLock (once the
// process is multithreaded) and lives for the process.
#include "keelson/collections/KSLanguageContext.h"

#include <initializer_list>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSDecimalSeparator);
KS_DEFINE_CONSTANT_STRING(KSThousandsSeparator);
KS_DEFINE_CONSTANT_STRING(KSCurrencySymbol);
KS_DEFINE_CONSTANT_STRING(KSInternationalCurrencyString);
KS_DEFINE_CONSTANT_STRING(KSTimeFormatString);
KS_DEFINE_CONSTANT_STRING(KSDateFormatString);
KS_DEFINE_CONSTANT_STRING(KSShortDateFormatString);
KS_DEFINE_CONSTANT_STRING(KSTimeDateFormatString);
KS_DEFINE_CONSTANT_STRING(KSShortTimeDateFormatString);
KS_DEFINE_CONSTANT_STRING(KSDecimalDigits);
KS_DEFINE_CONSTANT_STRING(KSAMPMDesignation);
KS_DEFINE_CONSTANT_STRING(KSWeekDayNameArray);
KS_DEFINE_CONSTANT_STRING(KSShortWeekDayNameArray);
KS_DEFINE_CONSTANT_STRING(KSMonthNameArray);
KS_DEFINE_CONSTANT_STRING(KSShortMonthNameArray);
KS_DEFINE_CONSTANT_STRING(KSHourNameDesignations);
KS_DEFINE_CONSTANT_STRING(KSYearMonthWeekDesignations);
KS_DEFINE_CONSTANT_STRING(KSEarlierTimeDesignations);
KS_DEFINE_CONSTANT_STRING(KSLaterTimeDesignations);
KS_DEFINE_CONSTANT_STRING(KSPriorDayDesignations);
KS_DEFINE_CONSTANT_STRING(KSThisDayDesignations);
KS_DEFINE_CONSTANT_STRING(KSNextDayDesignations);
KS_DEFINE_CONSTANT_STRING(KSNextNextDayDesignations);
KS_DEFINE_CONSTANT_STRING(KSDateTimeOrdering);
KS_DEFINE_CONSTANT_STRING(KSPositiveCurrencyFormatString);
KS_DEFINE_CONSTANT_STRING(KSNegativeCurrencyFormatString);
}

namespace {

using ks::sel;
using ks::str;

// An owned immutable array of the given objects: the built-in dictionary
// may be made where no autorelease pool is set up.
KSArray* ownedArray(std::initializer_list<id> objects) {
  return KSArray::class_()->alloc()->initWithObjects_count(objects.begin(), uint32_t(objects.size()));
}

// The 30 English settings; built once, never freed.
KSDictionary* englishDictionary() {
  static KSDictionary* const english = [] {
    KSArray* hours[] = {ownedArray({str<"0">(), str<"midnight">()}), ownedArray({str<"10">(), str<"morning">()}),
                        ownedArray({str<"12">(), str<"noon">(), str<"lunch">()}),
                        ownedArray({str<"14">(), str<"afternoon">()}), ownedArray({str<"19">(), str<"dinner">()})};
    KSArray* arrays[] = {
        ownedArray({str<"0">(), str<"1">(), str<"2">(), str<"3">(), str<"4">(), str<"5">(), str<"6">(), str<"7">(),
                    str<"8">(), str<"9">()}),
        ownedArray({str<"AM">(), str<"PM">()}),
        ownedArray({str<"Sunday">(), str<"Monday">(), str<"Tuesday">(), str<"Wednesday">(), str<"Thursday">(),
                    str<"Friday">(), str<"Saturday">()}),
        ownedArray({str<"Sun">(), str<"Mon">(), str<"Tue">(), str<"Wed">(), str<"Thu">(), str<"Fri">(), str<"Sat">()}),
        ownedArray({str<"January">(), str<"February">(), str<"March">(), str<"April">(), str<"May">(), str<"June">(),
                    str<"July">(), str<"August">(), str<"September">(), str<"October">(), str<"November">(),
                    str<"December">()}),
        ownedArray({str<"Jan">(), str<"Feb">(), str<"Mar">(), str<"Apr">(), str<"May">(), str<"Jun">(), str<"Jul">(),
                    str<"Aug">(), str<"Sep">(), str<"Oct">(), str<"Nov">(), str<"Dec">()}),
        ownedArray({hours[0], hours[1], hours[2], hours[3], hours[4]}),
        ownedArray({str<"year">(), str<"month">(), str<"week">()}),
        ownedArray({str<"prior">(), str<"last">(), str<"past">(), str<"ago">()}),
        ownedArray({str<"next">()}),
        ownedArray({str<"yesterday">()}),
        ownedArray({str<"today">(), str<"now">()}),
        ownedArray({str<"tomorrow">()}),
        ownedArray({str<"nextday">()}),
    };
    const id keys[] = {str<"KSLanguageName">(),
                       str<"KSFormalName">(),
                       str<"KSLanguageCode">(),
                       str<"KSParentContext">(),
                       KSDecimalSeparator,
                       KSThousandsSeparator,
                       KSCurrencySymbol,
                       KSInternationalCurrencyString,
                       KSTimeFormatString,
                       KSDateFormatString,
                       KSShortDateFormatString,
                       KSTimeDateFormatString,
                       KSShortTimeDateFormatString,
                       KSDecimalDigits,
                       KSAMPMDesignation,
                       KSWeekDayNameArray,
                       KSShortWeekDayNameArray,
                       KSMonthNameArray,
                       KSShortMonthNameArray,
                       KSHourNameDesignations,
                       KSYearMonthWeekDesignations,
                       KSEarlierTimeDesignations,
                       KSLaterTimeDesignations,
                       KSPriorDayDesignations,
                       KSThisDayDesignations,
                       KSNextDayDesignations,
                       KSNextNextDayDesignations,
                       KSDateTimeOrdering,
                       KSPositiveCurrencyFormatString,
                       KSNegativeCurrencyFormatString};
    const id values[] = {str<"English">(),
                         str<"English">(),
                         str<"ENG">(),
                         str<"Default">(),
                         str<".">(),
                         str<",">(),
                         str<"$">(),
                         str<"USD">(),
                         str<"%H:%M:%S">(),
                         str<"%A, %B %d, %Y">(),
                         str<"%d %b %Y">(),
                         str<"%A, %B %d, %Y %H:%M:%S %Z">(),
                         str<"%d %b %Y %I:%M %p">(),
                         arrays[0],
                         arrays[1],
                         arrays[2],
                         arrays[3],
                         arrays[4],
                         arrays[5],
                         arrays[6],
                         arrays[7],
                         arrays[8],
                         arrays[9],
                         arrays[10],
                         arrays[11],
                         arrays[12],
                         arrays[13],
                         str<"MDYH">(),
                         str<"$9,999.00">(),
                         str<"-$9,999.00">()};
    static_assert(sizeof keys == sizeof values && sizeof keys / sizeof keys[0] == 30);
    KSDictionary* made = KSDictionary::class_()->alloc()->initWithObjects_forKeys_count(values, keys, 30);
    for (KSArray* a : hours) a->release();
    for (KSArray* a : arrays) a->release();
    return made;
  }();
  return english;
}

KSLanguageContext* newContext(KSMutableDictionary* dictionary) {
  return KSLanguageContext::class_()->alloc()->_initWithDictionary(dictionary);
}

// The built-in English context; the caller holds the language-context lock.
KSLanguageContext* englishContext() {
  static KSLanguageContext* english = nullptr;
  if (!english) {
    KSMutableDictionary* settings = englishDictionary()->mutableCopyWithZone(nullptr);
    english = newContext(settings);
    settings->release();
  }
  return english;
}

// ---- Class side.

// Language files come with the user defaults; until then only English is known.
id languageContextWithName(Class, SEL, KSString* name) {
  if (!name) return nil;
  ks::HeldLock lock(_KSLanguageContextLock);
  return name->isEqualToString(str<"English">()) ? englishContext() : nil;
}

id systemLanguageContext(Class self, SEL) {
  return ks::asClass<KSLanguageContext>(self)->languageContextWithName(str<"English">());
}

// ---- Instance side.

id initWithDictionary(KSLanguageContext* self, SEL, KSMutableDictionary* dictionary) {
  self = ks::sendSuper<KSLanguageContext*>(&KSLanguageContext::_obrt_class, self, sel<"init">());
  if (self) self->_dict = KSRetain(dictionary);
  return self;
}

// A context is made over settings or read from a language; never empty-handed.
id init(KSLanguageContext* self, SEL) {
  self->dealloc();
  return nil;
}

uint32_t count(KSLanguageContext* self, SEL) { return self->_dict->count(); }
id objectForKey(KSLanguageContext* self, SEL, id key) { return self->_dict->objectForKey(key); }
id keyEnumerator(KSLanguageContext* self, SEL) { return self->_dict->keyEnumerator(); }
void setObjectForKey(KSLanguageContext* self, SEL, id object, id key) { self->_dict->setObject_forKey(object, key); }
void removeObjectForKey(KSLanguageContext* self, SEL, id key) { self->_dict->removeObjectForKey(key); }

id languageName(KSLanguageContext* self, SEL) { return self->_dict->objectForKey(str<"KSLanguageName">()); }
id formalName(KSLanguageContext* self, SEL) { return self->_dict->objectForKey(str<"KSFormalName">()); }
id languageCode(KSLanguageContext* self, SEL) { return self->_dict->objectForKey(str<"KSLanguageCode">()); }
id dictionary(KSLanguageContext* self, SEL) { return self->_dict; }

// A copy has settings of its own; a mutable copy shares the receiver's.
id copyWithZone(KSLanguageContext* self, SEL, KSZone* zone) {
  KSMutableDictionary* settings = self->_dict->mutableCopyWithZone(zone);
  KSLanguageContext* copy = newContext(settings);
  KSRelease(settings);
  return copy;
}

id mutableCopyWithZone(KSLanguageContext* self, SEL, KSZone*) { return newContext(self->_dict); }

Class classForCoder(KSLanguageContext*, SEL) { return KSLanguageContext::class_(); }

void encodeWithCoder(KSLanguageContext* self, SEL, KSCoder* coder) { coder->encodeObject(self->languageName()); }

// An archived context comes back as the shared context of its language.
id initWithCoder(KSLanguageContext* self, SEL, KSCoder* coder) {
  KSString* name = ks::as<KSString>(coder->decodeObject());
  self->dealloc();
  return KSRetain(KSLanguageContext::class_()->languageContextWithName(name));
}

void dealloc(KSLanguageContext* self, SEL) {
  KSRelease(self->_dict);
  ks::sendSuper<void>(&KSLanguageContext::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSLanguageContext, KSMutableDictionary);
KS_REGISTER_CLASS(KSLanguageContext,
                  {
                      ks::method<initWithDictionary>("_initWithDictionary:"),
                      ks::method<init>("init"),
                      ks::method<count>("count"),
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<keyEnumerator>("keyEnumerator"),
                      ks::method<setObjectForKey>("setObject:forKey:"),
                      ks::method<removeObjectForKey>("removeObjectForKey:"),
                      ks::method<languageName>("languageName"),
                      ks::method<formalName>("formalName"),
                      ks::method<languageCode>("languageCode"),
                      ks::method<dictionary>("_dictionary"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {
                      ks::method<languageContextWithName>("languageContextWithName:"),
                      ks::method<systemLanguageContext>("systemLanguageContext"),
                  },
                  {
                      ks::ivar<&KSLanguageContext::_dict>("_dict"),
                      ks::ivar<&KSLanguageContext::_reserved>("_reserved"),
                  });
