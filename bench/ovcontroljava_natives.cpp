// What a generated native of the control layer's binding costs a Java
// caller: a Java loop calling keyCount of an OVKeyGlobalID through its
// generated native (the guard: hooks, pool, handler frame, the receiver
// from the slot, the real class and one send) against a Java loop calling
// a plain JNI native that reads the object slot with GetLongField and calls
// the same keyCount implementation directly. Each iteration runs 1000 calls
// from Java; the binding library is loaded by Java, as in use.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_ratio.h"
#include "trestle_machine.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"

namespace {

constexpr int callsPerIteration = 1000;
constexpr jint keysPerID = 3;

using KeyCountIMP = uint32_t (*)(id, SEL);
KeyCountIMP keyCountIMP = nullptr;
jfieldID slotField = nullptr;

jint JNICALL plainKeyCount(JNIEnv* ee, jclass, jobject gid) {
  id object = reinterpret_cast<id>(static_cast<intptr_t>(ee->GetLongField(gid, slotField)));
  return static_cast<jint>(keyCountIMP(object, ks::sel<"keyCount">()));
}

struct Loops {
  JNIEnv* env = nullptr;
  jclass loop = nullptr;
  jobject gid = nullptr;
  jmethodID generated = nullptr;
  jmethodID plain = nullptr;
};

Loops& loops() {
  static Loops made = [] {
    Loops l;
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(OVCONTROLJAVA_BENCH_JAR), ks::stringFromText("KSJavaClassPath")));
    l.env = trestlebench::startedMachine();
    // Loads the binding library, which binds OVKeyGlobalID's natives.
    jclass gidClass = JAVAFindClass(l.env, "brisen/amberlin/ovcontrol/OVKeyGlobalID");
    jclass loop = JAVAFindClass(l.env, "ovcontroljavabench/KeyCountLoop");
    if (!gidClass || !loop) {
      std::fprintf(stderr, "the benchmark's Java classes are not found\n");
      std::exit(1);
    }
    l.loop = static_cast<jclass>(l.env->NewGlobalRef(loop));
    JNINativeMethod native = {const_cast<char*>("plainKeyCount"),
                              const_cast<char*>("(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;)I"),
                              reinterpret_cast<void*>(&plainKeyCount)};
    jclass root = l.env->FindClass("brisen/amberlin/keelson/KSObject");
    slotField = l.env->GetFieldID(root, "objectSlot", "J");
    l.env->DeleteLocalRef(root);
    id keys[keysPerID] = {KSNumber::class_()->numberWithInt(1), KSNumber::class_()->numberWithInt(2),
                          KSNumber::class_()->numberWithInt(3)};
    id gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::stringFromText("Person"), keys,
                                                                                keysPerID, nullptr);
    keyCountIMP = reinterpret_cast<KeyCountIMP>(class_lookupMethod(gid->isa, ks::sel<"keyCount">()));
    jobject local = KSIdToJavaHandle(gid);
    l.gid = local ? l.env->NewGlobalRef(local) : nullptr;
    if (local) l.env->DeleteLocalRef(local);
    l.generated = l.env->GetStaticMethodID(l.loop, "loopGenerated", "(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;I)I");
    l.plain = l.env->GetStaticMethodID(l.loop, "loopPlain", "(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;I)I");
    if (l.env->RegisterNatives(l.loop, &native, 1) != JNI_OK || !slotField || !keyCountIMP || !l.gid || !l.generated ||
        !l.plain || l.env->ExceptionCheck()) {
      l.env->ExceptionDescribe();
      std::fprintf(stderr, "the benchmark's Java loop is not ready\n");
      std::exit(1);
    }
    return l;
  }();
  return made;
}

void runLoop(benchmark::State& state, jmethodID method) {
  Loops& l = loops();
  for (auto _ : state) {
    jint sum = l.env->CallStaticIntMethod(l.loop, method, l.gid, callsPerIteration);
    if (l.env->ExceptionCheck() || sum != callsPerIteration * keysPerID) {
      l.env->ExceptionDescribe();
      state.SkipWithError("the loop failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * callsPerIteration);
}

void BM_GeneratedKeyCount(benchmark::State& state) { runLoop(state, loops().generated); }
BENCHMARK(BM_GeneratedKeyCount);

void BM_PlainJniKeyCount(benchmark::State& state) { runLoop(state, loops().plain); }
BENCHMARK(BM_PlainJniKeyCount);

}  // namespace

TARVO_RATIO("BM_GeneratedKeyCount", "BM_PlainJniKeyCount");
