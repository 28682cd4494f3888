// A 64-byte message to a port of another process and its 64-byte answer
// (msg_rpc through the port service's client, with a reader thread handing
// packets over on each side), against a 64-byte request and reply over one
// datagram socket pair between the same two processes, in the same run.
// The run starts its own port service beside this program, on a private
// runtime directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_ratio.h"
#include "port_service.h"
#include "services/porthold/mach_ports.h"
#include "services/porthold/port_record.h"
#include "services/porthold/porthold_client.h"

namespace {

constexpr uint32_t messageSize = 64;

struct Packet {
  uint32_t words[messageSize / 4] = {};
  msg_header_t* header() { return reinterpret_cast<msg_header_t*>(words); }
};

// The answering process: a receive port whose global ID goes to the parent
// through the pipe, then an answer to every message on its reply right.
void answerMessages(int pipeOut) {
  port_t port = 0;
  port_allocate(0, &port);
  uint32_t global = 0;
  {
    PortLibraryLocked lock;
    port_record* r = __portinfo_for_port(port);
    global = __send_portinfo(r, MSG_TYPE_PORT);
    __portinfo_release(r);
  }
  if (write(pipeOut, &global, 4) != 4) _exit(1);
  for (;;) {
    Packet in;
    in.header()->msg_size = messageSize;
    in.header()->msg_local_port = port;
    if (msg_receive(in.header(), 0, 0) != RCV_SUCCESS) _exit(1);
    Packet out;
    out.header()->msg_simple = 1;
    out.header()->msg_size = messageSize;
    out.header()->msg_remote_port = in.header()->msg_remote_port;
    out.header()->msg_id = in.header()->msg_id + 100;
    msg_send(out.header(), 0, 0);
  }
}

void BM_PortRpcBetweenProcesses(benchmark::State& state) {
  portservicebench::service();
  int channel[2];
  if (pipe(channel) != 0) abort();
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    answerMessages(channel[1]);
  }
  close(channel[1]);
  uint32_t global = 0;
  bool ready = read(channel[0], &global, 4) == 4 && global != 0;
  close(channel[0]);
  port_t server = 0, reply = 0;
  if (ready) {
    port_allocate(0, &reply);
    PortLibraryLocked lock;
    if (port_record* r = __receive_portinfo(global)) server = r->name;
  }
  if (!server) state.SkipWithError("no service");
  for (auto _ : state) {
    if (!server) break;
    Packet m;
    m.header()->msg_simple = 1;
    m.header()->msg_size = messageSize;
    m.header()->msg_remote_port = server;
    m.header()->msg_local_port = reply;
    m.header()->msg_id = 7;
    if (msg_rpc(m.header(), 0, messageSize, 0, 0) != RCV_SUCCESS || m.header()->msg_id != 107) {
      state.SkipWithError("rpc failed");
      break;
    }
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

void BM_DatagramRequestAndReply(benchmark::State& state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) abort();
  pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    char bytes[messageSize];
    while (recv(pair[1], bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes))
      send(pair[1], bytes, sizeof bytes, 0);
    _exit(0);
  }
  close(pair[1]);
  char bytes[messageSize] = {};
  for (auto _ : state) {
    if (send(pair[0], bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes) ||
        recv(pair[0], bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  close(pair[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

BENCHMARK(BM_PortRpcBetweenProcesses)->UseRealTime();
BENCHMARK(BM_DatagramRequestAndReply)->UseRealTime();

TARVO_RATIO("BM_PortRpcBetweenProcesses/real_time", "BM_DatagramRequestAndReply/real_time");
