// Plain Java observers (no KSObject) registered with the observer centre,
// and plain Java targets of observer proxies. Neither the centre nor a
// proxy retains what it is given, so the binding keeps such an object's
// proxy: an observer while it is registered for that object (or, an
// omniscient one, until removed), a target for its proxy's life. The Java
// object's pin in the retain table shows the proxy's life; announcing a
// change reaches the observer only while it is kept. The Java driver is
// ovcontroljavatest.KeptObserverDriver.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVObserverCenter.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

class KeptObserver : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    trestletest::BridgeTest::SetUp();
    center = JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVObserverCenter");
    ASSERT_NE(center, nullptr);
    driver = JAVAFindClass(env, "ovcontroljavatest/KeptObserverDriver");
    ASSERT_NE(driver, nullptr);
  }
  // A new plain observer, a global reference the test keeps.
  jobject plainObserver() { return trestletest::newGlobalObject(env, "ovcontroljavatest/PlainObserver"); }
  jint told(jobject observer) {
    jclass cls = env->GetObjectClass(observer);
    jint count = env->CallIntMethod(observer, env->GetMethodID(cls, "told", "()I"));
    ExpectNoJavaError("told");
    env->DeleteLocalRef(cls);
    return count;
  }
  // A static method of the centre taking Java objects, called as Java code calls it.
  void centerSends(const char* method, const char* signature, jobject first, jobject second = nullptr) {
    jmethodID m = env->GetStaticMethodID(center, method, signature);
    ASSERT_NE(m, nullptr) << method;
    env->CallStaticVoidMethod(center, m, first, second);
    ExpectNoJavaError(method);
  }
  void add(jobject observer, id object) {
    jobject crossed = KSIdToJavaHandle(object);
    centerSends("addObserverForObject", "(Ljava/lang/Object;Ljava/lang/Object;)V", observer, crossed);
    env->DeleteLocalRef(crossed);
  }
  void remove(jobject observer, id object) {
    jobject crossed = KSIdToJavaHandle(object);
    centerSends("removeObserverForObject", "(Ljava/lang/Object;Ljava/lang/Object;)V", observer, crossed);
    env->DeleteLocalRef(crossed);
  }
  // Announced from Java, the thread's last announcement forgotten first.
  void announce(id object) {
    jobject crossed = KSIdToJavaHandle(object);
    env->CallStaticVoidMethod(driver, env->GetStaticMethodID(driver, "announce", "(Ljava/lang/Object;)V"), crossed);
    ExpectNoJavaError("announce");
    env->DeleteLocalRef(crossed);
  }
  // Frees an object that crossed to Java: the Java side's reference goes
  // (as its finalizer would give it up), then the test's own.
  void freeCrossed(id object) {
    jobject wrapper = KSJavaLookupId(object);
    ASSERT_NE(wrapper, nullptr);
    KSJavaRemoveMapping(wrapper, object, YES);
    env->DeleteLocalRef(wrapper);
    KSRelease(object);
  }
  void ExpectNoJavaError(const char* what) {
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      env->ExceptionClear();
      ADD_FAILURE() << what << " threw";
    }
  }
  id newSubject() { return KSObject::class_()->alloc()->init(); }

  jclass center = nullptr;
  jclass driver = nullptr;
};

