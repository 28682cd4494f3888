// The methods a hybrid class gets on top of its Java methods (only the
// first hybrid class below a framework class; hybrid classes below it
// inherit them): key-value coding through the Java object, the binder
// hooks, copy through clone(), description through toString(), and the
// coder methods, which say archiving Java objects is not built. Each finds
// its Java object through the association tables; an object that has lost
// it logs two lines. What they leave to the framework runs the real
// class's own implementation of the selector.
#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassgen.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleKeyValue.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleObjects.h"

namespace {

struct LocalFrame {
  LocalFrame(JNIEnv* e, jint capacity) : ee(e) { ee->PushLocalFrame(capacity); }
  ~LocalFrame() { ee->PopLocalFrame(nullptr); }
  JNIEnv* ee;
};

// The real class's own implementation of the selector, cast to F.
template <class F>
F realImplementation(id self, SEL sel) {
  return reinterpret_cast<F>(class_lookupMethod(__KSRealObrtClassForId(self), sel));
}

// The Java object, or null after the two log lines.
jobject javaObjectOf(JNIEnv* ee, id self, SEL sel) {
  jobject handle = ee ? KSJavaLookupId(self) : nullptr;
  if (!handle) {
    _BRIDGELog("Trestle: no java object for %@", self);
    _BRIDGELog("Trestle: can't forward method %s", sel_getName(sel));
  }
  return handle;
}

id hybridValueForKey(id self, SEL sel, KSString* key) {
  if (!BRIDGEBypassKeyValueCoding) {
    JNIEnv* ee = javavm::EE();
    if (!ee) return realImplementation<id (*)(id, SEL, KSString*)>(self, sel)(self, sel, key);
    LocalFrame frame(ee, 8);
    jobject handle = javaObjectOf(ee, self, sel);
    if (!handle) return nil;
    id value = nil;
    BOOL found = BRIDGEValueForKey(handle, key, &value);
    _BRIDGERaisePendingJavaException(ee, "valueForKey:");
    if (found) return value;
  }
  return realImplementation<id (*)(id, SEL, KSString*)>(self, sel)(self, sel, key);
}

void hybridTakeValueForKey(id self, SEL sel, id value, KSString* key) {
  if (!BRIDGEBypassKeyValueCoding) {
    JNIEnv* ee = javavm::EE();
    if (ee) {
      LocalFrame frame(ee, 8);
      jobject handle = javaObjectOf(ee, self, sel);
      if (!handle) return;
      BOOL found = BRIDGETakeValueForKey(handle, value, key);
      _BRIDGERaisePendingJavaException(ee, "takeValue:forKey:");
      if (found) return;
    }
  }
  realImplementation<void (*)(id, SEL, id, KSString*)>(self, sel)(self, sel, value, key);
}

id binding(id self, SEL sel, KSString* key, BOOL stored, BRIDGEBinderHook hook) {
  if (BRIDGEBypassKeyValueCoding && hook) {
    JNIEnv* ee = javavm::EE();
    if (!ee) return nil;
    LocalFrame frame(ee, 8);
    jobject handle = javaObjectOf(ee, self, sel);
    if (!handle) return nil;
    if (id found = hook(ee, handle, self, key, stored)) return found;
  }
  return realImplementation<id (*)(id, SEL, KSString*, BOOL)>(self, sel)(self, sel, key, stored);
}
id hybridGetBinding(id self, SEL sel, KSString* key, BOOL stored) {
  return binding(self, sel, key, stored, _BRIDGENeedsAGetBinder);
}
id hybridSetBinding(id self, SEL sel, KSString* key, BOOL stored) {
  return binding(self, sel, key, stored, _BRIDGENeedsASetBinder);
}

// A no-argument Java method answering an object, in the caller's frame.
jobject callJava(JNIEnv* ee, jobject handle, const char* name, const char* signature) {
  jclass cls = ee->GetObjectClass(handle);
  const javavm::Method* method = _JAVAMethodLookup(ee, cls, name, signature, YES, NO);
  if (!method)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException, "no method %s%s on the Java class %s", name,
                                signature, javavm::className(ee, cls).c_str());
  auto answer = reinterpret_cast<jobject>(
      javavm::do_execute_java_method_vararg(ee, handle, nullptr, nullptr, method, false, nullptr, nullptr, true));
  _BRIDGERaisePendingJavaException(ee, name);
  return answer;
}

id hybridCopy(id self, SEL sel) {
  JNIEnv* ee = javavm::EE();
  if (!ee) return nil;
  LocalFrame frame(ee, 8);
  jobject handle = javaObjectOf(ee, self, sel);
  if (!handle) return nil;
  id copy = KSJavaHandleToId(callJava(ee, handle, "clone", "()Ljava/lang/Object;"));
  return copy ? ks::rootFace(copy)->retain() : nil;
}
id hybridCopyWithZone(id self, SEL sel, void*) { return hybridCopy(self, sel); }

KSString* hybridDescription(id self, SEL sel) {
  JNIEnv* ee = javavm::EE();
  if (!ee) return nil;
  LocalFrame frame(ee, 8);
  jobject handle = javaObjectOf(ee, self, sel);
  if (!handle) return nil;
  auto text = static_cast<jstring>(callJava(ee, handle, "toString", "()Ljava/lang/String;"));
  std::string name = javavm::className(ee, ee->GetObjectClass(handle));
  return ks::format("<%s: %@>", name.c_str(), text ? _JavaStringToKSString(text) : ks::stringFromText("null"));
}

[[noreturn]] void archivingNotBuilt(id self, SEL sel) {
  _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                              "-[%s %s]: archiving Java objects through coders is not built",
                              self ? ks::rootFace(self)->isa->name : "?", sel_getName(sel));
}
void hybridEncodeWithCoder(id self, SEL sel, id) { archivingNotBuilt(self, sel); }

template <auto F>
obrt_method entry(const char* name) {
  return obrt_method{sel_registerName(name), ks::methodTypesOf<F>.data, reinterpret_cast<IMP>(F)};
}

}  // namespace

extern "C" id _BRIDGEHybridValueForKey(id self, SEL sel, KSString* key) { return hybridValueForKey(self, sel, key); }
extern "C" void _BRIDGEHybridTakeValueForKey(id self, SEL sel, id value, KSString* key) {
  hybridTakeValueForKey(self, sel, value, key);
}
extern "C" id _BRIDGE_ovkvcGetBindingForKey(id self, SEL sel, KSString* key, BOOL stored) {
  return hybridGetBinding(self, sel, key, stored);
}
extern "C" id _BRIDGE_ovkvcSetBindingForKey(id self, SEL sel, KSString* key, BOOL stored) {
  return hybridSetBinding(self, sel, key, stored);
}

namespace trestle {
std::vector<obrt_method> hybridExtraMethods() {
  return {
      entry<hybridCopy>("copy"),
      entry<hybridCopyWithZone>("copyWithZone:"),
      entry<hybridValueForKey>("storedValueForKey:"),
      entry<hybridValueForKey>("valueForKey:"),
      entry<hybridTakeValueForKey>("takeStoredValue:forKey:"),
      entry<hybridTakeValueForKey>("takeValue:forKey:"),
      entry<hybridGetBinding>("_ovkvcGetBindingForKey:useStoredAccessor:"),
      entry<hybridSetBinding>("_ovkvcSetBindingForKey:useStoredAccessor:"),
      entry<hybridEncodeWithCoder>("encodeWithCoder:"),
      entry<hybridDescription>("description"),
  };
}
}  // namespace trestle
