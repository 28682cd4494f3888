// What the older interface's call costs over JNI's own: a static Java
// method adding two ints (java.lang.Integer.sum), called through
// do_execute_java_method_vararg with its argument words, against
// CallStaticIntMethodA with a method ID found once. The layer's part is the
// jvalue array it fills from the words by the kinds kept with the method,
// its checks of target and method, and its check for a pending exception.
// Neither side opens a local frame: an int result makes no reference.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>

#include "bench_ratio.h"
#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"

namespace {

struct Machine {
  JNIEnv* env = nullptr;
  jclass integer = nullptr;
  javavm::Method sum;
};

// The process's machine, started on the main thread, which stays attached.
Machine& machine() {
  static Machine started = [] {
    Machine m;
    javavm::StartRecord record;
    javavm::GetDefaultStartRecord(&record);
    JavaVM* vm = nullptr;
    if (javavm::CreateMachine(&vm, &m.env, record) != JNI_OK) {
      std::fprintf(stderr, "the Java virtual machine did not start\n");
      std::exit(1);
    }
    m.integer = static_cast<jclass>(m.env->NewGlobalRef(m.env->FindClass("java/lang/Integer")));
    if (!m.integer || !javavm::lookupMethod(m.env, m.integer, "sum", "(II)I", true, &m.sum)) {
      std::fprintf(stderr, "no java.lang.Integer.sum(int, int)\n");
      std::exit(1);
    }
    return m;
  }();
  return started;
}

void BM_LayerStaticIntCall(benchmark::State& state) {
  Machine& m = machine();
  javavm::Word words[2] = {1, 2};
  for (auto _ : state) {
    words[0]++;
    benchmark::DoNotOptimize(
        javavm::do_execute_java_method_vararg(m.env, m.integer, nullptr, nullptr, &m.sum, true, words, nullptr, true));
  }
}
BENCHMARK(BM_LayerStaticIntCall);

void BM_JniStaticIntCall(benchmark::State& state) {
  Machine& m = machine();
  jvalue arguments[2];
  arguments[0].i = 1;
  arguments[1].i = 2;
  for (auto _ : state) {
    arguments[0].i++;
    benchmark::DoNotOptimize(m.env->CallStaticIntMethodA(m.integer, m.sum.id, arguments));
  }
}
BENCHMARK(BM_JniStaticIntCall);

TARVO_RATIO("BM_LayerStaticIntCall", "BM_JniStaticIntCall");

}  // namespace
