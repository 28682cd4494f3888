// What a generated native of the web framework's binding costs a Java
// caller that builds a response: a Java loop of appendContentString of
// "Hello, world" on a VLResponse through its generated native (the guard:
// hooks, pool, handler frame, the receiver from the slot, the real class,
// the string's conversion and one send, which appends it in the
// response's encoding) against a Java loop calling a plain JNI native that
// appends the same string as UTF-8 to a std::string. Each iteration runs
// 1000 calls from Java, then empties the content (one send, or clear());
// the binding library is loaded by Java, as in use.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "velora/server/VLResponse.h"

namespace {

constexpr int callsPerIteration = 1000;
constexpr const char* kText = "Hello, world";

std::string plainContent;

void JNICALL plainAppend(JNIEnv* ee, jclass, jstring text) {
  char buffer[256];
  jsize length = ee->GetStringLength(text);
  jsize bytes = ee->GetStringUTFLength(text);
  if (bytes >= static_cast<jsize>(sizeof buffer)) return;
  ee->GetStringUTFRegion(text, 0, length, buffer);
  plainContent.append(buffer, static_cast<size_t>(bytes));
}

struct Loops {
  JNIEnv* env = nullptr;
  jclass loop = nullptr;
  jobject response = nullptr;
  jstring text = nullptr;
  VLResponse* runtimeResponse = nullptr;
  KSData* empty = nullptr;
  jmethodID generated = nullptr;
  jmethodID plain = nullptr;
};

Loops& loops() {
  static Loops made = [] {
    Loops l;
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(VELORAJAVA_BENCH_JAR), ks::stringFromText("KSJavaClassPath")));
    l.env = trestlebench::startedMachine();
    // Loads the binding library, which binds VLResponse's natives.
    jclass responseClass = JAVAFindClass(l.env, "brisen/amberlin/velora/VLResponse");
    jclass loop = JAVAFindClass(l.env, "velorajavabench/AppendLoop");
    if (!responseClass || !loop) {
      std::fprintf(stderr, "the benchmark's Java classes are not found\n");
      std::exit(1);
    }
    l.loop = static_cast<jclass>(l.env->NewGlobalRef(loop));
    JNINativeMethod native = {const_cast<char*>("plainAppend"), const_cast<char*>("(Ljava/lang/String;)V"),
                              reinterpret_cast<void*>(&plainAppend)};
    l.runtimeResponse = VLResponse::class_()->alloc()->init();
    l.empty = KSData::class_()->data()->retain();
    jobject local = KSIdToJavaHandle(l.runtimeResponse);
    l.response = local ? l.env->NewGlobalRef(local) : nullptr;
    if (local) l.env->DeleteLocalRef(local);
    jstring text = l.env->NewStringUTF(kText);
    l.text = static_cast<jstring>(l.env->NewGlobalRef(text));
    l.env->DeleteLocalRef(text);
    l.generated = l.env->GetStaticMethodID(l.loop, "loopGenerated", "(Lbrisen/amberlin/velora/VLResponse;Ljava/lang/String;I)V");
    l.plain = l.env->GetStaticMethodID(l.loop, "loopPlain", "(Ljava/lang/String;I)V");
    if (l.env->RegisterNatives(l.loop, &native, 1) != JNI_OK || !l.response || !l.generated || !l.plain ||
        l.env->ExceptionCheck()) {
      l.env->ExceptionDescribe();
      std::fprintf(stderr, "the benchmark's Java loop is not ready\n");
      std::exit(1);
    }
    return l;
  }();
  return made;
}

void BM_GeneratedAppendContentString(benchmark::State& state) {
  Loops& l = loops();
  ks::AutoreleasePool pool;
  for (auto _ : state) {
    l.env->CallStaticVoidMethod(l.loop, l.generated, l.response, l.text, callsPerIteration);
    if (l.env->ExceptionCheck()) {
      l.env->ExceptionDescribe();
      state.SkipWithError("the loop failed");
      break;
    }
    l.runtimeResponse->setContent(l.empty);
  }
  state.SetItemsProcessed(state.iterations() * callsPerIteration);
}
BENCHMARK(BM_GeneratedAppendContentString);

void BM_PlainJniAppendUTF8(benchmark::State& state) {
  Loops& l = loops();
  for (auto _ : state) {
    l.env->CallStaticVoidMethod(l.loop, l.plain, l.text, callsPerIteration);
    if (l.env->ExceptionCheck() || plainContent.size() != callsPerIteration * std::char_traits<char>::length(kText)) {
      l.env->ExceptionDescribe();
      state.SkipWithError("the loop failed");
      break;
    }
    plainContent.clear();
  }
  state.SetItemsProcessed(state.iterations() * callsPerIteration);
}
BENCHMARK(BM_PlainJniAppendUTF8);

}  // namespace

TARVO_RATIO("BM_GeneratedAppendContentString", "BM_PlainJniAppendUTF8");