// Registered for two objects, the observer hears each while registered
// for it and is kept until its last registration goes; adding it twice
// registers it once, as the centre holds a set.
TEST_F(KeptObserver, APlainObserverIsKeptWhileRegisteredForAnObject) {
  id subject = newSubject(), other = newSubject();
  jobject observer = plainObserver();
  add(observer, subject);
  add(observer, subject);
  add(observer, other);
  EXPECT_TRUE(KSJavaObjectIsRetained(observer)) << "the registered observer's proxy went";
  announce(subject);
  EXPECT_EQ(told(observer), 1);
  remove(observer, subject);
  EXPECT_EQ(OVObserverCenter::class_()->observersForObject(subject), nil) << "added twice, removed once";
  EXPECT_TRUE(KSJavaObjectIsRetained(observer)) << "still registered for the other object";
  announce(subject);
  EXPECT_EQ(told(observer), 1);
  announce(other);
  EXPECT_EQ(told(observer), 2);
  remove(observer, other);
  EXPECT_FALSE(KSJavaObjectIsRetained(observer)) << "the removed observer was kept";
  announce(other);
  EXPECT_EQ(told(observer), 2);
  // Removing what is not registered keeps and releases nothing.
  remove(observer, other);
  EXPECT_FALSE(KSJavaObjectIsRetained(observer));
  env->DeleteGlobalRef(observer);
  freeCrossed(subject);
  freeCrossed(other);
}

// An observer whose only reference is the bridge's survives collection
// and hears its object; removing it lets it go.
TEST_F(KeptObserver, AForgottenObserverStillHearsItsObject) {
  id subject = newSubject();
  jobject answered = env->CallStaticObjectMethod(
      driver, env->GetStaticMethodID(driver, "observeForgetting", "(Ljava/lang/Object;)Ljava/lang/Object;"),
      KSIdToJavaHandle(subject));
  ExpectNoJavaError("observeForgetting");
  ASSERT_NE(answered, nullptr) << "the forgotten observer was collected";
  EXPECT_TRUE(env->IsInstanceOf(answered, JAVAFindClass(env, "ovcontroljavatest/PlainObserver")));
  EXPECT_EQ(told(answered), 1);
  remove(answered, subject);
  EXPECT_FALSE(KSJavaObjectIsRetained(answered));
  EXPECT_EQ(OVObserverCenter::class_()->observersForObject(subject), nil);
  env->DeleteLocalRef(answered);
  freeCrossed(subject);
}

TEST_F(KeptObserver, AnOmniscientPlainObserverIsKeptUntilRemoved) {
  id subject = newSubject();
  jobject observer = plainObserver();
  centerSends("addOmniscientObserver", "(Ljava/lang/Object;)V", observer);
  EXPECT_TRUE(KSJavaObjectIsRetained(observer));
  announce(subject);
  EXPECT_EQ(told(observer), 1);
  centerSends("removeOmniscientObserver", "(Ljava/lang/Object;)V", observer);
  EXPECT_FALSE(KSJavaObjectIsRetained(observer)) << "the removed omniscient observer was kept";
  announce(subject);
  EXPECT_EQ(told(observer), 1);
  env->DeleteGlobalRef(observer);
  freeCrossed(subject);
}

// The proxy's target is kept while the proxy lives and acted on; the
// proxy's free lets it go.
TEST_F(KeptObserver, AProxyKeepsItsPlainTargetForItsLife) {
  jobject target = plainObserver();
  jobject proxy = env->CallStaticObjectMethod(
      driver,
      env->GetStaticMethodID(driver, "proxyFor", "(Ljava/lang/Object;)Lbrisen/amberlin/ovcontrol/OVObserverProxy;"),
      target);
  ExpectNoJavaError("proxyFor");
  ASSERT_NE(proxy, nullptr);
  OVObserverProxy* runtimeProxy = nullptr;
  {
    // The look-up's own reference goes with this pool: Java's alone is left.
    ks::AutoreleasePool looking;
    runtimeProxy = ks::as<OVObserverProxy>(KSJavaHandleToId(proxy));
    ASSERT_NE(runtimeProxy, nullptr);
    EXPECT_TRUE(KSJavaObjectIsRetained(target)) << "the proxy's target went";
    runtimeProxy->subjectChanged();
    EXPECT_EQ(told(target), 1);
  }
  // The Java side's reference goes, as the wrapper's finalizer gives it up.
  KSJavaRemoveMapping(proxy, runtimeProxy, YES);
  EXPECT_FALSE(KSJavaObjectIsRetained(target)) << "the freed proxy's target was kept";
  env->DeleteLocalRef(proxy);
  env->DeleteGlobalRef(target);
}

