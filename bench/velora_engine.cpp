// The HTTP engine under load against nginx, in the same run: wrk (64
// connections, 10 s, keep-alive, 127.0.0.1) first against the engine
// serving a 64-byte body from an application of this program, then
// against nginx serving a static 64-byte file. The engine and nginx (with
// as many worker processes as the engine has worker threads) are pinned to
// the same cores, wrk to the others. Each benchmark's time is seconds per
// request, so the printed ratio engine / nginx is the inverse of their
// throughput ratio. The engine's resident memory is printed after warm-up
// and at the end.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "velora_wrk.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSocket.h"

struct VLBenchApplication : KSObject {
  KS_CLASS_FACE(VLBenchApplication)
};

namespace {

using ks::sel;

constexpr int kWorkers = 2;
constexpr const char* kPath = "/cgi-bin/Velora.exe/Bench.vla/wa/Main";

id dispatchRequest(VLBenchApplication*, SEL, id) {
  static const char body[65] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setContent(KSData::class_()->dataWithBytes_length(body, 64));
  return response;
}
KSString* name(VLBenchApplication*, SEL) { return ks::str<"Bench">(); }
void debugWithFormat(VLBenchApplication*, SEL, KSString*, KSArgList) {}

using velora_bench::residentKiB;
using velora_bench::wrk;

void BM_EngineWrk(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::string directory = velora_bench::temporaryDirectory();
  cpu_set_t server = velora_bench::cores(true);
  sched_setaffinity(0, sizeof server, &server);  // the engine's threads inherit it
  VLApp = VLBenchApplication::class_()->alloc()->init();
  KSDictionary* args = KSDictionary::class_()->dictionaryWithObject_forKey(
      KSNumber::class_()->numberWithInt(kWorkers), VLWorkerThreadCountKey);
  VLDefaultAdaptor* adaptor = ks::as<VLDefaultAdaptor>(
      VLDefaultAdaptor::class_()->alloc()->initWithName_arguments(ks::str<"VLDefaultAdaptor">(), args));
  adaptor->registerForEvents();
  wrk(adaptor->port(), kPath, 2, directory);
  long warm = residentKiB();
  double perSecond = wrk(adaptor->port(), kPath, 10, directory);
  long end = residentKiB();
  std::printf("engine resident memory: %ld KiB after warm-up, %ld KiB at the end (%+.1f %%)\n", warm, end,
              warm ? 100.0 * (end - warm) / warm : 0.0);
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
  velora_bench::report(state, perSecond);
}

void BM_NginxWrk(benchmark::State& state) {
  velora_bench::report(state, velora_bench::nginxStaticRequestsPerSecond(kWorkers, kPath));
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchApplication, KSObject);
KS_REGISTER_CLASS(VLBenchApplication,
                  {
                      ks::method<dispatchRequest>("dispatchRequest:"),
                      ks::method<name>("name"),
                      ks::method<debugWithFormat>("debugWithFormat:"),
                  },
                  {}, {});

BENCHMARK(BM_EngineWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NginxWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_EngineWrk/iterations:1/manual_time", "BM_NginxWrk/iterations:1/manual_time");
