// What a call through an argument frame costs next to a typed send of the
// same message: obrt_msgSendv of a compiled method (ffi_call), a typed send
// and a frame call of a method made at run time (libffi closure, handler),
// and a forwarded typed send (frame built, forward:: called), each against
// the typed send of a compiled method doing the same work.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"

namespace {

struct FrameTarget : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(FrameTarget)
  double value;
};

double scaleAdd(FrameTarget* self, SEL, double f, int x) { return self->value * f + x; }

void scaleAddHandler(void*, id receiver, SEL, const obrt_signature* sig, void* frame, void* result) {
  double f = ks::frameArgument<double>(frame, sig, 2);
  int x = ks::frameArgument<int>(frame, sig, 3);
  // Unchecked: the receiver is the measured target, and the frame call, not
  // a class check, is what this benchmark times.
  ks::storeResult(result, ks::asUnchecked<FrameTarget>(receiver)->value * f + x);
}

obrt_retval forwardScaleAdd(FrameTarget* self, SEL, SEL, void* frame) {
  constexpr auto offsets = ks::frameOffsets<double, double, int>();
  double f = ks::frameArgument<double>(frame, offsets[2]);
  int x = ks::frameArgument<int>(frame, offsets[3]);
  return ks::retval(self->value * f + x);
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(FrameTarget);
KS_REGISTER_CLASS(FrameTarget,
                  {ks::method<scaleAdd>("scale:add:"), ks::method<forwardScaleAdd>("forward::")});

static FrameTarget* target() {
  static FrameTarget* t = [] {
    auto* b = ks::as<FrameTarget>(class_createInstanceFromZone(FrameTarget::class_(), 0, nullptr));
    b->value = 1.5;
    const char* types = ks::signatureTypes<double(id, SEL, double, int)>.data;
    IMP imp = obrt_makeIMP(types, scaleAddHandler, nullptr);
    class_addMethods(FrameTarget::class_(),
                     ks::makeMethodList({obrt_method{sel_registerName("runtimeScale:add:"), types, imp}}));
    return b;
  }();
  return t;
}

static void BM_TypedSend(benchmark::State& state) {
  FrameTarget* t = target();
  SEL sel = ks::sel<"scale:add:">();
  double sum = 0;
  for (auto _ : state) {
    sum += ks::send<double>(t, sel, 0.5, 2);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TypedSend);

static void BM_FrameSend(benchmark::State& state) {
  FrameTarget* t = target();
  SEL sel = ks::sel<"scale:add:">();
  ks::Frame<double, double, int> frame(t, sel, 0.5, 2);
  double sum = 0;
  for (auto _ : state) {
    sum += ks::resultAs<double>(obrt_msgSendv(t, sel, frame.size(), frame.data()));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FrameSend);

static void BM_RuntimeMethodTypedSend(benchmark::State& state) {
  FrameTarget* t = target();
  SEL sel = ks::sel<"runtimeScale:add:">();
  double sum = 0;
  for (auto _ : state) {
    sum += ks::send<double>(t, sel, 0.5, 2);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RuntimeMethodTypedSend);

static void BM_RuntimeMethodFrameSend(benchmark::State& state) {
  FrameTarget* t = target();
  SEL sel = ks::sel<"runtimeScale:add:">();
  ks::Frame<double, double, int> frame(t, sel, 0.5, 2);
  double sum = 0;
  for (auto _ : state) {
    sum += ks::resultAs<double>(obrt_msgSendv(t, sel, frame.size(), frame.data()));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RuntimeMethodFrameSend);

static void BM_ForwardedTypedSend(benchmark::State& state) {
  FrameTarget* t = target();
  SEL sel = ks::sel<"notImplementedScale:add:">();
  double sum = 0;
  for (auto _ : state) {
    sum += ks::send<double>(t, sel, 0.5, 2);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ForwardedTypedSend);

TARVO_RATIO("BM_FrameSend", "BM_TypedSend");
TARVO_RATIO("BM_RuntimeMethodTypedSend", "BM_TypedSend");
TARVO_RATIO("BM_RuntimeMethodFrameSend", "BM_TypedSend");
TARVO_RATIO("BM_ForwardedTypedSend", "BM_TypedSend");
