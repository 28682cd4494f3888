// Handles answered here are local references in the caller's frame.
#include "trestle/TrestleObjects.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "runtime/obrt.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleClassgen.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleMemory.h"

namespace {

constexpr const char* rootJavaName = "brisen/amberlin/keelson/KSObject";

JNIEnv* env() {
  JNIEnv* ee = javavm::EE();
  if (!ee) _KSRaiseWithCStrings("KSInternalInconsistencyException", "the calling thread is not attached to the Java virtual machine");
  return ee;
}

Class classOf(id object) { return ks::rootFace(object)->isa; }

std::string slashed(JNIEnv* ee, jclass cls) {
  std::string name = javavm::className(ee, cls);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  for (char& c : name)
    if (c == '.') c = '/';
  return name;
}

// Rewrites each float parameter's 8-byte slot, a double, into its 4-byte
// float (one slot per parameter).
void narrowVariadicFloats(const char* signature, void* words) {
  auto* slots = static_cast<uint64_t*>(words);
  size_t index = 0;
  for (const char* p = signature + 1; *p && *p != ')'; ++p, ++index) {
    const char* start = p;
    while (*p == '[') ++p;
    if (*p == 'L') p = std::strchr(p, ';');
    if (!p) return;
    if (*start != 'F') continue;
    double wide;
    std::memcpy(&wide, &slots[index], sizeof wide);
    float narrow = static_cast<float>(wide);
    slots[index] = 0;
    std::memcpy(&slots[index], &narrow, sizeof narrow);
  }
}

}  // namespace

extern "C" jclass KSObrtClassToJavaClass(Class cls) {
  if (!cls) return nullptr;
  JavaInfo* info = _BRIDGEJavaInfoForObrtClass(cls, NO);
  if (!info) {
    _BRIDGEComplain(0, "warning: can't find Java class for Obrt class %s.  Returning %s.", cls->name, rootJavaName);
    return static_cast<jclass>(env()->NewLocalRef(JAVAFindClass(env(), rootJavaName)));
  }
  jclass found = _BRIDGEResolvedJavaClass(info);
  return found ? static_cast<jclass>(env()->NewLocalRef(found)) : nullptr;
}

extern "C" Class KSJavaClassToObrtClass(jclass javaClass, BOOL create) {
  if (!javaClass) return nullptr;
  // A Java class nobody mapped gets a class made for it (a proxy class for
  // a plain Java class) when create asks for one.
  if (create) return _BRIDGEObrtClassForJavaClassCreating(javaClass);
  JavaInfo* info = _BRIDGEJavaInfoForJavaClass(javaClass, YES);
  return info ? info->obrtClass : nullptr;
}

extern "C" jclass _KSConvertClassToJava(Class cls) { return KSObrtClassToJavaClass(cls); }
extern "C" jclass BRIDGEConvertClassToJava(Class cls) { return KSObrtClassToJavaClass(cls); }
extern "C" Class _KSConvertClassFromJava(jclass javaClass) { return KSJavaClassToObrtClass(javaClass, YES); }
extern "C" Class BRIDGEConvertClassFromJava(jclass javaClass) { return KSJavaClassToObrtClass(javaClass, YES); }

extern "C" jclass KSJavaLookupClassName(const char* javaClassName) {
  if (!javaClassName) return nullptr;
  if (JavaInfo* info = _BRIDGEJavaInfoForJavaClassName(javaClassName, YES))
    if (jclass resolved = _BRIDGEResolvedJavaClass(info)) return resolved;
  JNIEnv* ee = javavm::EE();
  if (!ee) return nullptr;
  jclass local = ee->FindClass(javaClassName);
  if (!local) {
    ee->ExceptionClear();
    return nullptr;
  }
  ee->DeleteLocalRef(local);
  return JAVAFindClass(ee, javaClassName);
}

extern "C" const char* _BRIDGELookupJavaClassNameForObrtClass(Class cls) {
  JavaInfo* info = _BRIDGEJavaInfoForObrtClass(cls, NO);
  return info ? info->javaClassName : nullptr;
}

extern "C" jclass _BRIDGELookupJavaClassForObrtClass(Class cls) {
  JavaInfo* info = _BRIDGEJavaInfoForObrtClass(cls, NO);
  std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
  return info ? info->javaClass : nullptr;
}

extern "C" Class _BRIDGELookupObrtClassForJavaClassName(const char* javaClassName) {
  JavaInfo* info = _BRIDGEJavaInfoForJavaClassName(javaClassName, NO);
  return info ? info->obrtClass : nullptr;
}

