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

int cpuCount() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

// The server's cores: the first half (at least one); wrk gets the rest.
cpu_set_t cores(bool server) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = cpuCount(), half = n > 1 ? n / 2 : 1;
  for (int i = server ? 0 : half; i < (server ? half : n); i++) CPU_SET(i, &set);
  if (CPU_COUNT(&set) == 0) CPU_SET(0, &set);
  return set;
}

// Forks, pins the child and runs argv; output to outputPath.
pid_t spawnPinned(const std::vector<std::string>& argv, cpu_set_t set, const std::string& outputPath) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  sched_setaffinity(0, sizeof set, &set);
  FILE* out = std::freopen(outputPath.c_str(), "w", stdout);
  (void)out;
  dup2(1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Requests per second from wrk's output; 0 when it did not run.
double wrk(int port, int seconds, const std::string& directory) {
  std::string out = directory + "/wrk.out";
  pid_t pid = spawnPinned({"/usr/bin/wrk", "-t2", "-c64", "-d" + std::to_string(seconds) + "s", "-H",
                           "Connection: keep-alive", "http://127.0.0.1:" + std::to_string(port) + kPath},
                          cores(false), out);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text = fileText(out);
  size_t at = text.find("Requests/sec:");
  return at == std::string::npos ? 0 : std::stod(text.substr(at + 13));
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string temporaryDirectory() {
  char pattern[] = "/tmp/vlbenchXXXXXX";
  return mkdtemp(pattern);
}

void report(benchmark::State& state, double perSecond) {
  for (auto _ : state) state.SetIterationTime(perSecond > 0 ? 1.0 / perSecond : 1.0);
  state.counters["requests_per_s"] = perSecond;
}

void BM_EngineWrk(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::string directory = temporaryDirectory();
  cpu_set_t server = cores(true);
  sched_setaffinity(0, sizeof server, &server);  // the engine's threads inherit it
  VLApp = VLBenchApplication::class_()->alloc()->init();
  KSDictionary* args = KSDictionary::class_()->dictionaryWithObject_forKey(
      KSNumber::class_()->numberWithInt(kWorkers), VLWorkerThreadCountKey);
  VLDefaultAdaptor* adaptor = ks::as<VLDefaultAdaptor>(
      VLDefaultAdaptor::class_()->alloc()->initWithName_arguments(ks::str<"VLDefaultAdaptor">(), args));
  adaptor->registerForEvents();
  wrk(adaptor->port(), 2, directory);
  long warm = residentKiB();
  double perSecond = wrk(adaptor->port(), 10, directory);
  long end = residentKiB();
  std::printf("engine resident memory: %ld KiB after warm-up, %ld KiB at the end (%+.1f %%)\n", warm, end,
              warm ? 100.0 * (end - warm) / warm : 0.0);
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
  report(state, perSecond);
}

void BM_NginxWrk(benchmark::State& state) {
  std::string d = temporaryDirectory();
  int probe = VLCreateListenSocket(0, 1);
  int port = VLPortFromSocket(probe);
  VLCloseSocket(probe);
  std::string root = d + "/root/cgi-bin/Velora.exe/Bench.vla/wa";
  std::system(("mkdir -p " + root).c_str());
  std::ofstream(root + "/Main") << std::string(64, 'x');
  std::ofstream conf(d + "/nginx.conf");
  if (geteuid() == 0) conf << "user root;\n";
  conf << "daemon off;\nworker_processes " << kWorkers << ";\npid " << d << "/nginx.pid;\nerror_log " << d
       << "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n  client_body_temp_path " << d
       << "/body;\n  proxy_temp_path " << d << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path "
       << d << "/uwsgi;\n  scgi_temp_path " << d << "/scgi;\n  server {\n    listen 127.0.0.1:" << port
       << ";\n    root " << d << "/root;\n  }\n}\n";
  conf.close();
  pid_t nginx = spawnPinned({"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"},
                            cores(true), d + "/nginx.out");
  usleep(500000);
  wrk(port, 2, d);
  double perSecond = wrk(port, 10, d);
  kill(nginx, SIGTERM);
  int status = 0;
  waitpid(nginx, &status, 0);
  report(state, perSecond);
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
