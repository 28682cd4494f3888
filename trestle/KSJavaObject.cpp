// KSJavaObject: the proxy's life (pinned handle from _initWithJavaHandle:
// to dealloc, the association's one reference given up by release at
// count 2), the calls it forwards by name (clone, toString) and key-value
// coding through the Java object's accessors.
#include "trestle/KSJavaObject.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/ks_arglist.h"
#include "runtime/obrt.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleKeyValue.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleObjects.h"

BRIDGEBinderHook _BRIDGENeedsAGetBinder = nullptr;
BRIDGEBinderHook _BRIDGENeedsASetBinder = nullptr;

namespace {

using ks::sel;

JNIEnv* env() {
  JNIEnv* ee = javavm::EE();
  if (!ee)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "the calling thread is not attached to the Java virtual machine");
  return ee;
}

// A local frame popped on every way out (a raise is a C++ throw).
struct LocalFrame {
  LocalFrame(JNIEnv* e, jint capacity) : ee(e) { ee->PushLocalFrame(capacity); }
  ~LocalFrame() { ee->PopLocalFrame(nullptr); }
  JNIEnv* ee;
};

const char* className(id self) { return self ? ks::rootFace(self)->isa->name : "KSJavaObject"; }

// A call of a no-argument Java method found by a virtual lookup; null
// when the class has none.
const javavm::Method* virtualMethod(JNIEnv* ee, jobject handle, const char* name, const char* signature) {
  jclass cls = ee->GetObjectClass(handle);
  const javavm::Method* method = _JAVAMethodLookup(ee, cls, name, signature, YES, NO);
  ee->DeleteLocalRef(cls);
  return method;
}

void initialize(Class self, SEL) {
  // The mark is KSJavaObject's own; generated subclasses get theirs when made.
  if (self == KSJavaObject::class_()) _BRIDGEMarkClass(self, BRIDGEHandleCarryingMark);
}

id objectWithJavaHandle(Class, SEL, jobject handle) { return KSJavaHandleToId(handle); }

id newWithSignatureArguments(Class self, SEL, const char* signature, void* words) {
  jclass javaClass = KSObrtClassToJavaClass(self);
  id made = _KSCreateJavaObjectV(javaClass, signature, YES, nullptr, words);
  env()->DeleteLocalRef(javaClass);
  return made ? ks::rootFace(made)->retain() : nil;
}

// The variadic form: each variable argument read by the constructor
// parameter it goes to (a float may come widened to a double, as C
// variadics pass it), laid out as a runtime frame.
id newWithSignature(Class self, SEL, const char* signature, KSArgList arguments) {
  if (!signature) signature = "()";
  std::vector<uint64_t> slots;
  uint32_t next = 0;
  for (const char* p = signature + (signature[0] == '(' ? 1 : 0); *p && *p != ')'; ++p) {
    const char* start = p;
    while (*p == '[') ++p;
    if (*p == 'L') p = std::strchr(p, ';');
    if (!p) break;
    if (next >= arguments.count)
      _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                  "+[%s newWithSignature:]: %u arguments for the constructor signature %s", self->name,
                                  arguments.count, signature);
    ks::ArgReader arg{arguments.args[next++]};
    uint64_t slot = 0;
    if (*start == 'L' || *start == '[') {
      id object = arg.object();
      std::memcpy(&slot, &object, sizeof object);
    } else if (*start == 'F') {
      // A runtime frame's float: its 4 bytes, as the words are read below.
      float narrow = static_cast<float>(arg.real());
      std::memcpy(&slot, &narrow, sizeof narrow);
    } else if (*start == 'D') {
      double real = arg.real();
      std::memcpy(&slot, &real, sizeof real);
    } else {
      slot = static_cast<uint64_t>(arg.integer());
    }
    slots.push_back(slot);
  }
  jclass javaClass = KSObrtClassToJavaClass(self);
  id made = _KSCreateJavaObjectV(javaClass, signature, YES, nullptr, slots.data());
  env()->DeleteLocalRef(javaClass);
  return made ? ks::rootFace(made)->retain() : nil;
}

jclass javaClass(KSJavaObject* self, SEL) { return KSObrtClassToJavaClass(ks::rootFace(self)->isa); }

jobject javaHandle(KSJavaObject* self, SEL) { return self->_javaHandle; }

id privateInitWithJavaHandle(KSJavaObject* self, SEL, jobject handle) {
  if (!handle) {
    ks::sendSuper<void>(&KSJavaObject::_obrt_class, self, sel<"dealloc">());
    return nil;
  }
  JNIEnv* ee = env();
  self->_javaHandle = ee->NewGlobalRef(handle);
  KSRetainJavaObject(self->_javaHandle);
  KSJavaMapObjects(self->_javaHandle, self, YES);
  // The older rule kept every proxy alive for good; BRIDGEStopLeakingObjects
  // off brings it back.
  if (!BRIDGEStopLeakingObjects) ks::rootFace(self)->retain();
  return self;
}

