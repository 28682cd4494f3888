// Strings cross as their UTF-16 characters: NewString from the runtime
// string's characters, GetStringRegion back (one copy each way). The
// retain table's class and methods are found once at start
// (JavaGCInitialization) and kept as a global reference and IDs.
#include "trestle/TrestleConversions.h"

#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMemory.h"
#include "trestle/TrestleStart.h"

namespace {

constexpr const char* runtimeClassName = "brisen/amberlin/keelson/KSRuntime";
constexpr const char* workaroundsClassName = "brisen/amberlin/keelson/_private/KSVMBugWorkarounds";

jclass runtimeClass = nullptr;  // global
jmethodID retainObject = nullptr, releaseObject = nullptr, objectIsRetained = nullptr;
jclass workaroundsClass = nullptr;  // global
jmethodID referenceString = nullptr;
jstring emptyString = nullptr;  // global

// Characters a conversion copies through a buffer on the stack.
constexpr size_t stackCharacters = 1024;

JNIEnv* env() {
  JNIEnv* ee = javavm::EE();
  if (!ee) _KSRaiseWithCStrings("KSInternalInconsistencyException", "the calling thread is not attached to the Java virtual machine");
  return ee;
}

jclass globalClass(JNIEnv* ee, const char* name) {
  jclass local = ee->FindClass(name);
  if (!local) {
    ee->ExceptionClear();
    return nullptr;
  }
  auto* global = static_cast<jclass>(ee->NewGlobalRef(local));
  ee->DeleteLocalRef(local);
  return global;
}

jmethodID staticMethod(JNIEnv* ee, jclass cls, const char* name, const char* signature) {
  jmethodID method = ee->GetStaticMethodID(cls, name, signature);
  if (!method) ee->ExceptionClear();
  return method;
}

}  // namespace

extern "C" jstring _KSStringToJavaString(KSString* string) {
  if (!string) return nullptr;
  JNIEnv* ee = env();
  uint32_t length = string->length();
  if (length == 0 && emptyString) return static_cast<jstring>(ee->NewLocalRef(emptyString));
  // Most strings fit the stack; longer ones take the heap.
  unichar onStack[stackCharacters];
  std::vector<unichar> onHeap;
  unichar* characters = onStack;
  if (length > stackCharacters) {
    onHeap.resize(length);
    characters = onHeap.data();
  }
  if (length) string->getCharacters(characters);
  return JAVANewString(ee, reinterpret_cast<const jchar*>(characters), length);
}

KSString* trestle::newStringFromJava(JNIEnv* ee, jstring string) {
  if (!string) return nil;
  jsize length = ee->GetStringLength(string);
  jchar onStack[stackCharacters];
  std::vector<jchar> onHeap;
  jchar* characters = onStack;
  if (static_cast<size_t>(length) > stackCharacters) {
    onHeap.resize(static_cast<size_t>(length));
    characters = onHeap.data();
  }
  // The region is the whole string, the one range GetStringRegion cannot
  // refuse: there is no Java error to look for.
  if (length) ee->GetStringRegion(string, 0, length, characters);
  // ASCII text is held in 8-bit form, as literals and most runtime strings
  // are, so that comparing, hashing and writing it into 8-bit content take
  // the byte paths. Narrowed in place: byte i is written after unit i, the
  // unit it lies in or one before, was read.
  jchar units = 0;
  for (jsize i = 0; i < length; ++i) units |= characters[i];
  if (units < 0x80) {
    char* bytes = reinterpret_cast<char*>(characters);
    for (jsize i = 0; i < length; ++i) bytes[i] = static_cast<char>(characters[i]);
    return _KSNewInlineCString(bytes, static_cast<uint32_t>(length), nullptr);
  }
  return _KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(characters), static_cast<uint32_t>(length),
                                   nullptr);
}

extern "C" KSString* _JavaStringToKSString(jstring string) {
  if (!string) return nil;
  return KSAutorelease(trestle::newStringFromJava(env(), string));
}

extern "C" jobject KSRetainJavaObject(jobject handle) {
  if (!handle || !retainObject) return handle;
  JNIEnv* ee = env();
  ee->CallStaticVoidMethod(runtimeClass, retainObject, handle);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return handle;
}

extern "C" void KSReleaseJavaObject(jobject handle) {
  if (!handle || !releaseObject) return;
  JNIEnv* ee = env();
  ee->CallStaticVoidMethod(runtimeClass, releaseObject, handle);
  _BRIDGERaisePendingJavaException(ee, nullptr);
}

BOOL trestle::setRetainTablePin(JNIEnv* ee, jobject handle, bool pinned) {
  jmethodID method = pinned ? retainObject : releaseObject;
  if (!handle || !method) return YES;
  ee->CallStaticVoidMethod(runtimeClass, method, handle);
  return ee->ExceptionCheck() ? NO : YES;
}

extern "C" BOOL KSJavaObjectIsRetained(jobject handle) {
  if (!handle || !objectIsRetained) return NO;
  JNIEnv* ee = env();
  jboolean retained = ee->CallStaticBooleanMethod(runtimeClass, objectIsRetained, handle);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return retained ? YES : NO;
}

extern "C" jstring KSRetainJavaString(jstring string) {
  if (!string || !referenceString) return string;
  JNIEnv* ee = env();
  ee->CallStaticVoidMethod(workaroundsClass, referenceString, string);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return string;
}

extern "C" void JavaGCInitialization(void) {
  JNIEnv* ee = env();
  if (!emptyString) {
    jstring empty = ee->NewString(nullptr, 0);
    emptyString = static_cast<jstring>(ee->NewGlobalRef(empty));
    ee->DeleteLocalRef(empty);
  }
  runtimeClass = globalClass(ee, runtimeClassName);
  if (!runtimeClass) {
    _BRIDGELog("Trestle: can't locate runtime class %s with the global retain table.  Objects will leak and the "
               "program will probably crash.",
               runtimeClassName);
    return;
  }
  retainObject = staticMethod(ee, runtimeClass, "retainObject", "(Ljava/lang/Object;)V");
  releaseObject = staticMethod(ee, runtimeClass, "releaseObject", "(Ljava/lang/Object;)V");
  if (!retainObject || !releaseObject)
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                "BRIDGEJavaGCInitialization: can't find retainObject and/or releaseObject methods "
                                "in the %s class",
                                runtimeClassName);
  objectIsRetained = staticMethod(ee, runtimeClass, "objectIsRetained", "(Ljava/lang/Object;)Z");
  if (!objectIsRetained) _BRIDGELog("Trestle: can't find objectIsRetained() method in the %s class", runtimeClassName);
  workaroundsClass = globalClass(ee, workaroundsClassName);
  if (workaroundsClass) referenceString = staticMethod(ee, workaroundsClass, "referenceString", "(Ljava/lang/String;)V");
  if (!referenceString)
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                "BRIDGEJavaGCInitialization: can't find referenceString method on "
                                "brisen.amberlin.keelson._private.KSVMBugWorkarounds");
  trestle::registerRootNatives(ee);
}
