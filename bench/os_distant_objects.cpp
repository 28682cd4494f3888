// A method taking and answering an int, called through a proxy on the
// root object another process vends under a name (request and reply
// through port coders, connections and the port service's client), against
// a 32-byte request and reply over one datagram socket pair between the
// same two processes, in the same run. The proxy's run prints the objects
// it allocates per round trip. The run starts its own port service beside
// this program, on a private runtime directory.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"
#include "port_service.h"

struct BenchDistantRoot : KSObject {
  KS_CLASS_FACE(BenchDistantRoot)
};

namespace {

int twice(BenchDistantRoot*, SEL, int n) { return 2 * n; }

}  // namespace

KS_CLASS_DEFINITION(BenchDistantRoot, KSObject);
KS_REGISTER_CLASS(BenchDistantRoot, {ks::method<twice>("twice:")});

namespace {

constexpr uint32_t kMessageSize = 32;

uint64_t objectsMade = 0;
void countObjects(uint32_t code, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  if (code == ks::objectAllocated) objectsMade++;
}

// The serving process: its root object under name, served until killed.
[[noreturn]] void serve(const std::string& name) {
  ks::AutoreleasePool pool;
  KSConnection* connection = KSConnection::class_()->defaultConnection();
  connection->setRootObject(BenchDistantRoot::class_()->alloc()->init()->autorelease());
  if (!connection->registerName(KSString::class_()->stringWithCString(name.c_str()))) _exit(1);
  ks::send<void>(connection, ks::sel<"run">());
  _exit(0);
}

// The server's root proxy, once its name is registered (nil after 10 s).
id rootProxy(const std::string& name) {
  KSString* key = KSString::class_()->stringWithCString(name.c_str());
  for (int tries = 0; tries < 1000; tries++) {
    if (id root = KSConnection::class_()->rootProxyForConnectionWithRegisteredName_host(key, nil)) return root;
    usleep(10000);
  }
  return nil;
}

// The serving process, forked once before this process first reaches the
// port service (a process connected to it must not fork a second task).
struct Server {
  std::string name = "bench distant objects " + std::to_string(getpid());
  pid_t pid = -1;
  Server() {
    portservicebench::service();
    pid = fork();
    if (pid == 0) serve(name);
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

id sharedRoot() {
  static Server server;
  static id root = KSRetain(rootProxy(server.name));
  return root;
}

void BM_DistantObjectIntRoundTrip(benchmark::State& state) {
  ks::AutoreleasePool pool;
  id root = sharedRoot();
  if (!root || ks::send<int>(root, ks::sel<"twice:">(), 21) != 42) state.SkipWithError("no server");
  int n = 0;
  for (auto _ : state) {
    if (!root) break;
    ks::AutoreleasePool pass;
    n = ks::send<int>(root, ks::sel<"twice:">(), n & 0xFFFF);
  }
  benchmark::DoNotOptimize(n);
  if (!root) return;
  // Counted apart from the timed loop: the recorder slows every retain.
  constexpr int kCounted = 200;
  KSAllocationEventRecorder saved = _KSSetAllocationEventRecorder(countObjects);
  objectsMade = 0;
  KSKeepAllocationStatistics = YES;
  for (int i = 0; i < kCounted; i++) {
    ks::AutoreleasePool pass;
    ks::send<int>(root, ks::sel<"twice:">(), i);
  }
  KSKeepAllocationStatistics = NO;
  _KSSetAllocationEventRecorder(saved);
  state.counters["objects_per_round_trip"] = double(objectsMade) / kCounted;
}

void BM_DatagramIntRoundTrip(benchmark::State& state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) abort();
  pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    char bytes[kMessageSize];
    while (recv(pair[1], bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes)) {
      int n;
      memcpy(&n, bytes, sizeof n);
      n *= 2;
      memcpy(bytes, &n, sizeof n);
      send(pair[1], bytes, sizeof bytes, 0);
    }
    _exit(0);
  }
  close(pair[1]);
  char bytes[kMessageSize] = {};
  int n = 0;
  for (auto _ : state) {
    n &= 0xFFFF;
    memcpy(bytes, &n, sizeof n);
    if (send(pair[0], bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes) ||
        recv(pair[0], bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      state.SkipWithError("exchange failed");
      break;
    }
    memcpy(&n, bytes, sizeof n);
  }
  benchmark::DoNotOptimize(n);
  close(pair[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

BENCHMARK(BM_DistantObjectIntRoundTrip)->UseRealTime();
BENCHMARK(BM_DatagramIntRoundTrip)->UseRealTime();

TARVO_RATIO("BM_DistantObjectIntRoundTrip/real_time", "BM_DatagramIntRoundTrip/real_time");
