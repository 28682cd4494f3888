// Start-up work and shared private functions. The cached class globals are
// filled once at process start from the class table; classes that do not
// exist in this process leave theirs nil.
#include "keelson/objects/KSLibraryPrivate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {

Class __KSArrayClass, __KSConcreteArrayClass, __KSMutableArrayClass, __KSConcreteMutableArrayClass;
Class __KSDictionaryClass, __KSConcreteDictionaryClass, __KSMutableDictionaryClass, __KSConcreteMutableDictionaryClass;
Class __KSSetClass, __KSConcreteSetClass, __KSMutableSetClass, __KSConcreteMutableSetClass, __KSCountedSetClass;
Class __KSStringArrayClass, __KSDataClass, __KSConcreteDataClass, __KSMutableDataClass, __KSConcreteMutableDataClass;
Class __KSStringClass, __KSDistantObjectClass, __KSInvocationClass, __KSStreamDataClass, __KSNotificationClass,
    __KSConcreteNotificationClass, __KSInlineCStringClass, __KSConstantStringClass, __KSNotificationCenterClass,
    __KSProtocolCheckerClass, __KSConcreteProtocolCheckerClass, __KSPathStore2Class, __KSMachPortClass, __KSDateClass,
    __KSDistantDateClass, __KSConcreteDateClass, __KSSimpleCStringClass, __KSSimpleStringClass,
    __KSInlineUnicodeStringClass, __KSValueClass, __KSConcreteValueClass, __KSNumberClass, __KSTimeZoneClass,
    __KSConcreteTimeZoneClass, __KSURLFormatterClass, __KSPlaceholderStringClass, __KSCStringClass,
    __KSUnicodeStringClass, __KSConcreteMutableStringClass, __KSMutableStringClass, __KSObjectClass,
    __KSCStringWithGapClass, __KSUnicodeStringWithGapClass, __KSPortClass, __KSDecimalNumberClass;

id __KSEmptyArray, __KSEmptyDictionary, __KSEmptySet, __KSEmptyStringArray;
id __KSDistantFutureDate, __KSDistantPastDate;

id _KSGlobalRetainLock, _KSLanguageContextLock, _KSPortCoderCacheLock, _KSConnectionLock, _KSConnectionTableLock,
    _KSConnectionHashTableLock, _KSConnectionReplyTableLock, _KSConnectionWorkQueueLock, _KSConnectionModesLock,
    _KSConnectionConversationTableLock, _KSDistantObjectSelectorsTableLock, _KSNotificationCenterLock,
    _KSMethodSignatureTableLock, _KSHostTableLock, _KSPortTableLock, _KSCharacterSetLock, _KSTimeZoneLock, _KSLogLock,
    _KSPerformTimerCacheLock, _KSBundleDataLock, _KSUniqueCStringLock, _KSNaturalLanguageCacheLock,
    _KSUserDefaultsLock, _KSTempFileCounterLock, _KSUniqueStringCounterLock;

KSMutableArray* _KSIndentStrings = nullptr;
// Guards _KSIndentStrings.
static uint32_t indentStringsLock = 0;

}  // extern "C"

