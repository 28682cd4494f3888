// What converting an already associated runtime object to Java costs over
// JNI doing the same work: KSIdToJavaHandle of an object whose wrapper
// exists, against a look-up of the object in an unordered map under a
// mutex, then NewLocalRef of the weak reference found; both release the
// local reference they answer.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleConversions.h"

namespace {

struct Bridge {
  JNIEnv* env = nullptr;
  KSObject* object = nullptr;  // associated with its wrapper for the run
  jweak wrapper = nullptr;
};

Bridge& bridge() {
  static Bridge started = [] {
    Bridge b;
    b.env = trestlebench::startedMachine();
    b.object = KSObject::class_()->alloc()->init();
    jobject local = KSIdToJavaHandle(b.object);  // makes, associates and pins the wrapper
    b.wrapper = b.env->NewWeakGlobalRef(local);
    b.env->DeleteLocalRef(local);
    return b;
  }();
  return started;
}

void BM_BridgeAssociatedObjectToJava(benchmark::State& state) {
  Bridge& b = bridge();
  for (auto _ : state) {
    jobject handle = KSIdToJavaHandle(b.object);
    benchmark::DoNotOptimize(handle);
    b.env->DeleteLocalRef(handle);
  }
}
BENCHMARK(BM_BridgeAssociatedObjectToJava);

void BM_JniMapLookupNewLocalRef(benchmark::State& state) {
  Bridge& b = bridge();
  std::mutex lock;
  std::unordered_map<id, jweak> table;
  table[ks::toId(b.object)] = b.wrapper;
  id key = ks::toId(b.object);
  for (auto _ : state) {
    jobject handle;
    {
      std::lock_guard<std::mutex> hold(lock);
      handle = b.env->NewLocalRef(table.find(key)->second);
    }
    benchmark::DoNotOptimize(handle);
    b.env->DeleteLocalRef(handle);
  }
}
BENCHMARK(BM_JniMapLookupNewLocalRef);

TARVO_RATIO("BM_BridgeAssociatedObjectToJava", "BM_JniMapLookupNewLocalRef");

}  // namespace