id init(KSJavaObject* self, SEL) {
  JNIEnv* ee = env();
  LocalFrame frame(ee, 4);
  jclass cls = KSObrtClassToJavaClass(ks::rootFace(self)->isa);
  jobject handle = nullptr;
  try {
    handle = JAVANewObject(ee, cls, "()", YES, nullptr);
  } catch (...) {
    // The object never came to stand for anything: free it.
    ks::rootFace(self)->dealloc();
    throw;
  }
  return self->_initWithJavaHandle(handle);
}

id initWithJavaHandle(KSJavaObject* self, SEL, jobject handle) {
  _BRIDGEComplain(0, "%s",
                  "-[KSJavaObject initWithJavaHandle:]: why are you calling this method?  It is not public api and "
                  "will be going away in the next release!");
  return self->_initWithJavaHandle(handle);
}

id copyWithZone(KSJavaObject* self, SEL, void*) {
  JNIEnv* ee = env();
  jobject handle = self->_javaHandle;
  // Object's own clone() answers only a Cloneable: anything else has no
  // clone() in the Java world.
  const javavm::Method* clone = handle ? virtualMethod(ee, handle, "clone", "()Ljava/lang/Object;") : nullptr;
  if (!clone || !ee->IsInstanceOf(handle, JAVAFindClass(ee, "java/lang/Cloneable")))
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "*** -[%s copyWithZone:]: selector not recognized.  (That would be clone() in the "
                                "Java world!)",
                                className(self));
  LocalFrame frame(ee, 4);
  javavm::Word word = javavm::do_execute_java_method_vararg(ee, handle, nullptr, nullptr, clone, false, nullptr,
                                                            nullptr, true);
  _BRIDGERaisePendingJavaException(ee, "copyWithZone:");
  id copy = KSJavaHandleToId(reinterpret_cast<jobject>(word));
  return copy ? ks::rootFace(copy)->retain() : nil;
}

// Proxies' releases read the count and release as one step: two threads
// releasing one proxy at once could each read more than 2, leaving the
// association's reference the last and the proxy with its Java object
// kept for ever. Recursive: letting the association's reference go
// releases again on the same thread.
std::recursive_mutex& releaseLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

void release(KSJavaObject* self, SEL) {
  std::lock_guard<std::recursive_mutex> hold(releaseLock());
  // Only the association's reference left after this one: let it go too.
  if (ks::rootFace(self)->retainCount() == 2 && self->_javaHandle) {
    jobject handle = self->_javaHandle;
    ks::sendSuper<void>(&KSJavaObject::_obrt_class, self, sel<"release">());
    KSJavaRemoveMapping(handle, self, YES);
    return;
  }
  ks::sendSuper<void>(&KSJavaObject::_obrt_class, self, sel<"release">());
}

void dealloc(KSJavaObject* self, SEL) {
  if (jobject handle = self->_javaHandle) {
    self->_javaHandle = nullptr;
    if (JNIEnv* ee = javavm::EE()) {
      // Never raise out of a dealloc, nor make the release with a Java
      // exception pending.
      jthrowable pending = ee->ExceptionOccurred();
      if (pending) ee->ExceptionClear();
      ee->PushLocalFrame(8);
      KS_DURING
        KSReleaseJavaObject(handle);
      KS_HANDLER
      KS_ENDHANDLER
      ee->PopLocalFrame(nullptr);
      ee->DeleteGlobalRef(handle);
      if (pending) {
        ee->Throw(pending);
        ee->DeleteLocalRef(pending);
      }
    }
  }
  ks::sendSuper<void>(&KSJavaObject::_obrt_class, self, sel<"dealloc">());
}

KSString* description(KSJavaObject* self, SEL) {
  JNIEnv* ee = javavm::EE();
  jobject handle = self->_javaHandle;
  const javavm::Method* toString =
      handle && ee ? virtualMethod(ee, handle, "toString", "()Ljava/lang/String;") : nullptr;
  if (!toString) return ks::sendSuper<KSString*>(&KSJavaObject::_obrt_class, self, sel<"description">());
  LocalFrame frame(ee, 4);
  auto text = reinterpret_cast<jstring>(
      javavm::do_execute_java_method_vararg(ee, handle, nullptr, nullptr, toString, false, nullptr, nullptr, true));
  _BRIDGERaisePendingJavaException(ee, "description");
  return text ? _JavaStringToKSString(text) : ks::stringFromText("null");
}

