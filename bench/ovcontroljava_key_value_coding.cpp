// What reading an int field of a Java subclass of OVCustomObject by key
// costs through the control layer's key-value coding and this binding's
// field binder (the binding cached after the first read), over plain JNI
// doing the same work: the Java object found as the bridge finds it (a
// look-up in a map under a mutex, then NewLocalRef of the weak reference),
// GetIntField with a cached field ID, numberWithInt: and the local
// reference released. Both loops give their autoreleased numbers back
// every 1024 reads.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/objects/KSLogText.h"
#include "trestle_machine.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"

namespace {

struct Counter {
  JNIEnv* env = nullptr;
  id object = nil;       // the runtime object of the Java Counter, kept for the run
  jweak javaObject = nullptr;
  jfieldID count = nullptr;
  KSString* key = nullptr;
};

Counter& counter() {
  static Counter made = [] {
    Counter c;
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(OVCONTROLJAVA_BENCH_JAR), ks::stringFromText("KSJavaClassPath")));
    c.env = trestlebench::startedMachine();
    jclass cls = JAVAFindClass(c.env, "ovcontroljavabench/Counter");  // loads the binding library
    if (!cls) {
      std::fprintf(stderr, "no class ovcontroljavabench/Counter\n");
      std::exit(1);
    }
    jobject local = c.env->NewObject(cls, c.env->GetMethodID(cls, "<init>", "()V"));
    if (!local || c.env->ExceptionCheck()) {
      std::fprintf(stderr, "no Counter object\n");
      std::exit(1);
    }
    c.object = ks::rootFace(KSJavaHandleToId(local))->retain();
    c.javaObject = c.env->NewWeakGlobalRef(local);
    c.count = c.env->GetFieldID(cls, "count", "I");
    c.env->DeleteLocalRef(local);
    c.key = ks::stringFromText("count")->retain();
    KSNumber* first = ks::send<KSNumber*>(c.object, ks::sel<"valueForKey:">(), c.key);  // binds and caches
    if (!first || first->intValue() != 5) {
      std::fprintf(stderr, "valueForKey: count did not answer 5\n");
      std::exit(1);
    }
    return c;
  }();
  return made;
}

void BM_ControlLayerValueForKey(benchmark::State& state) {
  Counter& c = counter();
  uint32_t level = KSPushAutoreleasePool(0);
  uint32_t reads = 0;
  for (auto _ : state) {
    id value = ks::send<id>(c.object, ks::sel<"valueForKey:">(), c.key);
    benchmark::DoNotOptimize(value);
    if ((++reads & 1023) == 0) {
      KSPopAutoreleasePool(level);
      level = KSPushAutoreleasePool(0);
    }
  }
  KSPopAutoreleasePool(level);
}
BENCHMARK(BM_ControlLayerValueForKey);

void BM_JniFieldRead(benchmark::State& state) {
  Counter& c = counter();
  std::mutex lock;
  std::unordered_map<id, jweak> table;
  table[c.object] = c.javaObject;
  uint32_t level = KSPushAutoreleasePool(0);
  uint32_t reads = 0;
  for (auto _ : state) {
    jobject handle;
    {
      std::lock_guard<std::mutex> hold(lock);
      handle = c.env->NewLocalRef(table.find(c.object)->second);
    }
    id value = KSNumber::class_()->numberWithInt(c.env->GetIntField(handle, c.count));
    benchmark::DoNotOptimize(value);
    c.env->DeleteLocalRef(handle);
    if ((++reads & 1023) == 0) {
      KSPopAutoreleasePool(level);
      level = KSPushAutoreleasePool(0);
    }
  }
  KSPopAutoreleasePool(level);
}
BENCHMARK(BM_JniFieldRead);

TARVO_RATIO("BM_ControlLayerValueForKey", "BM_JniFieldRead");

}  // namespace
