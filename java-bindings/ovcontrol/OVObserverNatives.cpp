// The observer centre's registering natives and the observer proxy's
// constructor, written by hand. The centre retains no observer and a proxy
// does not retain its target, as runtime callers expect; a plain Java
// object crosses as a fresh proxy (KSJavaObject) that only the native's
// autorelease level holds, so the binding keeps such a proxy: an observer
// for as long as it is registered for that object (one reference per
// object and observer, as the centre holds a set), an omniscient observer
// until it is removed, a proxy's target for the proxy's life (the bridge's
// kept arguments, trestle/TrestleKeptArguments.cpp). While a proxy is kept
// the same Java object crosses as that proxy, so removing finds it. Any
// other object stays unretained.
//
// Invariant: a pair (object, proxy) is in the table exactly while the
// centre has proxy registered for object through these natives, and owns
// one reference to proxy; likewise each omniscient proxy. The centre's send
// and the table's change run under the table's lock, so that of two Java
// threads adding and removing one pair the table ends as the centre does.
// The centre does not learn when an observed object is freed: its
// registrations, and with them the kept proxies, stay until removed.
#include <jni.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"
#include "runtime/obrt_send.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleStub.h"

namespace {

constexpr const char* centerJavaClass = "brisen.amberlin.ovcontrol.OVObserverCenter";

struct KeptObservers {
  std::mutex lock;
  std::set<std::pair<id, id>> byObject;  // (observed object, observer's proxy)
  std::set<id> omniscient;
};

KeptObservers& keptObservers() {
  static KeptObservers* made = new KeptObservers;
  return *made;
}

bool isPlainJavaObserver(id object) {
  return object && ks::rootFace(object)->isKindOfClass(&KSJavaObject::_obrt_class);
}

id centerFor(const char* method) {
  return ks::classAsObject(trestle::stub::staticClassNamed("OVObserverCenter", centerJavaClass, method));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVObserverCenter_addObserverForObjectNative_stub(
    JNIEnv* ee, jclass, jobject observer, jobject object) {
  trestle::stub::guardedVoid(ee, [&] {
    id center = centerFor("addObserverForObjectNative");
    id observerObject = KSJavaHandleToId(observer);
    id observed = KSJavaHandleToId(object);
    KeptObservers& kept = keptObservers();
    std::lock_guard<std::mutex> hold(kept.lock);
    ks::send<void>(center, ks::sel<"addObserver:forObject:">(), observerObject, observed);
    // A nil object registers nothing the centre could announce.
    if (observed && isPlainJavaObserver(observerObject) && kept.byObject.insert({observed, observerObject}).second)
      KSRetain(observerObject);
  });
}

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVObserverCenter_removeObserverForObjectNative_stub(
    JNIEnv* ee, jclass, jobject observer, jobject object) {
  trestle::stub::guardedVoid(ee, [&] {
    id center = centerFor("removeObserverForObjectNative");
    id observerObject = KSJavaHandleToId(observer);
    id observed = KSJavaHandleToId(object);
    bool release = false;
    {
      KeptObservers& kept = keptObservers();
      std::lock_guard<std::mutex> hold(kept.lock);
      ks::send<void>(center, ks::sel<"removeObserver:forObject:">(), observerObject, observed);
      release = kept.byObject.erase({observed, observerObject}) != 0;
    }
    // Outside the lock: the last release of a proxy calls into the machine.
    if (release) KSRelease(observerObject);
  });
}

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVObserverCenter_addOmniscientObserver_stub(JNIEnv* ee, jclass,
                                                                                                 jobject observer) {
  trestle::stub::guardedVoid(ee, [&] {
    id center = centerFor("addOmniscientObserver");
    id observerObject = KSJavaHandleToId(observer);
    KeptObservers& kept = keptObservers();
    std::lock_guard<std::mutex> hold(kept.lock);
    ks::send<void>(center, ks::sel<"addOmniscientObserver:">(), observerObject);
    if (isPlainJavaObserver(observerObject) && kept.omniscient.insert(observerObject).second) KSRetain(observerObject);
  });
}

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVObserverCenter_removeOmniscientObserver_stub(JNIEnv* ee, jclass,
                                                                                                    jobject observer) {
  trestle::stub::guardedVoid(ee, [&] {
    id center = centerFor("removeOmniscientObserver");
    id observerObject = KSJavaHandleToId(observer);
    bool release = false;
    {
      KeptObservers& kept = keptObservers();
      std::lock_guard<std::mutex> hold(kept.lock);
      ks::send<void>(center, ks::sel<"removeOmniscientObserver:">(), observerObject);
      release = kept.omniscient.erase(observerObject) != 0;
    }
    if (release) KSRelease(observerObject);
  });
}

// The constructor shape (trestle::stub::constructor), its target converted
// in this native's level and, once the proxy is made, kept for the proxy
// under the initializer's selector: a plain Java target lives as long as
// the proxy, any other stays unretained.
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVObserverProxy_initWithTarget_stub(JNIEnv* ee, jobject self,
                                                                                       jobject target, jobject action,
                                                                                       jint priority) {
  trestle::stub::guardedVoid(ee, [&] {
    SEL init = ks::sel<"initWithTarget:action:priority:">();
    id targetObject = trestle::stub::Object::in(target);
    SEL actionSelector = trestle::stub::Selector::in(action);
    id object = trestle::stub::allocateFor(self);
    Class start = trestle::stub::realClassOf(object);
    uint32_t countBeforeInit = trestle::stub::beginInit(self, object);
    id result = nil;
    KS_DURING
      result = trestle::stub::detail::sendFrom<id>(start, object, init, targetObject, actionSelector, int{priority});
    KS_HANDLER
      _BRIDGEAbandonConstructedObject(self, object, countBeforeInit);
      localException->raise();
    KS_ENDHANDLER
    trestle::stub::initAnswered(ee, self, object, result);
    if (result) trestle::stub::keepForReceiver(result, init, targetObject);
  });
}

}  // extern "C"
