// KSLanguageContext: the built-in English settings, the contexts read from
// language files, the default and system contexts, and the dictionary
// primitives answered by the context's own dictionary. The English
// dictionary is built once and never freed; the English context, the cache
// of contexts read from files and the default and system contexts are kept
// under _KSLanguageContextLock (once the process is multithreaded) and live
// for the process.
#include "keelson/collections/KSLanguageContext.h"

#include <initializer_list>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSLanguageFiles.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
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

// The cache of contexts read from files, the default and the system
// context; all under _KSLanguageContextLock.
KSMutableDictionary* langList = nullptr;
KSLanguageContext* defaultContext = nullptr;
KSLanguageContext* systemContext = nullptr;

KSMutableDictionary* cache() {
  if (!langList) langList = KSMutableDictionary::class_()->alloc()->initWithCapacity(6);
  return langList;
}

id langListMethod(Class, SEL) {
  ks::HeldLock lock(_KSLanguageContextLock);
  return cache();
}

id languageContextWithName(Class, SEL, KSString* name) {
  if (!name) return nil;
  ks::HeldLock lock(_KSLanguageContextLock);
  if (name->isEqualToString(str<"English">())) return englishContext();
  if (id cached = cache()->objectForKey(name)) return cached;
  if (!ks::language::hasFile(name)) return nil;
  KSLanguageContext* context = KSLanguageContext::class_()->alloc()->initWithContentsOfFile(name);
  cache()->setObject_forKey(context, name);
  return context->autorelease();
}

id systemLanguageContext(Class self, SEL) {
  auto* meta = ks::asClass<KSLanguageContext>(self);
  ks::HeldLock lock(_KSLanguageContextLock);
  if (!systemContext) {
    KSLanguageContext* chosen = meta->languageContextWithName(str<".systemLanguage">());
    systemContext = KSRetain(chosen ? chosen : meta->languageContextWithName(str<"English">()));
  }
  return systemContext;
}

// The user default is read before the lock is taken: making the shared
// defaults takes the defaults lock, then this one, and the order must be
// the same everywhere.
id defaultLanguageContext(Class self, SEL) {
  auto* meta = ks::asClass<KSLanguageContext>(self);
  id languages = nil;
  if (Class defaults = obrt_lookUpClass("KSUserDefaults")) {
    id standard = ks::send<id>(defaults, sel<"standardUserDefaults">());
    languages = ks::send<id>(standard, sel<"arrayForKey:">(), str<"KSLanguages">());
  }
  ks::HeldLock lock(_KSLanguageContextLock);
  if (!defaultContext) {
    KSArray* names = ks::as<KSArray>(languages);
    uint32_t n = names ? names->count() : 0;
    for (uint32_t i = 0; i < n && !defaultContext; i++) {
      id name = names->objectAtIndex(i);
      if (ks::rootFace(name)->isKindOfClass(KSString::class_()))
        defaultContext = KSRetain(meta->languageContextWithName(ks::as<KSString>(name)));
    }
    if (!defaultContext) defaultContext = KSRetain(meta->systemLanguageContext());
  }
  return defaultContext;
}

void replace(KSLanguageContext*& slot, KSLanguageContext* context) {
  ks::HeldLock lock(_KSLanguageContextLock);
  if (slot == context) return;
  KSRetain(context);
  KSRelease(slot);
  slot = context;
}

void setDefaultLanguageContext(Class, SEL, KSLanguageContext* context) { replace(defaultContext, context); }
void setSystemLanguageContext(Class, SEL, KSLanguageContext* context) { replace(systemContext, context); }

id availableLanguageContextNames(Class, SEL) {
  ks::HeldLock lock(_KSLanguageContextLock);
  return langList ? langList->allKeys() : KSArray::class_()->array();
}

id allTheLanguageContextNamesInstalledOnTheSystem(Class, SEL) {
  return ks::language::installedNames()->autorelease();
}

// ---- Instance side.

id initWithDictionary(KSLanguageContext* self, SEL, KSMutableDictionary* dictionary) {
  self = ks::sendSuper<KSLanguageContext*>(&KSLanguageContext::_obrt_class, self, sel<"init">());
  if (self) self->_dict = KSRetain(dictionary);
  return self;
}

// A language named by file name only: the name is never a path. A file
// that does not parse gives a context over no settings.
id initWithContentsOfFile(KSLanguageContext* self, SEL, KSString* name) {
  return self->_initWithDictionary(ks::language::readWithAncestors(name));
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
                      ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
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
                      ks::method<defaultLanguageContext>("defaultLanguageContext"),
                      ks::method<setDefaultLanguageContext>("setDefaultLanguageContext:"),
                      ks::method<setSystemLanguageContext>("setSystemLanguageContext:"),
                      ks::method<availableLanguageContextNames>("availableLanguageContextNames"),
                      ks::method<allTheLanguageContextNamesInstalledOnTheSystem>(
                          "allTheLanguageContextNamesInstalledOnTheSystem"),
                      ks::method<langListMethod>("_langList"),
                  },
                  {
                      ks::ivar<&KSLanguageContext::_dict>("_dict"),
                      ks::ivar<&KSLanguageContext::_reserved>("_reserved"),
                  });