namespace {

struct CachedClass {
  Class* global;
  const char* name;
};

#define KS_CACHED(Name) {&__##Name##Class, #Name}
const CachedClass cachedClasses[] = {
    KS_CACHED(KSArray), KS_CACHED(KSConcreteArray), KS_CACHED(KSMutableArray), KS_CACHED(KSConcreteMutableArray),
    KS_CACHED(KSDictionary), KS_CACHED(KSConcreteDictionary), KS_CACHED(KSMutableDictionary),
    KS_CACHED(KSConcreteMutableDictionary), KS_CACHED(KSSet), KS_CACHED(KSConcreteSet), KS_CACHED(KSMutableSet),
    KS_CACHED(KSConcreteMutableSet), KS_CACHED(KSCountedSet), KS_CACHED(KSStringArray), KS_CACHED(KSData),
    KS_CACHED(KSConcreteData), KS_CACHED(KSMutableData), KS_CACHED(KSConcreteMutableData), KS_CACHED(KSString),
    KS_CACHED(KSDistantObject), KS_CACHED(KSInvocation), KS_CACHED(KSStreamData), KS_CACHED(KSNotification),
    KS_CACHED(KSConcreteNotification), KS_CACHED(KSInlineCString), KS_CACHED(KSConstantString),
    KS_CACHED(KSNotificationCenter), KS_CACHED(KSProtocolChecker), KS_CACHED(KSConcreteProtocolChecker),
    KS_CACHED(KSPathStore2), KS_CACHED(KSMachPort), KS_CACHED(KSDate), KS_CACHED(KSDistantDate),
    KS_CACHED(KSConcreteDate), KS_CACHED(KSSimpleCString), KS_CACHED(KSSimpleString),
    KS_CACHED(KSInlineUnicodeString), KS_CACHED(KSValue), KS_CACHED(KSConcreteValue), KS_CACHED(KSNumber),
    KS_CACHED(KSTimeZone), KS_CACHED(KSConcreteTimeZone), KS_CACHED(KSURLFormatter), KS_CACHED(KSPlaceholderString),
    KS_CACHED(KSCString), KS_CACHED(KSUnicodeString), KS_CACHED(KSConcreteMutableString), KS_CACHED(KSMutableString),
    KS_CACHED(KSObject), KS_CACHED(KSCStringWithGap), KS_CACHED(KSUnicodeStringWithGap), KS_CACHED(KSPort),
    KS_CACHED(KSDecimalNumber),
};
#undef KS_CACHED

struct Version {
  const char* name;
  int version;
};
const Version classVersions[] = {{"KSString", 1},   {"KSMutableString", 1},     {"KSCountedSet", 1},
                                 {"KSTimeZone", 1}, {"KSNumberFormatter", 4}, {"KSDateFormatter", 41}};

struct Empty {
  id* global;
  const char* className;
};
const Empty emptyInstances[] = {{&__KSEmptyArray, "KSConcreteArray"},
                                {&__KSEmptyDictionary, "KSConcreteDictionary"},
                                {&__KSEmptySet, "KSConcreteSet"},
                                {&__KSEmptyStringArray, "KSStringArray"}};

struct GlobalLock {
  id* global;
  const char* className;
};
const GlobalLock globalLocks[] = {
    {&_KSGlobalRetainLock, "KSLock"},
    {&_KSLanguageContextLock, "KSRecursiveLock"},
    {&_KSPortCoderCacheLock, "KSLock"},
    {&_KSConnectionLock, "KSLock"},
    {&_KSConnectionTableLock, "KSLock"},
    {&_KSConnectionHashTableLock, "KSLock"},
    {&_KSConnectionReplyTableLock, "KSLock"},
    {&_KSConnectionWorkQueueLock, "KSLock"},
    {&_KSConnectionModesLock, "KSRecursiveLock"},
    {&_KSConnectionConversationTableLock, "KSLock"},
    {&_KSDistantObjectSelectorsTableLock, "KSLock"},
    {&_KSNotificationCenterLock, "KSLock"},
    {&_KSMethodSignatureTableLock, "KSLock"},
    {&_KSHostTableLock, "KSLock"},
    {&_KSPortTableLock, "KSLock"},
    {&_KSCharacterSetLock, "KSLock"},
    {&_KSTimeZoneLock, "KSRecursiveLock"},
    {&_KSLogLock, "KSRecursiveLock"},
    {&_KSPerformTimerCacheLock, "KSLock"},
    {&_KSBundleDataLock, "KSRecursiveLock"},
    {&_KSUniqueCStringLock, "KSLock"},
    {&_KSNaturalLanguageCacheLock, "KSLock"},
    {&_KSUserDefaultsLock, "KSRecursiveLock"},
    {&_KSTempFileCounterLock, "KSLock"},
    {&_KSUniqueStringCounterLock, "KSLock"},
};

bool isClassObject(id object) { return (obrt_classInfo(object->isa) & CLS_META) != 0; }

}  // namespace

extern "C" {

void _KSToDoAtProcessStart(void) {
  for (const CachedClass& c : cachedClasses)
    if (!*c.global) *c.global = obrt_getClass(c.name);
  for (const Version& v : classVersions)
    if (Class cls = obrt_getClass(v.name)) class_setVersion(cls, v.version);
  // Bare instances: every field empty is what an empty collection is.
  for (const Empty& e : emptyInstances)
    if (!*e.global)
      if (Class cls = obrt_getClass(e.className)) *e.global = KSAllocateObject(cls, 0, nullptr);
  if (!__KSDistantFutureDate)
    if (Class cls = obrt_getClass("KSDistantDate")) {
      __KSDistantFutureDate = ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()),
                                           ks::sel<"initWithTimeIntervalSinceReferenceDate:">(), 63113990400.0);
      __KSDistantPastDate = ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()),
                                         ks::sel<"initWithTimeIntervalSinceReferenceDate:">(), -63113817600.0);
    }
}

