// What key-value coding on a proxy of a plain Java object costs over JNI
// doing the same work: valueForKey: of an int property that a
// no-argument Java method answers (java.util.ArrayList's size, the
// accessor found and kept on the first call), against PushLocalFrame,
// CallIntMethodA with a cached method ID, the exception check,
// PopLocalFrame and boxing the int with numberWithInt:.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaObject.h"
#include "trestle/KSJavaVirtualMachine.h"

namespace {

struct Bridge {
  JNIEnv* env = nullptr;
  KSObject* list = nullptr;  // a proxy of a java.util.ArrayList, held for the run
  KSString* key = nullptr;
  jmethodID size = nullptr;
};

Bridge& bridge() {
  static Bridge started = [] {
    Bridge b;
    b.env = trestlebench::startedMachine();
    Class cls = KSClassFromString(ks::stringFromText("java.util.ArrayList"));
    if (!cls) {
      std::fprintf(stderr, "no runtime class for java.util.ArrayList\n");
      std::exit(1);
    }
    id made = ks::send<id>(ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">()), ks::sel<"init">());
    b.list = ks::rootFace(made);
    b.key = ks::stringFromText("size");
    ks::rootFace(b.key)->retain();
    jclass arrayList = b.env->FindClass("java/util/ArrayList");
    b.size = b.env->GetMethodID(arrayList, "size", "()I");
    b.env->DeleteLocalRef(arrayList);
    return b;
  }();
  return started;
}

void BM_ProxyValueForKeyOfAnIntMethod(benchmark::State& state) {
  Bridge& b = bridge();
  std::optional<ks::AutoreleasePool> pool(std::in_place);
  b.list->valueForKey(b.key);  // warm: the accessor is found and kept
  int round = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.list->valueForKey(b.key));
    if (++round == 1000) {
      round = 0;
      pool.reset();  // both loops release their numbers every 1000 rounds
      pool.emplace();
    }
  }
}
BENCHMARK(BM_ProxyValueForKeyOfAnIntMethod);

void BM_JniIntMethodBoxed(benchmark::State& state) {
  Bridge& b = bridge();
  std::optional<ks::AutoreleasePool> pool(std::in_place);
  jobject handle = static_cast<KSJavaObject*>(static_cast<id>(b.list))->_javaHandle;
  int round = 0;
  for (auto _ : state) {
    b.env->PushLocalFrame(16);
    jint value = b.env->CallIntMethodA(handle, b.size, nullptr);
    if (b.env->ExceptionCheck()) b.env->ExceptionClear();
    b.env->PopLocalFrame(nullptr);
    benchmark::DoNotOptimize(KSNumber::class_()->numberWithInt(value));
    if (++round == 1000) {
      round = 0;
      pool.reset();  // both loops release their numbers every 1000 rounds
      pool.emplace();
    }
  }
}
BENCHMARK(BM_JniIntMethodBoxed);

TARVO_RATIO("BM_ProxyValueForKeyOfAnIntMethod", "BM_JniIntMethodBoxed");

}  // namespace
