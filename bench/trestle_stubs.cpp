// What the native-stub protocol costs a Java caller: a Java loop calling a
// generated instance native that answers an int from a runtime method
// (the guard: hooks, pool, handler frame, the receiver from the slot, the
// real class and one send), against a Java loop calling a plain JNI native
// that reads the object slot with GetLongField and calls the same C++
// function directly. Each iteration runs 1000 calls from Java.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"

struct TBCounter : KSObject {
  KS_CLASS_FACE(TBCounter)
  int _count;
};

namespace {

[[gnu::noinline]] int counterValue(TBCounter* self) { return self->_count; }
int count(TBCounter* self, SEL) { return counterValue(self); }

jfieldID slotField = nullptr;

}  // namespace

KS_CLASS_DEFINITION(TBCounter, KSObject);
KS_REGISTER_CLASS(TBCounter, {ks::method<count>("count")}, {}, {ks::ivar<&TBCounter::_count>("_count")});

void TrestleStubsBenchRegisterNatives(JNIEnv* ee);

extern "C" JNIEXPORT jint JNICALL Java_trestlebench_StubLoop_plainCount_stub(JNIEnv* ee, jobject self) {
  auto* object = reinterpret_cast<TBCounter*>(static_cast<intptr_t>(ee->GetLongField(self, slotField)));
  return counterValue(object);
}

namespace {

constexpr int callsPerIteration = 1000;

struct Loops {
  JNIEnv* env = nullptr;
  jclass loop = nullptr;
  jobject target = nullptr;
  jmethodID generated = nullptr;
  jmethodID plain = nullptr;
};

Loops& loops() {
  static Loops made = [] {
    Loops l;
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(TRESTLE_BENCH_JAR), ks::stringFromText("KSJavaClassPath")));
    l.env = trestlebench::startedMachine();
    KSSetJavaClassAndConstructorsForObrtClass("trestlebench/StubLoop", "TBCounter", 0, nullptr);
    TrestleStubsBenchRegisterNatives(l.env);
    l.loop = static_cast<jclass>(l.env->NewGlobalRef(JAVAFindClass(l.env, "trestlebench/StubLoop")));
    jclass root = l.env->FindClass("brisen/amberlin/keelson/KSObject");
    slotField = l.env->GetFieldID(root, "objectSlot", "J");
    l.env->DeleteLocalRef(root);
    TBCounter* counter = TBCounter::class_()->alloc()->init();
    counter->_count = 1;
    jobject local = KSIdToJavaHandle(reinterpret_cast<id>(counter));
    l.target = l.env->NewGlobalRef(local);
    l.env->DeleteLocalRef(local);
    l.generated = l.env->GetStaticMethodID(l.loop, "loopGenerated", "(Ltrestlebench/StubLoop;I)I");
    l.plain = l.env->GetStaticMethodID(l.loop, "loopPlain", "(Ltrestlebench/StubLoop;I)I");
    if (!l.target || !l.generated || !l.plain) {
      std::fprintf(stderr, "the benchmark's Java class is not ready\n");
      std::exit(1);
    }
    return l;
  }();
  return made;
}

void runLoop(benchmark::State& state, jmethodID method) {
  Loops& l = loops();
  for (auto _ : state) {
    jint sum = l.env->CallStaticIntMethod(l.loop, method, l.target, callsPerIteration);
    if (l.env->ExceptionCheck() || sum != callsPerIteration) {
      l.env->ExceptionDescribe();
      state.SkipWithError("the loop failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * callsPerIteration);
}

void BM_GeneratedIntNative(benchmark::State& state) { runLoop(state, loops().generated); }
BENCHMARK(BM_GeneratedIntNative);

void BM_PlainJniIntNative(benchmark::State& state) { runLoop(state, loops().plain); }
BENCHMARK(BM_PlainJniIntNative);

}  // namespace

TARVO_RATIO("BM_GeneratedIntNative", "BM_PlainJniIntNative");