// Runtime objects, as observers or as a target, stay unretained, as for a
// runtime caller.
TEST_F(KeptObserver, RuntimeObserversAndTargetsStayUnretained) {
  id subject = newSubject(), runtimeObserver = newSubject();
  jobject crossed = KSIdToJavaHandle(runtimeObserver);
  uint32_t before = ks::rootFace(runtimeObserver)->retainCount();
  add(crossed, subject);
  centerSends("addOmniscientObserver", "(Ljava/lang/Object;)V", crossed);
  EXPECT_EQ(ks::rootFace(runtimeObserver)->retainCount(), before) << "a runtime observer was retained";
  remove(crossed, subject);
  centerSends("removeOmniscientObserver", "(Ljava/lang/Object;)V", crossed);
  EXPECT_EQ(ks::rootFace(runtimeObserver)->retainCount(), before);
  jobject proxy = env->CallStaticObjectMethod(
      driver,
      env->GetStaticMethodID(driver, "proxyFor", "(Ljava/lang/Object;)Lbrisen/amberlin/ovcontrol/OVObserverProxy;"),
      crossed);
  ExpectNoJavaError("proxyFor");
  EXPECT_EQ(ks::rootFace(runtimeObserver)->retainCount(), before) << "a runtime target was retained";
  OVObserverProxy* runtimeProxy = nullptr;
  {
    ks::AutoreleasePool looking;
    runtimeProxy = ks::as<OVObserverProxy>(KSJavaHandleToId(proxy));
    ASSERT_NE(runtimeProxy, nullptr);
    EXPECT_EQ(runtimeProxy->_target, runtimeObserver);
  }
  KSJavaRemoveMapping(proxy, runtimeProxy, YES);
  env->DeleteLocalRef(proxy);
  env->DeleteLocalRef(crossed);
  freeCrossed(runtimeObserver);
  freeCrossed(subject);
}

// Java threads adding and removing fresh plain observers at once, for
// objects of their own (announced while registered) and for one shared
// object: each observer is kept exactly while registered.
class KeptObserverThreads : public KeptObserver {};

TEST_F(KeptObserverThreads, ThreadsObservingKeepEachObserverWhileRegistered) {
  id shared = newSubject();
  jmethodID run = env->GetStaticMethodID(driver, "observeFromThreads", "(Ljava/lang/Object;II)[Ljava/lang/Object;");
  constexpr jint threads = 4, rounds = 50;
  jobject crossed = KSIdToJavaHandle(shared);
  auto answer = static_cast<jobjectArray>(env->CallStaticObjectMethod(driver, run, crossed, threads, rounds));
  env->DeleteLocalRef(crossed);
  ExpectNoJavaError("observeFromThreads");
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(env->GetArrayLength(answer), threads * rounds + 2);
  auto failures = static_cast<jstring>(env->GetObjectArrayElement(answer, 0));
  const char* chars = env->GetStringUTFChars(failures, nullptr);
  EXPECT_STREQ(chars, "");
  env->ReleaseStringUTFChars(failures, chars);
  bool registered = true;
  int wrong = 0, stillRegistered = 0;
  for (jsize i = 1; i < env->GetArrayLength(answer); ++i) {
    jobject each = env->GetObjectArrayElement(answer, i);
    if (!each) {
      registered = false;
      continue;
    }
    if (KSJavaObjectIsRetained(each) != (registered ? YES : NO)) ++wrong;
    if (registered) {
      ++stillRegistered;
      remove(each, shared);
      if (KSJavaObjectIsRetained(each)) ++wrong;
    }
    env->DeleteLocalRef(each);
  }
  EXPECT_EQ(stillRegistered, threads * rounds / 2);
  EXPECT_EQ(wrong, 0) << "observers kept while not registered, or let go while registered";
  EXPECT_EQ(OVObserverCenter::class_()->observersForObject(shared), nil);
  env->DeleteLocalRef(answer);
  freeCrossed(shared);
}

}  // namespace
