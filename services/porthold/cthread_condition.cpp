// Mutexes and conditions. A condition's waiters form a first-in first-out
// list under its guard; a signal takes the first one off the list and
// counts one for it while still holding the guard, so a waiter that finds
// itself off the list knows a count is there for it to take. A plain wait
// counts and sleeps on a futex word (one call to wake, one to sleep); a
// wait that also watches descriptors polls its semaphore with them.
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "services/porthold/cthread_record.h"
#include "services/porthold/port_log.h"

namespace {

constexpr uint32_t mostHandles = 64;

void check(int err, const char* what) {
  if (err) __mach_fatal("%s failed: %d", what, err);
}

long futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* limit) {
  // The kernel reads the word as a plain 32-bit integer, which the atomic is.
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, limit, nullptr, 0);
}

// Under the guard: the first waiter off the list, a wake-up counted for it.
bool wakeFirst(condition_t c) {
  cthread_record* w = c->first;
  if (!w) return false;
  c->first = w->nextWaiter.load(std::memory_order_relaxed);
  if (!c->first) c->last = nullptr;
  w->nextWaiter.store(nullptr, std::memory_order_relaxed);
  w->waitingOn.store(nullptr, std::memory_order_relaxed);
  if (w->pollWait) {
    uint64_t one = 1;
    if (write(w->semaphore, &one, sizeof one) != sizeof one) __mach_system_error("condition signal");
  } else {
    w->wakes.fetch_add(1, std::memory_order_release);
    futex(&w->wakes, FUTEX_WAKE_PRIVATE, 1, nullptr);
  }
  return true;
}

// Under the guard: takes r off the list it is on.
void unlink(condition_t c, cthread_record* r) {
  cthread_record* previous = nullptr;
  for (cthread_record* w = c->first; w; previous = w, w = w->nextWaiter.load(std::memory_order_relaxed)) {
    if (w != r) continue;
    cthread_record* next = w->nextWaiter.load(std::memory_order_relaxed);
    if (previous) {
      previous->nextWaiter.store(next, std::memory_order_relaxed);
    } else {
      c->first = next;
    }
    if (c->last == w) c->last = previous;
    w->nextWaiter.store(nullptr, std::memory_order_relaxed);
    w->waitingOn.store(nullptr, std::memory_order_relaxed);
    return;
  }
}

// Takes one counted wake-up of the current wait, if there is one.
bool takeCount(cthread_record* r) {
  if (!r->pollWait) {
    uint32_t count = r->wakes.load(std::memory_order_acquire);
    while (count > 0 && !r->wakes.compare_exchange_weak(count, count - 1, std::memory_order_acquire)) {
    }
    return count > 0;
  }
  uint64_t count;
  return read(r->semaphore, &count, sizeof count) == sizeof count;
}

