// Threads, joins, exit callbacks, FIFO conditions and the special wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "services/porthold/cthread_record.h"
#include "services/porthold/system_calls.h"

namespace {

struct Shared {
  mutex m;
  condition c;
  Shared() {
    mutex_init(&m);
    condition_init(&c);
  }
  ~Shared() {
    condition_clear(&c);
    mutex_clear(&m);
  }
  bool listEmpty() {
    pthread_mutex_lock(&c.guard);
    bool empty = c.first == nullptr && c.last == nullptr;
    pthread_mutex_unlock(&c.guard);
    return empty;
  }
};

// A wait of 0 ms that nobody signals times out unless a count was left over.
bool strayCount(Shared& s) {
  mutex_lock(&s.m);
  int woken = condition_wait_timeout(&s.c, &s.m, 0);
  mutex_unlock(&s.m);
  return woken != 0;
}

}  // namespace

TEST(Conditions, SignalAtTheTimeOutCountsAsWokenAndLeavesNoStrayCount) {
  Shared s;
  int woken = 0;
  for (int round = 0; round < 300; round++) {
    std::atomic<bool> waiting{false};
    std::thread signaller([&] {
      while (!waiting) std::this_thread::yield();
      // From well inside the waiter's 1 ms limit to past it: the early
      // signals wake it even on a loaded machine, the late ones often land
      // in the race with its time-out.
      std::this_thread::sleep_for(std::chrono::microseconds((round % 12) * 100));
      condition_signal(&s.c);
    });
    mutex_lock(&s.m);
    waiting = true;
    woken += condition_wait_timeout(&s.c, &s.m, 0.001);
    mutex_unlock(&s.m);
    signaller.join();
    ASSERT_TRUE(s.listEmpty()) << round;
    ASSERT_FALSE(strayCount(s)) << round;
  }
  EXPECT_GT(woken, 0);
}

TEST(Conditions, WaitersWakeInArrivalOrder) {
  Shared s;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++) {
    std::atomic<bool> arrived{false};
    threads.emplace_back([&s, &order, &arrived, i] {
      mutex_lock(&s.m);
      arrived = true;
      condition_wait(&s.c, &s.m);  // only signals wake these waiters
      order.push_back(i);
      mutex_unlock(&s.m);
    });
    while (!arrived) std::this_thread::yield();
    mutex_lock(&s.m);  // taken once the waiter has queued itself and let go
    mutex_unlock(&s.m);
  }
  for (int i = 0; i < 8; i++) {
    mutex_lock(&s.m);
    size_t before = order.size();
    condition_signal(&s.c);
    while (order.size() == before) {
      mutex_unlock(&s.m);
      std::this_thread::yield();
      mutex_lock(&s.m);
    }
    mutex_unlock(&s.m);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Conditions, SpecialWaitAnswersTheReadyHandleOrUIInput) {
  Shared s;
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  int handles[] = {-1, a[0], b[0]};
  char byte = 'x';
  ASSERT_EQ(write(b[1], &byte, 1), 1);
  mutex_lock(&s.m);
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 1000, 0, 3, handles), 2);
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 0, 0, 2, handles), -1);  // only a: nothing ready

  // A pipe that becomes readable while the thread waits.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(write(a[1], &byte, 1), 1);
  });
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 5000, 0, 2, handles), 1);
  writer.join();

  cthread_t self = cthread_self();
  _cthread_ui_event_post(self);
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 10, 0, 1, handles), -1);  // no mask: UI input unseen
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 1000, 0xff, 1, handles), -2);
  _cthread_ui_event_clear(self);
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 0, 0xff, 1, handles), -1);

  // Drained pipes: a signal wakes the same kind of wait with 0.
  ASSERT_EQ(read(a[0], &byte, 1), 1);
  ASSERT_EQ(read(b[0], &byte, 1), 1);
  std::thread signaller([&] {
    mutex_lock(&s.m);
    condition_signal(&s.c);
    mutex_unlock(&s.m);
  });
  EXPECT_EQ(_condition_wait_special(&s.c, &s.m, 5000, 0xff, 3, handles), 0);
  signaller.join();
  mutex_unlock(&s.m);
  EXPECT_TRUE(s.listEmpty());
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST(Threads, JoinAnswersTheResultAndZeroForDetachedThreads) {
  cthread_t t = cthread_fork([](void* arg) -> void* { return static_cast<char*>(arg) + 1; }, reinterpret_cast<void*>(41));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(cthread_join(t), reinterpret_cast<void*>(42));

  t = cthread_fork(
      [](void*) -> void* {
        cthread_exit(7);
      },
      nullptr);
  EXPECT_EQ(cthread_join(t), reinterpret_cast<void*>(7));

  static std::atomic<bool> release, ended;
  release = false;
  ended = false;
  t = cthread_fork(
      [](void*) -> void* {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
        return reinterpret_cast<void*>(9);
      },
      nullptr);
  cthread_detach(t);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cthread_join(t), nullptr);  // at once, while the thread still runs
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(ended);
  release = true;
  while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  EXPECT_EQ(cthread_join(nullptr), nullptr);
  EXPECT_EQ(cthread_join(cthread_self()), nullptr);  // not forked: detached from the start
}