extern "C" jobject KSCreateJavaWrapper(id object) {
  Class cls = classOf(object);
  jclass javaClass = KSObrtClassToJavaClass(cls);
  if (!javaClass) {
    if (const char* javaName = _BRIDGELookupJavaClassNameForObrtClass(cls))
      _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                  "KSObrtClassToJavaClass returned a NULL Java class for the Obrt class '%s'.  I "
                                  "was expecting to get the '%s' Java class.  This means that an association has "
                                  "been set up between the two classes, but the VM can't find the '%s' Java class.  "
                                  "Perhaps the class files have been improperly installed?",
                                  cls->name, javaName, javaName);
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "KSObrtClassToJavaClass returned a NULL Java class for the Obrt class '%s'.  The "
                                "bridge's internal map tables are corrupt and I can find no usable information.",
                                cls->name);
  }
  jobject handle = KSCreateExplicitJavaWrapper(object, javaClass);
  env()->DeleteLocalRef(javaClass);
  return handle;
}

extern "C" jobject KSCreateExplicitJavaWrapper(id object, jclass javaClass) {
  JNIEnv* ee = env();
  // The wrapper constructor (boolean, long) stores the address in the
  // object slot; JNI reaches it although it is protected.
  jmethodID constructor = javaClass ? ee->GetMethodID(javaClass, "<init>", "(ZJ)V") : nullptr;
  jobject handle = nullptr;
  if (constructor) handle = ee->NewObject(javaClass, constructor, JNI_FALSE, static_cast<jlong>(reinterpret_cast<intptr_t>(object)));
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  if (!handle) {
    std::string name = javaClass ? slashed(ee, javaClass) : "(null)";
    _BRIDGERaiseExceptionByName(NO, nullptr, ks::stringFromText("Failed to constructor Java wrapper object"),
                                "Java class %s(boolean, int) returned nil.  Can't wrap Obrt object 0x%x (%s)",
                                name.c_str(), object, object ? classOf(object)->name : "<malformed object>");
  }
  // From here on the pin follows the object's count.
  Class cls = object ? classOf(object) : nullptr;
  _BRIDGEReplaceRetainReleaseMethods(cls);
  // Another thread may have wrapped the object meanwhile: its wrapper
  // stands, and ours, emptied, is left to the collector.
  if (jobject winner = trestle::mapObjectsIfUnmapped(handle, object)) {
    _BRIDGESetObjectInSlot(handle, nil);
    ee->DeleteLocalRef(handle);
    return winner;
  }
  // The mapping's retain has set the pin of a redirected class; a class
  // that counts by itself (generated, handle-carrying) is pinned here.
  if (_BRIDGEClassHasMarks(cls, BRIDGERedirectedCountingMark))
    trestle::pinFollowsCount(object);
  else if (!KSJavaObjectIsRetained(handle))
    KSRetainJavaObject(handle);
  return handle;
}

extern "C" jobject KSIdToJavaHandle(id object) { return object ? trestle::javaHandleFor(env(), object) : nullptr; }

jobject trestle::javaHandleFor(JNIEnv* ee, id object) {
  if (!object) return nullptr;
  Class cls = classOf(object);
  if (cls->info & CLS_META) return KSObrtClassToJavaClass(reinterpret_cast<Class>(object));
  if (_BRIDGEClassHasMarks(cls, BRIDGEHandleCarryingMark)) {
    jobject carried;
    std::memcpy(&carried, reinterpret_cast<char*>(object) + sizeof(Class), sizeof carried);
    if (carried) return ee->NewLocalRef(carried);
  }
  if (jobject found = trestle::lookupId(ee, object)) return found;
  JavaInfo* info = _BRIDGEJavaInfoForObrtClass(cls, NO);
  if (info && info->obrtClass && info->toJava) return reinterpret_cast<KSToJavaFunction>(info->toJava)(object);
  return KSCreateJavaWrapper(object);
}