id valueForKey(KSJavaObject* self, SEL cmd, KSString* key) {
  if (BRIDGEBypassKeyValueCoding) return ks::sendSuper<id>(&KSJavaObject::_obrt_class, self, cmd, key);
  if (!self->_javaHandle)
    _BRIDGERaiseExceptionByName(NO, nullptr, ks::stringFromText("KSObjectNotAvailableException"),
                                "-[%s valueForKey:%@] called on uninitialized Java object.", className(self), key);
  id value = nil;
  // KSJavaObject itself stands for every Java class without a class of its own.
  Class cls = ks::rootFace(self)->isa;
  BOOL found = cls == KSJavaObject::class_() ? BRIDGEValueForKey(self->_javaHandle, key, &value)
                                             : trestle::proxyValueForKey(self->_javaHandle, cls, key, &value);
  if (!found)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException, "-[%s valueForKey:%@]: object has no such key.",
                                className(self), key);
  return value;
}

void takeValueForKey(KSJavaObject* self, SEL cmd, id value, KSString* key) {
  if (BRIDGEBypassKeyValueCoding) return ks::sendSuper<void>(&KSJavaObject::_obrt_class, self, cmd, value, key);
  BRIDGETakeValueForKey(self->_javaHandle, value, key);
}

id bindingFor(KSJavaObject* self, SEL cmd, KSString* key, BOOL stored, BRIDGEBinderHook hook) {
  if (BRIDGEBypassKeyValueCoding && hook)
    if (id binding = hook(env(), self->_javaHandle, self, key, stored)) return binding;
  return ks::sendSuper<id>(&KSJavaObject::_obrt_class, self, cmd, key, stored);
}

id getBinding(KSJavaObject* self, SEL cmd, KSString* key, BOOL stored) {
  return bindingFor(self, cmd, key, stored, _BRIDGENeedsAGetBinder);
}

id setBinding(KSJavaObject* self, SEL cmd, KSString* key, BOOL stored) {
  return bindingFor(self, cmd, key, stored, _BRIDGENeedsASetBinder);
}

id validateValueForKey(KSJavaObject* self, SEL cmd, id* value, KSString* key) {
  if (!_KSJavaObjectRespondsToSelector(self->_javaHandle, nil, cmd)) return nil;
  // The Java method takes the value itself, not its address.
  uint64_t frame[2] = {};
  id current = value ? *value : nil;
  std::memcpy(&frame[0], &current, sizeof current);
  std::memcpy(&frame[1], &key, sizeof key);
  uint64_t word = _KSInvokeJavaMethod(self->_javaHandle, cmd, frame, nullptr, NO);
  id result = nil;
  std::memcpy(&result, &word, sizeof result);
  if (result && ks::rootFace(result)->isKindOfClass(KSException::class_())) return result;
  if (value) *value = result;
  return nil;
}

// Archiving Java objects through coders is not built yet: say so plainly
// rather than write or read a half-made archive.
[[noreturn]] void archivingNotBuilt(id self, SEL cmd) {
  _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                              "-[%s %s]: archiving Java objects through coders is not built", className(self),
                              sel_getName(cmd));
}
id initWithCoder(KSJavaObject* self, SEL cmd, id) {
  ks::sendSuper<void>(&KSJavaObject::_obrt_class, self, sel<"dealloc">());
  archivingNotBuilt(nil, cmd);
}
void encodeWithCoder(KSJavaObject* self, SEL cmd, id) { archivingNotBuilt(self, cmd); }

}  // namespace

KS_CLASS_DEFINITION(KSJavaObject, KSObject);
KS_REGISTER_CLASS(KSJavaObject,
                  {
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<validateValueForKey>("validateValue:forKey:"),
                      ks::method<setBinding>("_ovkvcSetBindingForKey:useStoredAccessor:"),
                      ks::method<getBinding>("_ovkvcGetBindingForKey:useStoredAccessor:"),
                      ks::method<takeValueForKey>("takeValue:forKey:"),
                      ks::method<takeValueForKey>("takeStoredValue:forKey:"),
                      ks::method<valueForKey>("valueForKey:"),
                      ks::method<valueForKey>("storedValueForKey:"),
                      ks::method<javaHandle>("javaHandle"),
                      ks::method<description>("description"),
                      ks::method<release>("release"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<privateInitWithJavaHandle>("_initWithJavaHandle:"),
                      ks::method<initWithJavaHandle>("initWithJavaHandle:"),
                      ks::method<init>("init"),
                      ks::method<javaClass>("javaClass"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<newWithSignature>("newWithSignature:"),
                      ks::method<newWithSignatureArguments>("newWithSignature:arguments:"),
                      ks::method<objectWithJavaHandle>("objectWithJavaHandle:"),
                  },
                  {
                      ks::ivar<&KSJavaObject::_javaHandle>("_javaHandle"),
                  });