TEST(Threads, ExitCallbacksRunNewestFirst) {
  static std::vector<std::string> ran;
  ran.clear();
  cthread_t t = cthread_fork(
      [](void*) -> void* {
        cthread_t self = cthread_self();
        auto note = [](cthread_t thread, void* data) {
          EXPECT_EQ(thread, cthread_self());
          ran.push_back(static_cast<const char*>(data));
        };
        _cthread_add_callback(self, note, const_cast<char*>("A"));
        _cthread_add_callback(self, note, const_cast<char*>("B"));
        return nullptr;
      },
      nullptr);
  uint32_t count = _cthread_count();
  EXPECT_GE(count, 2u);
  cthread_join(t);
  EXPECT_EQ(ran, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(cthread_abort(cthread_self()), 5);
}

TEST(Threads, ForkRunsTheHookAndCountsTheThread) {
  static std::atomic<int> hookRuns;
  hookRuns = 0;
  cthread_fork_hook_t previous = _cthread_set_fork_hook([] { hookRuns++; });
  uint32_t before = _cthread_count();
  cthread_t t = cthread_fork([](void*) -> void* { return nullptr; }, nullptr);
  cthread_join(t);
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(_cthread_count(), before + 1);
  _cthread_set_fork_hook(previous);
}

TEST(SystemCalls, CaseInsensitiveComparisonOrdersNullTexts) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {{"abc", "ABD", -1}, {"ABD", "abc", 1}, {"abc", "ABC", 0}, {nullptr, "", -1}, {"", nullptr, 1},
               {nullptr, nullptr, -1}, {"ab", "abc", -1}, {"Hello", "hello", 0}};
  for (const auto& c : cases) {
    int r = __mach_strcasecmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
  }
  EXPECT_EQ(__mach_strcasecmp(nullptr, ""), -1);
  EXPECT_EQ(__mach_strcasecmp("ab", "abc"), -'c');  // the end of one text: the raw difference
}

TEST(SystemCalls, PagesAndErrorTexts) {
  size_t page = __vm_page_size();
  EXPECT_EQ(page & (page - 1), 0u);
  EXPECT_EQ(static_cast<long>(page), sysconf(_SC_PAGESIZE));
  auto* p = static_cast<unsigned char*>(__vm_allocate_self(3 * page));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[page * 2], 0);
  p[page * 2] = 1;
  EXPECT_EQ(__vm_deallocate_self(p, 3 * page), 0);
  EXPECT_EQ(__vm_allocate_self(0), nullptr);
  EXPECT_EQ(__vm_deallocate_self(reinterpret_cast<void*>(1), page), -1);  // not aligned

  char text[8];
  EXPECT_STREQ(__system_get_error_message(2, text, sizeof text), "No such");  // cut to the buffer
}
