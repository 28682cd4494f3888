// The nine configuration values and the two readers. A value read from the
// defaults or the environment is copied into storage kept for the process,
// so the C string a reader answers never dangles.
#include "trestle/TrestleConfiguration.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"

extern "C" {
BOOL BRIDGEShowInterestingGoopForCreatedClasses = NO;
BOOL BRIDGEUseAutoreleasePoolInThreadSafeFinalization = NO;
BOOL BRIDGEShowCreatedClasses = NO;
BOOL BRIDGEBypassKeyValueCoding = NO;
BOOL BRIDGEStopLeakingObjects = YES;
const char* BRIDGELogFileName = nullptr;
BOOL BRIDGELogExceptionsOnRaise = NO;
BOOL BRIDGEShowRetainReleaseReplacements = NO;
BOOL BRIDGEUseSecretStringConstructor = NO;
}

namespace {

// The user default of that name when it is a string; nullptr otherwise.
KSString* defaultText(const char* name) {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  if (!defaults) return nullptr;
  return ks::asIfInstance<KSString>(defaults->objectForKey(ks::stringFromText(name)));
}

// Texts answered as C strings, kept for the process.
const char* kept(const char* text) {
  static std::mutex lock;
  static std::set<std::string>* texts = new std::set<std::string>;
  std::lock_guard<std::mutex> hold(lock);
  return texts->insert(text).first->c_str();
}

BOOL byFirstLetter(const char* text, BOOL defaultValue) {
  switch (text ? text[0] : 0) {
    case 'Y':
    case 'y':
      return YES;
    case 'N':
    case 'n':
      return NO;
    default:
      return defaultValue;
  }
}

}  // namespace

extern "C" BOOL _BRIDGEBooleanConfigurationValueWithName(const char* name, BOOL defaultValue) {
  ks::AutoreleasePool pool;
  BOOL value = defaultValue;
  if (KSString* text = defaultText(name)) {
    value = byFirstLetter(text->UTF8String(), defaultValue);
  } else if (const char* variable = std::getenv(name)) {
    value = byFirstLetter(variable, defaultValue);
  }
  return value;
}

extern "C" const char* _BRIDGEConfigurationValueWithName(const char* name, const char* defaultValue) {
  ks::AutoreleasePool pool;
  const char* value = defaultValue;
  if (KSString* text = defaultText(name)) {
    value = kept(text->UTF8String());
  } else if (const char* variable = std::getenv(name)) {
    value = kept(variable);
  }
  return value;
}

extern "C" void _BRIDGEReadConfiguration(void) {
  BRIDGEShowInterestingGoopForCreatedClasses =
      _BRIDGEBooleanConfigurationValueWithName("BRIDGEShowInterestingGoopForCreatedClasses", NO);
  BRIDGEUseAutoreleasePoolInThreadSafeFinalization =
      _BRIDGEBooleanConfigurationValueWithName("BRIDGEUseAutoreleasePoolInThreadSafeFinalization", NO);
  BRIDGEShowCreatedClasses = _BRIDGEBooleanConfigurationValueWithName("BRIDGEShowCreatedClasses", NO);
  BRIDGEBypassKeyValueCoding = _BRIDGEBooleanConfigurationValueWithName("BRIDGEBypassKeyValueCoding", NO);
  BRIDGEStopLeakingObjects = _BRIDGEBooleanConfigurationValueWithName("BRIDGEStopLeakingObjects", YES);
  BRIDGELogFileName = _BRIDGEConfigurationValueWithName("BRIDGELogFileName", nullptr);
  BRIDGELogExceptionsOnRaise = _BRIDGEBooleanConfigurationValueWithName("BRIDGELogExceptionsOnRaise", NO);
  BRIDGEShowRetainReleaseReplacements =
      _BRIDGEBooleanConfigurationValueWithName("BRIDGEShowRetainReleaseReplacements", NO);
  BRIDGEUseSecretStringConstructor = _BRIDGEBooleanConfigurationValueWithName("BRIDGEUseSecretStringConstructor", NO);
}
