// What the bridge's calls cost over JNI doing the same work. A Java
// instance method taking and answering an int (String.codePointAt) through
// _KSInvokeJavaMethod with a runtime argument frame, against GetObjectClass,
// the method ID from a map under a read lock, a local frame, CallIntMethodA
// and the exception check. And the two string conversions of 512
// characters, some outside Latin-1: to Java against NewString from a
// buffer, and back against GetStringLength and GetStringRegion into a
// buffer plus the runtime string made from it.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"

namespace {

struct Bridge {
  JNIEnv* env = nullptr;
  jstring target = nullptr;  // global: the receiver of codePointAt
  KSString* text = nullptr;  // 512 characters, retained
  jstring javaText = nullptr;  // global: the same characters
  std::vector<jchar> characters;
};

Bridge& bridge() {
  static Bridge started = [] {
    Bridge b;
    b.env = trestlebench::startedMachine();
    for (int n = 0; n < 512; n++) b.characters.push_back(n % 4 == 0 ? jchar(0x3b1 + n % 24) : jchar('a' + n % 26));
    jstring local = b.env->NewString(b.characters.data(), 512);
    b.target = static_cast<jstring>(b.env->NewGlobalRef(local));
    b.javaText = static_cast<jstring>(b.env->NewGlobalRef(local));
    b.env->DeleteLocalRef(local);
    b.text = KSString::class_()->alloc()->initWithCharacters_length(
        reinterpret_cast<const unichar*>(b.characters.data()), 512);
    return b;
  }();
  return started;
}

void BM_BridgeInstanceIntCall(benchmark::State& state) {
  Bridge& b = bridge();
  SEL selector = sel_registerName("codePointAt:");
  alignas(16) uint64_t frame[2] = {};
  int index = 0;
  for (auto _ : state) {
    int at = index++ & 511;
    std::memcpy(&frame[0], &at, sizeof at);
    benchmark::DoNotOptimize(_KSInvokeJavaMethod(b.target, selector, frame, nullptr, NO));
  }
}
BENCHMARK(BM_BridgeInstanceIntCall);

void BM_JniInstanceIntCall(benchmark::State& state) {
  Bridge& b = bridge();
  std::shared_mutex lock;
  std::map<std::string, jmethodID> methods;
  {
    jclass cls = b.env->GetObjectClass(b.target);
    methods["codePointAt"] = b.env->GetMethodID(cls, "codePointAt", "(I)I");
    b.env->DeleteLocalRef(cls);
  }
  int index = 0;
  for (auto _ : state) {
    b.env->PushLocalFrame(16);
    jclass cls = b.env->GetObjectClass(b.target);
    benchmark::DoNotOptimize(cls);
    jmethodID method;
    {
      std::shared_lock<std::shared_mutex> hold(lock);
      method = methods.find("codePointAt")->second;
    }
    jvalue argument;
    argument.i = index++ & 511;
    benchmark::DoNotOptimize(b.env->CallIntMethodA(b.target, method, &argument));
    if (b.env->ExceptionCheck()) state.SkipWithError("codePointAt threw");
    b.env->PopLocalFrame(nullptr);
  }
}
BENCHMARK(BM_JniInstanceIntCall);

void BM_BridgeStringToJava(benchmark::State& state) {
  Bridge& b = bridge();
  for (auto _ : state) {
    jstring made = _KSStringToJavaString(b.text);
    benchmark::DoNotOptimize(made);
    b.env->DeleteLocalRef(made);
  }
}
BENCHMARK(BM_BridgeStringToJava);

void BM_JniNewString(benchmark::State& state) {
  Bridge& b = bridge();
  for (auto _ : state) {
    jstring made = b.env->NewString(b.characters.data(), 512);
    benchmark::DoNotOptimize(made);
    b.env->DeleteLocalRef(made);
  }
}
BENCHMARK(BM_JniNewString);

void BM_BridgeStringFromJava(benchmark::State& state) {
  Bridge& b = bridge();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(_JavaStringToKSString(b.javaText));
  }
}
BENCHMARK(BM_BridgeStringFromJava);

void BM_JniStringRegionToRuntime(benchmark::State& state) {
  Bridge& b = bridge();
  std::vector<jchar> buffer(512);
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    jsize length = b.env->GetStringLength(b.javaText);
    b.env->GetStringRegion(b.javaText, 0, length, buffer.data());
    benchmark::DoNotOptimize(KSString::class_()->stringWithCharacters_length(
        reinterpret_cast<const unichar*>(buffer.data()), static_cast<uint32_t>(length)));
  }
}
BENCHMARK(BM_JniStringRegionToRuntime);

TARVO_RATIO("BM_BridgeInstanceIntCall", "BM_JniInstanceIntCall");
TARVO_RATIO("BM_BridgeStringToJava", "BM_JniNewString");
TARVO_RATIO("BM_BridgeStringFromJava", "BM_JniStringRegionToRuntime");

}  // namespace