void _KSToDoAtFirstThreadStart(void) {
  // Class initialization of these must be over before a second thread can race it.
  // The pool class is among them because the end of a thread the library did
  // not start makes a pool: a class first initialized there, with the thread's
  // own record gone, would leave the new record the initialization takes.
  const char* early[] = {"KSObject", "KSProxy", "KSFault", "KSRunLoop", "KSConnection",
                         "KSUnarchiver", "KSBundle", "KSFileManager", "KSAutoreleasePool"};
  for (const char* name : early) ks::send<id>(obrt_getClass(name), ks::sel<"self">());
  for (const GlobalLock& l : globalLocks)
    if (!*l.global)
      if (Class cls = obrt_getClass(l.className))
        *l.global = ks::send<id>(ks::send<id>(cls, ks::sel<"allocWithZone:">(), static_cast<KXZone*>(nullptr)),
                                 ks::sel<"init">());
  ks::send<void>(obrt_getClass("KSRunLoop"), ks::sel<"_taskNowMultiThreaded">());
}

void _KSToDoAtLastThreadExit(void) {
  ks::send<void>(obrt_getClass("KSRunLoop"), ks::sel<"_taskNowSingleThreaded">());
  for (const GlobalLock& l : globalLocks) {
    ks::send<void>(*l.global, ks::sel<"release">());
    *l.global = nil;
  }
}

void KSRequestConcreteImplementation(id object, SEL sel, Class abstractClass) {
  Class cls = ks::send<Class>(object, ks::sel<"class">());
  if (cls == abstractClass)
    ks::raise(KSInvalidArgumentException,
              "*** -%s cannot be sent to an abstract object of class %s: Create a concrete instance!",
              sel_getName(sel), cls ? cls->name : "nil");
  ks::raise(KSInvalidArgumentException, "*** -%s only defined for abstract class.  Define -[%s %s]!",
            sel_getName(sel), cls ? cls->name : "nil", sel_getName(sel));
}

void _KSRequestConcreteObject(id object, SEL sel) {
  Class cls = ks::send<Class>(object, ks::sel<"class">());
  ks::raise(KSInvalidArgumentException,
            "*** initialization method -%s cannot be sent to an abstract object of class %s: Create a concrete instance!",
            sel_getName(sel), cls ? cls->name : "nil");
}

KSString* _KSFullMethodName(id object, SEL sel) {
  bool classSide = object && isClassObject(object);
  Class cls = classSide ? ks::objectAsClass(object) : (object ? object->isa : nil);
  return ks::format("%c[%s %s]", classSide ? '+' : '-', cls ? cls->name : "nil", sel_getName(sel));
}

KSString* _KSMethodExceptionProem(id object, SEL sel) {
  return ks::format("*** %@", _KSFullMethodName(object, sel));
}

KSString* _KSIndentSpace(uint32_t level) {
  // Any thread that writes a description may be the one that grows the cache.
  ks::SpinLockGuard guard(&indentStringsLock);
  if (!_KSIndentStrings) {
    KSMutableArray* indents = KSMutableArray::class_()->alloc();
    indents = indents->initWithCapacity(8);
    indents->addObject(ks::str<"">());
    indents->addObject(ks::str<"    ">());
    indents->addObject(ks::str<"        ">());
    _KSIndentStrings = indents;
  }
  while (_KSIndentStrings->count() <= level) {
    KSString* last = ks::as<KSString>(_KSIndentStrings->lastObject());
    KSString* longer = KSString::class_()->alloc()->initWithString(last->stringByAppendingString(ks::str<"    ">()));
    _KSIndentStrings->addObject(longer);
    longer->release();
  }
  // The cache holds its strings for good, so the answer outlives the lock.
  return ks::as<KSString>(_KSIndentStrings->objectAtIndex(level));
}

BOOL KSBOOLFromString(KSString* string) {
  if (!string) return NO;
  KSRange all = KSMakeRange(0, string->length());
  for (KSString* word : {ks::str<"yes">(), ks::str<"y">()})
    if (string->compare_options_range(word, KSCaseInsensitiveSearch, all) == KSOrderedSame) return YES;
  return NO;
}

char* _KSFastMultiCStringConcat(char* buffer, ...) {
  va_list args;
  va_start(args, buffer);
  char* end = buffer + strlen(buffer);
  while (const char* s = va_arg(args, const char*)) {
    size_t n = strlen(s);
    memcpy(end, s, n + 1);
    end += n;
  }
  va_end(args);
  return buffer;
}

uint32_t KSLog2(uint32_t value) { return value <= 1 ? 0 : 31 - static_cast<uint32_t>(__builtin_clz(value)); }

uint32_t _KSFastBSearchInt(const uint32_t* array, uint32_t count, uint32_t key) {
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (array[middle] < key)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

BOOL _KSKeelsonResourceCPath(char* buffer, size_t size) {
  const char* root = _KSGetEnvironmentVariable("TARVO_ROOT");
  if (!root || !*root) root = ks::libraryRootPath() == "/" ? "" : ks::libraryRootPath().c_str();
  int n = snprintf(buffer, size, "%s/Frameworks/Keelson.framework/Resources", root);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (size) buffer[0] = '\0';
    return NO;
  }
  return YES;
}

}  // extern "C"
