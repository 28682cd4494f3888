// A 64-byte message handed from one thread to another through msg_send and
// msg_receive, against the same hand-over through a std::mutex, two
// std::condition_variables and a std::deque bounded like the port's queue
// (16 messages), in the same run. A producer thread sends all the time; each
// benchmark iteration receives one message.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "bench_ratio.h"
#include "services/porthold/mach_ports.h"

namespace {

constexpr uint32_t kMessageBytes = 64;
constexpr int kBacklog = 16;

struct PortMessage {
  msg_header_t header;
  uint32_t type;
  uint8_t data[kMessageBytes - sizeof(msg_header_t) - 4];
};
static_assert(sizeof(PortMessage) == kMessageBytes);

void BM_PortMessageHandOff(benchmark::State& state) {
  port_t port = 0;
  port_allocate(0, &port);
  port_set_backlog(0, port, kBacklog);
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    PortMessage m{};
    m.header.msg_size = kMessageBytes;
    m.header.msg_remote_port = port;
    m.type = 2 | 8u << 8 | static_cast<uint32_t>(sizeof m.data) << 16 | MSG_TYPE_INLINE;
    for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); i++) {
      m.header.msg_id = static_cast<int32_t>(i);
      // A bounded wait, so the producer sees stop while the queue is full.
      msg_send(&m.header, SEND_TIMEOUT, 10);
    }
  });
  PortMessage in{};
  for (auto _ : state) {
    in.header.msg_size = kMessageBytes;
    in.header.msg_local_port = port;
    if (msg_receive(&in.header, 0, 0) != RCV_SUCCESS) state.SkipWithError("receive failed");
    benchmark::DoNotOptimize(in.data[0]);
  }
  stop = true;
  producer.join();
  port_deallocate(0, port);
  state.SetItemsProcessed(state.iterations());
}

struct Queue {
  std::mutex lock;
  std::condition_variable notEmpty, notFull;
  std::deque<std::array<uint8_t, kMessageBytes>> messages;
};

void BM_MutexQueueHandOff(benchmark::State& state) {
  Queue q;
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    std::array<uint8_t, kMessageBytes> m{};
    for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); i++) {
      memcpy(m.data(), &i, sizeof i);
      std::unique_lock<std::mutex> g(q.lock);
      if (!q.notFull.wait_for(g, std::chrono::milliseconds(10), [&] { return q.messages.size() < kBacklog; })) continue;
      q.messages.push_back(m);
      q.notEmpty.notify_one();
    }
  });
  std::array<uint8_t, kMessageBytes> in{};
  for (auto _ : state) {
    std::unique_lock<std::mutex> g(q.lock);
    q.notEmpty.wait(g, [&] { return !q.messages.empty(); });
    bool wasFull = q.messages.size() == kBacklog;
    in = q.messages.front();
    q.messages.pop_front();
    if (wasFull) q.notFull.notify_one();
    benchmark::DoNotOptimize(in[0]);
  }
  stop = true;
  producer.join();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PortMessageHandOff)->UseRealTime();
BENCHMARK(BM_MutexQueueHandOff)->UseRealTime();

TARVO_RATIO("BM_PortMessageHandOff/real_time", "BM_MutexQueueHandOff/real_time");
