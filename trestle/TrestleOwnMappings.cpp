// The mappings the bridge registers for itself at start: the selectors
// every Java object answers, strings, numbers, the collections and
// exceptions, data and dates. The root classes are
// mapped with the association tables, the selector type mappings with the
// selector registry.
#include <cstddef>
#include <utility>

#include "runtime/obrt.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleNumbers.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/TrestleStart.h"

namespace {

struct SelectorName {
  const char* javaName;
  const char* selector;
};

const SelectorName ownSelectors[] = {
    {"equals", "isEqual:"},
    {"hashCode", "hash"},
    {"clone", "copyWithZone:"},
    {"respondsToMethod", "respondsToSelector:"},
    {"performMethod", "performSelector:"},
    {"performMethodWithObject", "performSelector:withObject:"},
    {"performMethodWithObjects", "performSelector:withObject:withObject:"},
};

// Registered in this order, so that a Java string converts through the
// last one, KSString, and each string class to Java through its own.
const char* const stringClasses[] = {
    "KSMutableString", "KSInlineCString",  "KSCString", "KSSimpleCString",
    "KSSimpleString",  "KSUnicodeString", "KSConstantString", "KSString",
};

const std::pair<const char*, const char*> numberClasses[] = {
    {"java/lang/Integer", "KSintNumber"},       {"java/lang/Float", "KSfloatNumber"},
    {"java/lang/Double", "KSdoubleNumber"},     {"java/lang/Long", "KSlongLongNumber"},
    {"java/lang/Number", "KSNumber"},
};

const std::pair<const char*, const char*> collectionClasses[] = {
    {"brisen/amberlin/keelson/KSArray", "KSArray"},
    {"brisen/amberlin/keelson/KSMutableArray", "KSMutableArray"},
    {"brisen/amberlin/keelson/KSDictionary", "KSDictionary"},
    {"brisen/amberlin/keelson/KSMutableDictionary", "KSMutableDictionary"},
    {"brisen/amberlin/keelson/KSData", "KSData"},
    {"brisen/amberlin/keelson/KSDate", "KSDate"},
};

id stringFromJava(jobject handle) { return reinterpret_cast<id>(_JavaStringToKSString(static_cast<jstring>(handle))); }
id numberFromJava(jobject handle) { return reinterpret_cast<id>(_JavaNumberToKSNumber(handle)); }
jobject numberToJava(id object) { return _KSNumberToJavaNumber(reinterpret_cast<KSNumber*>(object)); }
jobject stringToJava(id object) { return _KSStringToJavaString(reinterpret_cast<KSString*>(object)); }
id exceptionFromJava(jobject handle) {
  return reinterpret_cast<id>(_JavaExceptionToKSException(static_cast<jthrowable>(handle)));
}
jobject exceptionToJava(id object) { return _KSExceptionToJavaException(reinterpret_cast<KSException*>(object)); }

}  // namespace

extern "C" void _BRIDGERegisterOwnMappings(void) {
  for (const SelectorName& each : ownSelectors)
    KSSetJavaMethodForObrtSelector(each.javaName, sel_registerName(each.selector));
  for (const char* name : stringClasses)
    if (obrt_lookUpClass(name)) KSSetOverloadedJavaClassMappings("java/lang/String", name, stringFromJava, stringToJava);
  for (const auto& [javaName, runtimeName] : numberClasses)
    KSSetJavaClassMappings(javaName, runtimeName, numberFromJava, numberToJava);
  // The collections, data and dates the binding libraries' signatures
  // name: wrappers (the collections with count and element access), the
  // no-argument constructor an empty one (for a date, the present).
  for (const auto& [javaName, runtimeName] : collectionClasses)
    KSSetJavaClassAndConstructorsForObrtClass(javaName, runtimeName, 0, nullptr);
}

extern "C" void _BRIDGERegisterExceptionMapping(void) {
  KSSetJavaClassMappings("java/lang/Throwable", "KSException", exceptionFromJava, exceptionToJava);
}