extern "C" id KSJavaHandleToId(jobject handle) {
  if (!handle) return nil;
  JNIEnv* ee = env();
  id object = KSJavaLookupHandle(handle);
  if (!object && ee->IsInstanceOf(handle, JavaLangClassClass))
    object = reinterpret_cast<id>(_KSConvertClassFromJava(static_cast<jclass>(handle)));
  if (!object) {
    jclass cls = ee->GetObjectClass(handle);
    JavaInfo* info = _BRIDGEJavaInfoForJavaClass(cls, NO);
    // A type mapping's value is no object: only class mappings convert here.
    if (info && info->obrtClass && info->fromJava) {
      ee->DeleteLocalRef(cls);
      object = reinterpret_cast<KSFromJavaFunction>(info->fromJava)(handle);
    } else {
      Class runtimeClass = KSJavaClassToObrtClass(cls, YES);
      std::string name = slashed(ee, cls);
      ee->DeleteLocalRef(cls);
      SEL initializer = sel_registerName("_initWithJavaHandle:");
      if (!runtimeClass || !class_respondsToMethod(runtimeClass, initializer))
        _BRIDGERaiseExceptionByName(NO, "KSJavaHandleToId", KSInvalidArgumentException,
                                    "KSJavaHandleToId: no runtime class stands for objects of the Java class %s",
                                    name.c_str());
      id made = ks::send<id>(ks::classAsObject(runtimeClass), ks::sel<"allocWithZone:">(), static_cast<void*>(nullptr));
      made = ks::send<id>(made, initializer, static_cast<void*>(handle));
      object = made ? ks::rootFace(made)->autorelease() : nil;
    }
  }
  // The caller's pool keeps an object Java alone held.
  if (object && ks::rootFace(object)->retainCount() == 1) ks::rootFace(object)->retain()->autorelease();
  return object;
}

extern "C" id _KSCreateJavaObjectV(jclass javaClass, const char* signature, BOOL packed, jobject* handleOut,
                                   void* argumentWords) {
  JNIEnv* ee = env();
  if (!signature) signature = "()";
  if (std::strncmp(signature, "()", 2) != 0) {
    // The conversion reads a runtime frame, whose floats are 4 bytes: a
    // float that came as a C variadic double is narrowed first, and the
    // words are then packed.
    if (!packed) narrowVariadicFloats(signature, argumentWords);
    _BRIDGEMorphObrtArgumentsForJava(signature, argumentWords);
    packed = YES;
  }
  jobject handle = JAVANewObject(ee, javaClass, signature, packed, static_cast<const javavm::Word*>(argumentWords));
  if (handleOut) *handleOut = handle;
  if (!handle) {
    std::string name = javaClass ? slashed(ee, javaClass) : "(null)";
    _BRIDGERaiseExceptionByName(NO, nullptr, ks::stringFromText("Failed to constructor Java object"),
                                "Java class %s constructor `%s' returned nil", name.c_str(), signature);
  }
  return KSJavaHandleToId(handle);
}

extern "C" id KSCreateJavaObjectV(const char* javaClassName, const char* signature, BOOL packed,
                                  void* argumentWords) {
  jclass cls = KSJavaLookupClassName(javaClassName);
  if (!cls)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException, "unknown Java class %s",
                                javaClassName ? javaClassName : "(null)");
  return _KSCreateJavaObjectV(cls, signature, packed, nullptr, argumentWords);
}

extern "C" id KSCreateJavaObject(const char* javaClassName, const char* signature, ...) {
  if (!signature) signature = "()";
  // One 8-byte slot per parameter, read from the variadic arguments as the
  // runtime would pass them (floats arrive as doubles).
  uint64_t slots[32] = {};
  size_t count = 0;
  va_list arguments;
  va_start(arguments, signature);
  for (const char* p = signature + 1; *p && *p != ')' && count < 32; ++count) {
    while (*p == '[') ++p;
    char kind = *p;
    if (kind == 'L') p = std::strchr(p, ';');
    if (!p) break;
    ++p;
    if (kind == 'F' || kind == 'D') {
      double value = va_arg(arguments, double);
      std::memcpy(&slots[count], &value, sizeof value);
    } else if (kind == 'J') {
      slots[count] = static_cast<uint64_t>(va_arg(arguments, long long));
    } else if (kind == 'L') {
      id value = va_arg(arguments, id);
      std::memcpy(&slots[count], &value, sizeof value);
    } else {
      slots[count] = static_cast<uint64_t>(static_cast<int64_t>(va_arg(arguments, int)));
    }
  }
  va_end(arguments);
  return KSCreateJavaObjectV(javaClassName, signature, NO, slots);
}

extern "C" id _KSAllocateObrtObjectForJavaHandle(jobject handle) {
  if (id found = KSJavaLookupHandle(handle)) return found;
  if (!handle) return nil;
  JNIEnv* ee = env();
  jclass cls = ee->GetObjectClass(handle);
  Class runtimeClass = KSJavaClassToObrtClass(cls, YES);
  ee->DeleteLocalRef(cls);
  if (!runtimeClass) return nil;
  id made = ks::send<id>(ks::classAsObject(runtimeClass), ks::sel<"allocWithZone:">(), static_cast<void*>(nullptr));
  if (made) _BRIDGEReplaceRetainReleaseMethods(classOf(made));
  return made;
}
