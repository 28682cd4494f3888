// The base library's start-up work and the small private functions many
// classes share: cached class objects for fast class tests, the method
// prefix of exception reasons, the raise of abstract methods, and a few
// helpers for numbers and C strings.
#pragma once

#include "runtime/obrt.h"

struct KSString;
struct KSMutableArray;

extern "C" {

// Cached class objects, filled at process start (nil while the class does
// not exist in the process). Concrete classes compare an argument's isa
// against them.
extern Class __KSArrayClass, __KSConcreteArrayClass, __KSMutableArrayClass, __KSConcreteMutableArrayClass;
extern Class __KSDictionaryClass, __KSConcreteDictionaryClass, __KSMutableDictionaryClass,
    __KSConcreteMutableDictionaryClass;
extern Class __KSSetClass, __KSConcreteSetClass, __KSMutableSetClass, __KSConcreteMutableSetClass, __KSCountedSetClass;
extern Class __KSStringArrayClass, __KSDataClass, __KSConcreteDataClass, __KSMutableDataClass,
    __KSConcreteMutableDataClass;
extern Class __KSStringClass, __KSDistantObjectClass, __KSInvocationClass, __KSStreamDataClass, __KSNotificationClass,
    __KSConcreteNotificationClass, __KSInlineCStringClass, __KSConstantStringClass, __KSNotificationCenterClass,
    __KSProtocolCheckerClass, __KSConcreteProtocolCheckerClass, __KSPathStore2Class, __KSMachPortClass,
    __KSDateClass, __KSDistantDateClass, __KSConcreteDateClass, __KSSimpleCStringClass, __KSSimpleStringClass,
    __KSInlineUnicodeStringClass, __KSValueClass, __KSConcreteValueClass, __KSNumberClass, __KSTimeZoneClass,
    __KSConcreteTimeZoneClass, __KSURLFormatterClass, __KSPlaceholderStringClass, __KSCStringClass,
    __KSUnicodeStringClass, __KSConcreteMutableStringClass, __KSMutableStringClass, __KSObjectClass,
    __KSCStringWithGapClass, __KSUnicodeStringWithGapClass, __KSPortClass, __KSDecimalNumberClass;

// Shared instances made at process start (nil while their class does not exist).
extern id __KSEmptyArray, __KSEmptyDictionary, __KSEmptySet, __KSEmptyStringArray;
extern id __KSDistantFutureDate, __KSDistantPastDate;

// The library's global locks, made when the process becomes multithreaded
// (nil before: their users then take no lock).
extern id _KSGlobalRetainLock, _KSLanguageContextLock, _KSPortCoderCacheLock, _KSConnectionLock,
    _KSConnectionTableLock, _KSConnectionHashTableLock, _KSConnectionReplyTableLock, _KSConnectionWorkQueueLock,
    _KSConnectionModesLock, _KSConnectionConversationTableLock, _KSDistantObjectSelectorsTableLock,
    _KSNotificationCenterLock, _KSMethodSignatureTableLock, _KSHostTableLock, _KSPortTableLock, _KSCharacterSetLock,
    _KSTimeZoneLock, _KSLogLock, _KSPerformTimerCacheLock, _KSBundleDataLock, _KSUniqueCStringLock,
    _KSNaturalLanguageCacheLock, _KSUserDefaultsLock, _KSTempFileCounterLock, _KSUniqueStringCounterLock;

// The once-per-process work; run by the platform start-up.
void _KSToDoAtProcessStart(void);
// Run once, when the first extra thread is started, before it runs.
void _KSToDoAtFirstThreadStart(void);
// Releases the global locks (nothing in the system calls it).
void _KSToDoAtLastThreadExit(void);

// Raises KSInvalidArgumentException for an abstract method that object's
// class does not define.
[[noreturn]] void KSRequestConcreteImplementation(id object, SEL sel, Class abstractClass);
// Makes the own forward:: of rootClass (a root class other than KSObject)
// run the root object's implementation, so its unanswered messages go
// through methodSignatureForSelector: and forwardInvocation:. Sent once,
// from the class's +initialize.
void _KSAdoptRootForward(Class rootClass);
// Raises KSInvalidArgumentException for an initializer of an abstract class.
[[noreturn]] void _KSRequestConcreteObject(id object, SEL sel);
// "-[Class selector]" ("+[" for a class object), autoreleased.
KSString* _KSFullMethodName(id object, SEL sel);
// "*** -[Class selector]": the start of exception reasons, autoreleased.
KSString* _KSMethodExceptionProem(id object, SEL sel);
// The cached string of 4 x level spaces; the cache grows as asked, under a lock.
KSString* _KSIndentSpace(uint32_t level);
// The strings _KSIndentSpace has made, index n holding 4 x n spaces; nil
// until its first call, then "", 4 and 8 spaces and more as asked.
extern KSMutableArray* _KSIndentStrings;
// YES when the whole string is "yes" or "y", ignoring case.
BOOL KSBOOLFromString(KSString* string);
// Appends each C string of the null-terminated list to buffer; no bound check.
char* _KSFastMultiCStringConcat(char* buffer, ...);
// The index of the highest set bit; 0 for 0 and 1.
uint32_t KSLog2(uint32_t value);
// The number of elements of the ascending array that are smaller than key.
uint32_t _KSFastBSearchInt(const uint32_t* array, uint32_t count, uint32_t key);
// Writes the installation root (TARVO_ROOT, else the tree the library lies
// in, else empty) followed by the library's resource path into buffer of
// size bytes. Answers NO, leaving buffer empty, when it does not fit: the
// root comes from the environment.
BOOL _KSKeelsonResourceCPath(char* buffer, size_t size);
}
