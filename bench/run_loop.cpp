// The run loop against the bare system loop it stands in for, in one run:
// dispatching messages that another thread sends, against an epoll_wait
// loop reading the same count of wake-ups from an eventfd; an idle pass
// with a timer not yet due, against a zero-timeout epoll_wait; and
// scheduling 10 000 timers in one mode, against inserting their dates into
// a std::multimap. It also prints what a steady idle pass allocates.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"

// A port delegate that only touches the message.
struct BenchDelegate : KSObject {
  KS_CLASS_FACE(BenchDelegate)
};

namespace {

void handle(BenchDelegate*, SEL, msg_header_t* message) { benchmark::DoNotOptimize(message->msg_id); }

}  // namespace

KS_CLASS_DEFINITION(BenchDelegate, KSObject);
KS_REGISTER_CLASS(BenchDelegate, {ks::method<handle>("handleMachMessage:")});

namespace {

constexpr int kTimers = 10000;

KSDate* distantFuture() { return ks::as<KSDate>(__KSDistantFutureDate); }
KSDate* distantPast() { return ks::as<KSDate>(__KSDistantPastDate); }

void BM_RunLoopDispatchFromThread(benchmark::State& state) {
  ks::AutoreleasePool pool;
  _KSBecomeMultiThreaded();
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSPort* port = KSPort::class_()->alloc()->init();
  BenchDelegate* delegate = BenchDelegate::class_()->alloc()->init();
  port->setDelegate(delegate);
  loop->addPort_forMode(port, KSDefaultRunLoopMode);
  port_t number = static_cast<port_t>(port->machPort());
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    msg_header_t m{};
    m.msg_simple = 1;
    m.msg_size = sizeof m;
    m.msg_remote_port = number;
    for (int32_t i = 0; !stop.load(std::memory_order_relaxed); i++) {
      m.msg_id = i;
      msg_send(&m, SEND_TIMEOUT, 10);  // bounded, so stop is seen while the queue is full
    }
  });
  for (auto _ : state) loop->runMode_beforeDate(KSDefaultRunLoopMode, distantFuture());
  stop = true;
  producer.join();
  loop->removePort_forMode(port, KSDefaultRunLoopMode);
  KSRelease(port);
  KSRelease(delegate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunLoopDispatchFromThread)->UseRealTime();

void BM_EpollEventfdFromThread(benchmark::State& state) {
  int event = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK);
  int poll = epoll_create1(0);
  epoll_event interest{};
  interest.events = EPOLLIN;
  epoll_ctl(poll, EPOLL_CTL_ADD, event, &interest);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> pending{0};
  std::thread producer([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      // The same bound as the port's queue: at most 16 wake-ups ahead.
      if (pending.load(std::memory_order_acquire) >= 16) {
        std::this_thread::yield();
        continue;
      }
      uint64_t one = 1;
      if (write(event, &one, sizeof one) == sizeof one) pending.fetch_add(1, std::memory_order_release);
    }
  });
  epoll_event ready[8];
  for (auto _ : state) {
    for (;;) {
      if (epoll_wait(poll, ready, 8, -1) < 1) continue;
      uint64_t value;
      if (read(event, &value, sizeof value) == sizeof value) break;
    }
    pending.fetch_sub(1, std::memory_order_release);
  }
  stop = true;
  producer.join();
  close(poll);
  close(event);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EpollEventfdFromThread)->UseRealTime();
TARVO_RATIO("BM_RunLoopDispatchFromThread/real_time", "BM_EpollEventfdFromThread/real_time");

// A loop with one port (its delegate idle) and one timer far off.
struct IdleLoop {
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSPort* port = KSPort::class_()->alloc()->init();
  KSTimer* timer;
  IdleLoop() {
    loop->addPort_forMode(port, KSDefaultRunLoopMode);
    timer = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(1e6, port, ks::sel<"self">(),
                                                                                      nil, NO);
    loop->addTimer_forMode(timer, KSDefaultRunLoopMode);
  }
  ~IdleLoop() {
    timer->invalidate();
    loop->removePort_forMode(port, KSDefaultRunLoopMode);
    KSRelease(port);
  }
  void pass() { loop->runMode_beforeDate(KSDefaultRunLoopMode, distantPast()); }
};

