// Packets from one process to another through __fastipc_write and
// __fastipc_read, against sendto and recv on a plain datagram socket
// between the same two processes, in the same run: 64-byte packets, where
// the transport's own work shows, and 64 KiB ones, where copying dominates.
// A child process writes all the time; each iteration reads one packet.
//
// The child is forked: the datagram transport starts no thread, and
// nothing else in this program has started one when a benchmark begins.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "services/porthold/fastipc.h"

namespace {

// A private runtime directory for the run, removed at exit.
const std::string& directory() {
  static const std::string path = [] {
    char pattern[] = "/tmp/fastipc-bench-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    setenv("TARVO_PORT_DIRECTORY", pattern, 1);
    atexit([] { std::filesystem::remove_all(getenv("TARVO_PORT_DIRECTORY")); });
    return std::string(pattern);
  }();
  return path;
}

// Runs writer in a child process until the benchmark ends.
template <typename Writer>
pid_t startWriter(Writer writer) {
  pid_t child = fork();
  if (child == 0) {
    writer();
    _exit(0);
  }
  return child;
}

void stopWriter(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

void BM_FastipcPackets(benchmark::State& state) {
  directory();
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  fastipc_handle in = __fastipc_create("bench");
  if (!in) {
    state.SkipWithError("no endpoint");
    return;
  }
  pid_t writer = startWriter([size] {
    fastipc_handle out = __fastipc_connect("bench");
    std::vector<char> bytes(size, 'p');
    while (out) __fastipc_write(out, bytes.data(), size);
  });
  void* buffer = nullptr;
  uint32_t capacity = 0;
  for (auto _ : state) {
    if (__fastipc_read(in, &buffer, &capacity) != size) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer);
  }
  stopWriter(writer);
  __fastipc_close(in);
  free(buffer);
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_DatagramSocket(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s/reference", directory().c_str());
  unlink(address.sun_path);
  int in = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (bind(in, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    state.SkipWithError("no socket");
    return;
  }
  pid_t writer = startWriter([size, address] {
    int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<char> bytes(size, 'p');
    for (;;) sendto(out, bytes.data(), size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  });
  std::vector<char> buffer(size);
  for (auto _ : state) {
    if (recv(in, buffer.data(), size, 0) != static_cast<ssize_t>(size)) state.SkipWithError("recv failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  stopWriter(writer);
  close(in);
  unlink(address.sun_path);
  state.SetBytesProcessed(state.iterations() * size);
}

}  // namespace

BENCHMARK(BM_FastipcPackets)->Arg(64)->Arg(64 << 10)->UseRealTime();
BENCHMARK(BM_DatagramSocket)->Arg(64)->Arg(64 << 10)->UseRealTime();

TARVO_RATIO("BM_FastipcPackets/64/real_time", "BM_DatagramSocket/64/real_time");
TARVO_RATIO("BM_FastipcPackets/65536/real_time", "BM_DatagramSocket/65536/real_time");
