// KSLanguageContext, the language-dependent settings of one natural
// language (month and day names, AM and PM, formats, separators, the words
// dates are read with) as a mutable dictionary: a concrete member of the
// dictionary cluster whose entries live in the dictionary it holds.
// English is compiled in; other languages are read once from the language
// files of the base library's resources, and every context lives for the
// process.
//
//   KSLanguageContext* english = KSLanguageContext::class_()->languageContextWithName(ks::str<"English">());
//   KSArray* months = ks::as<KSArray>(english->objectForKey(KSMonthNameArray));
#pragma once

#include "keelson/collections/KSMutableDictionary.h"

struct KSArray;
struct KSCoder;
struct KSMutableArray;

struct KSLanguageContext : KSMutableDictionary {
  template <class Self>
  struct Meta : KSMutableDictionary::Meta<Self> {
    // The shared context of a language, not retained; nil when the
    // language has none. "English" is the built-in one.
    KSLanguageContext* languageContextWithName(KSString* name) {
      return ks::send<KSLanguageContext*>(this, ks::sel<"languageContextWithName:">(), name);
    }
    // The context whose names every locale dictionary falls back on: the
    // language ".systemLanguage" when it has a file, else English.
    KSLanguageContext* systemLanguageContext() {
      return ks::send<KSLanguageContext*>(this, ks::sel<"systemLanguageContext">());
    }
    // The first language of the user default "KSLanguages" that has a
    // context, else the system context; chosen on first use.
    KSLanguageContext* defaultLanguageContext() {
      return ks::send<KSLanguageContext*>(this, ks::sel<"defaultLanguageContext">());
    }
    void setDefaultLanguageContext(KSLanguageContext* context) {
      ks::send<void>(this, ks::sel<"setDefaultLanguageContext:">(), context);
    }
    void setSystemLanguageContext(KSLanguageContext* context) {
      ks::send<void>(this, ks::sel<"setSystemLanguageContext:">(), context);
    }
    // The names of the contexts read from files so far (English is built in).
    KSArray* availableLanguageContextNames() {
      return ks::send<KSArray*>(this, ks::sel<"availableLanguageContextNames">());
    }
    // The files of the "Languages" resource directory, by language name.
    KSMutableArray* allTheLanguageContextNamesInstalledOnTheSystem() {
      return ks::send<KSMutableArray*>(this, ks::sel<"allTheLanguageContextNamesInstalledOnTheSystem">());
    }
  };
  KS_CLASS_FACE(KSLanguageContext)

  KSMutableDictionary* _dict;  // the settings; owned
  void* _reserved;

  // Keeps dictionary (retained, not copied) as the settings.
  KSLanguageContext* _initWithDictionary(KSMutableDictionary* dictionary) {
    return ks::send<KSLanguageContext*>(this, ks::sel<"_initWithDictionary:">(), dictionary);
  }
  // The language of that name (a file name, never a path) read from the
  // "Languages" resource directory with its ancestors.
  KSLanguageContext* initWithContentsOfFile(KSString* name) {
    return ks::send<KSLanguageContext*>(this, ks::sel<"initWithContentsOfFile:">(), name);
  }
  KSMutableDictionary* _dictionary() { return ks::send<KSMutableDictionary*>(this, ks::sel<"_dictionary">()); }
  KSString* languageName() { return ks::send<KSString*>(this, ks::sel<"languageName">()); }
  KSString* formalName() { return ks::send<KSString*>(this, ks::sel<"formalName">()); }
  KSString* languageCode() { return ks::send<KSString*>(this, ks::sel<"languageCode">()); }
};

extern "C" {
// The settings keys; each string's text is its own name.
extern KSString* const KSDecimalSeparator;
extern KSString* const KSThousandsSeparator;
extern KSString* const KSCurrencySymbol;
extern KSString* const KSInternationalCurrencyString;
extern KSString* const KSTimeFormatString;
extern KSString* const KSDateFormatString;
extern KSString* const KSShortDateFormatString;
extern KSString* const KSTimeDateFormatString;
extern KSString* const KSShortTimeDateFormatString;
extern KSString* const KSDecimalDigits;
extern KSString* const KSAMPMDesignation;
extern KSString* const KSWeekDayNameArray;
extern KSString* const KSShortWeekDayNameArray;
extern KSString* const KSMonthNameArray;
extern KSString* const KSShortMonthNameArray;
extern KSString* const KSHourNameDesignations;
extern KSString* const KSYearMonthWeekDesignations;
extern KSString* const KSEarlierTimeDesignations;
extern KSString* const KSLaterTimeDesignations;
extern KSString* const KSPriorDayDesignations;
extern KSString* const KSThisDayDesignations;
extern KSString* const KSNextDayDesignations;
extern KSString* const KSNextNextDayDesignations;
extern KSString* const KSDateTimeOrdering;
extern KSString* const KSPositiveCurrencyFormatString;
extern KSString* const KSNegativeCurrencyFormatString;
}