void printSteadyPassAllocations(IdleLoop& idle);

void BM_RunLoopIdlePassTimerNotDue(benchmark::State& state) {
  ks::AutoreleasePool pool;
  IdleLoop idle;
  for (auto _ : state) idle.pass();
  printSteadyPassAllocations(idle);
}
BENCHMARK(BM_RunLoopIdlePassTimerNotDue);

void BM_EpollWaitZeroTimeout(benchmark::State& state) {
  int event = eventfd(0, EFD_NONBLOCK);
  int poll = epoll_create1(0);
  epoll_event interest{};
  interest.events = EPOLLIN;
  epoll_ctl(poll, EPOLL_CTL_ADD, event, &interest);
  epoll_event ready[8];
  for (auto _ : state) benchmark::DoNotOptimize(epoll_wait(poll, ready, 8, 0));
  close(poll);
  close(event);
}
BENCHMARK(BM_EpollWaitZeroTimeout);
TARVO_RATIO("BM_RunLoopIdlePassTimerNotDue", "BM_EpollWaitZeroTimeout");

// Fire dates in scheduling order (arg 0) or shuffled (arg 1).
std::vector<double> fireDates(bool shuffled) {
  std::vector<double> dates(kTimers);
  double now = _KSCurrentTime();
  for (int i = 0; i < kTimers; i++) dates[i] = now + 1000 + i * 0.001;
  if (shuffled) std::shuffle(dates.begin(), dates.end(), std::mt19937(7));
  return dates;
}

void BM_ScheduleTimers(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSString* mode = KSDefaultRunLoopMode;
  std::vector<KSTimer*> timers;
  for (double when : fireDates(state.range(0) != 0))
    timers.push_back(KSTimer::class_()->timerWithFireDate_target_selector_userInfo(
        KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(when), loop, ks::sel<"self">(), nil));
  for (auto _ : state) {
    for (KSTimer* timer : timers) loop->addTimer_forMode(timer, mode);
    state.PauseTiming();
    for (auto it = timers.rbegin(); it != timers.rend(); ++it) loop->removeTimer_forMode(*it, mode);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScheduleTimers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MultimapInsertDates(benchmark::State& state) {
  std::vector<double> dates = fireDates(state.range(0) != 0);
  std::vector<int> payload(kTimers);
  std::multimap<double, void*> table;
  for (auto _ : state) {
    for (int i = 0; i < kTimers; i++) table.emplace(dates[i], &payload[i]);
    state.PauseTiming();
    table.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MultimapInsertDates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_ScheduleTimers/0", "BM_MultimapInsertDates/0");
TARVO_RATIO("BM_ScheduleTimers/1", "BM_MultimapInsertDates/1");

// What a steady idle pass allocates, by class, printed once.
std::vector<std::string>* allocated = nullptr;

void recordAllocation(uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) {
  if (allocated && code == ks::objectAllocated) allocated->push_back(reinterpret_cast<id>(a)->isa->name);
}

void printSteadyPassAllocations(IdleLoop& idle) {
  static bool printed = false;
  if (printed) return;
  printed = true;
  std::vector<std::string> names;
  KSAllocationEventRecorder saved = _KSSetAllocationEventRecorder(recordAllocation);
  KSKeepAllocationStatistics = YES;
  allocated = &names;
  constexpr int passes = 100;
  for (int i = 0; i < passes; i++) idle.pass();
  allocated = nullptr;
  KSKeepAllocationStatistics = NO;
  _KSSetAllocationEventRecorder(saved);
  std::map<std::string, int> byClass;
  for (const std::string& name : names) byClass[name]++;
  std::printf("Objects allocated per steady idle pass (%d passes):", passes);
  for (auto& [name, count] : byClass) std::printf(" %s %.2f", name.c_str(), static_cast<double>(count) / passes);
  std::printf("%s\n", byClass.empty() ? " none" : "");
}

}  // namespace
