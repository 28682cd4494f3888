// What a string-in, object-out native of the access layer's binding costs a
// Java caller: a Java loop calling OVModel's generated entityNamed native
// (the guard, the receiver from the slot, the string converted, the send
// and the entity's Java object found), against a Java loop calling a plain
// JNI native that copies the string into a stack buffer, finds a global
// reference in a std::unordered_map and answers a new local reference.
// Each iteration runs 1000 calls from Java.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"

namespace {

constexpr int callsPerIteration = 1000;

std::unordered_map<std::string, jobject>& plainEntities() {
  static std::unordered_map<std::string, jobject> entities;
  return entities;
}

jobject JNICALL plainEntityNamed(JNIEnv* ee, jclass, jstring name) {
  if (!name) return nullptr;
  jchar buffer[64];
  jsize length = ee->GetStringLength(name);
  if (length > 64) return nullptr;
  ee->GetStringRegion(name, 0, length, buffer);
  std::string key(buffer, buffer + length);
  auto found = plainEntities().find(key);
  return found == plainEntities().end() ? nullptr : ee->NewLocalRef(found->second);
}

struct Loops {
  JNIEnv* env = nullptr;
  jclass loop = nullptr;
  jobject model = nullptr;
  jstring name = nullptr;
  jmethodID generated = nullptr;
  jmethodID plain = nullptr;
};

Loops& loops() {
  static Loops made = [] {
    Loops l;
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(OVACCESSJAVA_BENCH_JAR), ks::stringFromText("KSJavaClassPath")));
    l.env = trestlebench::startedMachine();
    if (!JAVAFindClass(l.env, "brisen/amberlin/ovaccess/OVModel")) {  // loads the binding library
      std::fprintf(stderr, "no class brisen/amberlin/ovaccess/OVModel\n");
      std::exit(1);
    }
    OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(ks::stringFromText(OVACCESSJAVA_BENCH_MODEL));
    OVEntity* entity = model->entityNamed(ks::stringFromText("Kind"));
    jobject localModel = KSIdToJavaHandle(model);
    jobject localEntity = KSIdToJavaHandle(entity);
    l.model = l.env->NewGlobalRef(localModel);
    plainEntities()["Kind"] = l.env->NewGlobalRef(localEntity);
    l.env->DeleteLocalRef(localModel);
    l.env->DeleteLocalRef(localEntity);
    l.name = static_cast<jstring>(l.env->NewGlobalRef(l.env->NewStringUTF("Kind")));
    l.loop = static_cast<jclass>(l.env->NewGlobalRef(JAVAFindClass(l.env, "ovaccessjavabench/EntityLoop")));
    JNINativeMethod natives[] = {{const_cast<char*>("plainEntityNamed"), const_cast<char*>("(Ljava/lang/String;)Ljava/lang/Object;"),
                                  reinterpret_cast<void*>(&plainEntityNamed)}};
    if (!l.loop || l.env->RegisterNatives(l.loop, natives, 1) != JNI_OK) {
      std::fprintf(stderr, "the benchmark's Java class is not ready\n");
      std::exit(1);
    }
    l.generated = l.env->GetStaticMethodID(l.loop, "loopGenerated", "(Lbrisen/amberlin/ovaccess/OVModel;Ljava/lang/String;I)I");
    l.plain = l.env->GetStaticMethodID(l.loop, "loopPlain", "(Ljava/lang/String;I)I");
    if (!l.model || !entity || !l.generated || !l.plain) {
      std::fprintf(stderr, "the benchmark's model or loops are not ready\n");
      std::exit(1);
    }
    return l;
  }();
  return made;
}

template <class Call>
void runLoop(benchmark::State& state, Call call) {
  Loops& l = loops();
  for (auto _ : state) {
    jint found = call(l);
    if (l.env->ExceptionCheck() || found != callsPerIteration) {
      l.env->ExceptionDescribe();
      state.SkipWithError("the loop failed");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * callsPerIteration);
}

void BM_GeneratedEntityNamed(benchmark::State& state) {
  runLoop(state, [](Loops& l) {
    return l.env->CallStaticIntMethod(l.loop, l.generated, l.model, l.name, callsPerIteration);
  });
}
BENCHMARK(BM_GeneratedEntityNamed);

void BM_PlainJniEntityNamed(benchmark::State& state) {
  runLoop(state, [](Loops& l) { return l.env->CallStaticIntMethod(l.loop, l.plain, l.name, callsPerIteration); });
}
BENCHMARK(BM_PlainJniEntityNamed);

}  // namespace

TARVO_RATIO("BM_GeneratedEntityNamed", "BM_PlainJniEntityNamed");