// One sleep of a plain wait, at most milliseconds (-1: no limit): 1 when a
// wake-up was taken, 2 when the sleep ended without one (go round again),
// 0 when the time ran out, -1 when the call failed.
int sleepOnWord(cthread_record* r, int milliseconds) {
  if (takeCount(r)) return 1;
  if (milliseconds == 0) return 0;
  timespec limit{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  long done = futex(&r->wakes, FUTEX_WAIT_PRIVATE, 0, milliseconds < 0 ? nullptr : &limit);
  if (done == 0 || errno == EAGAIN || errno == EINTR) return takeCount(r) ? 1 : 2;
  return errno == ETIMEDOUT ? 0 : -1;
}

int64_t nowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

extern "C" {

mutex_t mutex_alloc(void) {
  mutex_t m = static_cast<mutex_t>(malloc(sizeof(mutex)));
  if (!m) __mach_fatal("mutex_alloc: out of memory");
  mutex_init(m);
  return m;
}

void mutex_free(mutex_t m) {
  if (!m) return;
  mutex_clear(m);
  free(m);
}

void mutex_init(mutex_t m) { check(pthread_mutex_init(&m->m, nullptr), "pthread_mutex_init"); }
void mutex_clear(mutex_t m) { pthread_mutex_destroy(&m->m); }
void mutex_lock(mutex_t m) { check(pthread_mutex_lock(&m->m), "pthread_mutex_lock"); }
void mutex_unlock(mutex_t m) { check(pthread_mutex_unlock(&m->m), "pthread_mutex_unlock"); }
int mutex_try_lock(mutex_t m) { return pthread_mutex_trylock(&m->m) == 0; }

condition_t condition_alloc(void) {
  condition_t c = static_cast<condition_t>(malloc(sizeof(condition)));
  if (!c) __mach_fatal("condition_alloc: out of memory");
  condition_init(c);
  return c;
}

void condition_free(condition_t c) {
  if (!c) return;
  condition_clear(c);
  free(c);
}

void condition_init(condition_t c) {
  check(pthread_mutex_init(&c->guard, nullptr), "pthread_mutex_init");
  c->first = nullptr;
  c->last = nullptr;
}

void condition_clear(condition_t c) {
  condition_broadcast(c);
  pthread_mutex_destroy(&c->guard);
}

void condition_signal(condition_t c) {
  pthread_mutex_lock(&c->guard);
  wakeFirst(c);
  pthread_mutex_unlock(&c->guard);
}

void condition_broadcast(condition_t c) {
  pthread_mutex_lock(&c->guard);
  while (wakeFirst(c)) {
  }
  pthread_mutex_unlock(&c->guard);
}

void condition_wait(condition_t c, mutex_t m) { _condition_wait_special(c, m, -1, 0, 0, nullptr); }

int condition_wait_timeout(condition_t c, mutex_t m, double seconds) {
  int32_t milliseconds = -1;  // 1e20 and beyond, NaN and limits past int32 milliseconds: none
  if (seconds < 1e20) {
    double ms = std::ceil(seconds * 1000.0);
    if (ms < 0) ms = 0;
    if (ms < 2147483647.0) milliseconds = static_cast<int32_t>(ms);
  }
  return _condition_wait_special(c, m, milliseconds, 0, 0, nullptr) == 0;
}

int _condition_wait_special(condition_t c, mutex_t m, int32_t milliseconds, uint32_t wakeMask,
                            uint32_t handleCount, const int* handles) {
  cthread_record* self = _cthread_waiter();
  if (!self) {
    __mach_system_error("condition wait: no semaphore");
    return 0;
  }
  // Slot 0 is the semaphore, slot k the handle k, then the UI-event descriptor.
  pollfd fds[mostHandles + 2];
  uint32_t n = 1;
  fds[0] = {self->semaphore, POLLIN, 0};
  for (uint32_t k = 1; k < handleCount && k <= mostHandles; k++) fds[n++] = {handles[k], POLLIN, 0};
  int uiSlot = -1;
  if (wakeMask != 0) {
    int ui = _cthread_ui_event_descriptor(self);
    if (ui >= 0) {
      uiSlot = static_cast<int>(n);
      fds[n++] = {ui, POLLIN, 0};
    }
  }

  bool plain = n == 1;

  pthread_mutex_lock(&c->guard);
  self->pollWait = !plain;
  self->waitingOn.store(c, std::memory_order_relaxed);
  self->nextWaiter.store(nullptr, std::memory_order_relaxed);
  if (c->last) {
    c->last->nextWaiter.store(self, std::memory_order_relaxed);
  } else {
    c->first = self;
  }
  c->last = self;
  pthread_mutex_unlock(&c->guard);
  mutex_unlock(m);

  int64_t deadline = milliseconds < 0 ? -1 : nowMilliseconds() + milliseconds;
  int result = 0;
  bool signalled = false;
  bool failed = false;
  for (;;) {
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - nowMilliseconds()));
    if (plain) {
      int slept = sleepOnWord(self, wait);
      if (slept == 2) continue;
      signalled = slept == 1;
      if (slept == 0) result = -1;
      if (slept < 0) {
        message("condition wait: wait returned -1");
        failed = true;
      }
      break;
    }
    int ready = poll(fds, n, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      message("condition wait: wait returned -1");
      failed = true;
      break;
    }
    if (ready == 0) {
      result = -1;
      break;
    }
    if (fds[0].revents && takeCount(self)) {
      signalled = true;
      break;
    }
    for (uint32_t k = 1; k < n; k++) {
      if (fds[k].revents == 0) continue;
      result = static_cast<int>(k) == uiSlot ? -2 : static_cast<int>(k);
      break;
    }
    if (result != 0) break;
  }

  if (!signalled) {
    pthread_mutex_lock(&c->guard);
    if (self->waitingOn.load(std::memory_order_relaxed) == c) {
      unlink(c, self);
    } else {
      // A signal chose this thread as it stopped waiting for another reason:
      // its count is there (signals count under the guard); a time-out then
      // counts as woken, any other result hands the wake-up to the next waiter.
      takeCount(self);
      if (result == -1) {
        result = 0;
      } else if (!failed) {
        wakeFirst(c);
      }
    }
    pthread_mutex_unlock(&c->guard);
  }
  mutex_lock(m);
  return result;
}

}  // extern "C"
