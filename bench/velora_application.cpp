// A web application under load against nginx, in the same run: this
// program forks before any thread starts, and the child's main path is
// VLApplicationMain with an application of this program whose handler
// under "b" answers a 64-byte body (two worker threads, requests through
// dispatchRequest:). wrk (64 connections, 10 s, keep-alive) runs against
// it and then against nginx serving a static 64-byte file under the same
// path, servers pinned to the same cores. Each benchmark's time is seconds
// per request, so the ratio application / nginx is the inverse of their
// throughput ratio. The application's resident memory is printed after
// warm-up and at the end.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora_wrk.h"

struct VLBenchApplication : VLApplication {
  KS_CLASS_FACE(VLBenchApplication)
};
struct VLBenchHandler : VLRequestHandler {
  KS_CLASS_FACE(VLBenchHandler)
};

namespace {

using ks::sel;

constexpr int kWorkers = 2;
constexpr const char* kPath = "/cgi-bin/Velora.exe/Bench.vla/b/Main";

VLResponse* handleRequest(VLBenchHandler*, SEL, id) {
  static const char body[65] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setContent(KSData::class_()->dataWithBytes_length(body, 64));
  return response;
}

// The name its URLs hold, which a direct request must name: the program's
// own would be the application's name otherwise.
KSString* applicationName(VLBenchApplication*, SEL) { return ks::str<"Bench">(); }

void registerRequestHandlers(VLBenchApplication* self, SEL) {
  ks::sendSuper<void>(&VLBenchApplication::_obrt_class, self, sel<"registerRequestHandlers">());
  self->registerRequestHandler_forKey(VLBenchHandler::class_()->handler(), ks::str<"b">());
}

void BM_ApplicationWrk(benchmark::State& state) {
  std::string directory = velora_bench::temporaryDirectory();
  int port = velora_bench::freePort();
  cpu_set_t server = velora_bench::cores(true);
  pid_t child = fork();
  if (child == 0) {
    sched_setaffinity(0, sizeof server, &server);
    {
      ks::AutoreleasePool pool;
      VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(port));
      VLApplication::class_()->setWorkerThreadCount(KSNumber::class_()->numberWithInt(kWorkers));
    }
    _exit(VLApplicationMain("VLBenchApplication", 0, nullptr));
  }
  double perSecond = 0;
  if (velora_bench::awaitListener(port)) {
    std::string process = std::to_string(child);
    velora_bench::wrk(port, kPath, 2, directory);
    long warm = velora_bench::residentKiB(process);
    perSecond = velora_bench::wrk(port, kPath, 10, directory);
    long end = velora_bench::residentKiB(process);
    std::printf("application resident memory: %ld KiB after warm-up, %ld KiB at the end (%+.1f %%)\n", warm, end,
                warm ? 100.0 * (end - warm) / warm : 0.0);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::system(("rm -rf " + directory).c_str());
  velora_bench::report(state, perSecond);
}

void BM_NginxStaticWrk(benchmark::State& state) {
  velora_bench::report(state, velora_bench::nginxStaticRequestsPerSecond(kWorkers, kPath));
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchApplication, VLApplication);
KS_REGISTER_CLASS(VLBenchApplication,
                  {ks::method<registerRequestHandlers>("registerRequestHandlers"), ks::method<applicationName>("name")},
                  {}, {});
KS_CLASS_DEFINITION(VLBenchHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLBenchHandler, {ks::method<handleRequest>("handleRequest:")}, {}, {});

BENCHMARK(BM_ApplicationWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NginxStaticWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_ApplicationWrk/iterations:1/manual_time", "BM_NginxStaticWrk/iterations:1/manual_time");
