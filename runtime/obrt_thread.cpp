// Threads over pthreads. A forked thread's record is made by cthread_fork
// and has two owners, the thread and the handle the caller holds: it goes
// when the thread has ended and the handle was given to cthread_detach,
// whichever comes last. Any other thread gets a record on first use, freed
// when the thread ends.
#include "runtime/obrt_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/obrt.h"

struct cthread_record {
  pthread_t thread{};
  void* data = nullptr;
  std::atomic<long> kernelId{0};
  cthread_fn_t fn = nullptr;
  void* arg = nullptr;
  bool forked = false;
  std::atomic<int> owners{1};  // a forked record: the thread and the handle
};

namespace {

thread_local cthread_record* currentRecord = nullptr;

// Frees the record of a thread that did not come from cthread_fork.
struct AdoptedRecord {
  cthread_record* record = nullptr;
  ~AdoptedRecord() { delete record; }
};
thread_local AdoptedRecord adopted;

long kernelThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

void release(cthread_record* r) {
  if (r->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

void* threadMain(void* p) {
  cthread_record* r = static_cast<cthread_record*>(p);
  r->kernelId = kernelThreadId();
  currentRecord = r;
  void* result = r->fn(r->arg);
  currentRecord = nullptr;
  release(r);
  return result;
}

void check(int err, const char* what) {
  if (err) {
    fprintf(stderr, "ostrumrt: %s failed: %d\n", what, err);
    abort();
  }
}

}  // namespace

extern "C" {

cthread_t cthread_fork(cthread_fn_t fn, void* arg) {
  obrt_setMultithreaded(1);
  cthread_record* r = new cthread_record();
  r->fn = fn;
  r->arg = arg;
  r->forked = true;
  r->owners = 2;
  pthread_t thread;
  check(pthread_create(&thread, nullptr, threadMain, r), "pthread_create");
  // The handle's reference keeps the record alive, however soon the thread ends.
  r->thread = thread;
  return r;
}

void cthread_detach(cthread_t t) {
  if (!t || !t->forked) return;
  pthread_detach(t->thread);
  release(t);
}

void cthread_exit(int status) {
  cthread_record* r = currentRecord;
  if (r && r->forked) {
    currentRecord = nullptr;
    release(r);
  }
  pthread_exit(ks::pointerFromBits(static_cast<uintptr_t>(static_cast<intptr_t>(status))));
}

cthread_t cthread_self(void) {
  if (!currentRecord) {
    cthread_record* r = new cthread_record();
    r->thread = pthread_self();
    r->kernelId = kernelThreadId();
    adopted.record = r;
    currentRecord = r;
  }
  return currentRecord;
}

void* cthread_data(cthread_t t) { return t ? t->data : nullptr; }

void cthread_set_data(cthread_t t, void* data) {
  if (t) t->data = data;
}

long cthread_thread(cthread_t t) { return t ? t->kernelId.load() : 0; }

void mutex_init(mutex_t m) { check(pthread_mutex_init(&m->m, nullptr), "pthread_mutex_init"); }
void mutex_clear(mutex_t m) { pthread_mutex_destroy(&m->m); }
void mutex_lock(mutex_t m) { check(pthread_mutex_lock(&m->m), "pthread_mutex_lock"); }
void mutex_unlock(mutex_t m) { check(pthread_mutex_unlock(&m->m), "pthread_mutex_unlock"); }
int mutex_try_lock(mutex_t m) { return pthread_mutex_trylock(&m->m) == 0; }

void condition_init(condition_t c) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  check(pthread_cond_init(&c->c, &attr), "pthread_cond_init");
  pthread_condattr_destroy(&attr);
}
void condition_clear(condition_t c) { pthread_cond_destroy(&c->c); }
void condition_signal(condition_t c) { pthread_cond_signal(&c->c); }
void condition_broadcast(condition_t c) { pthread_cond_broadcast(&c->c); }
void condition_wait(condition_t c, mutex_t m) { check(pthread_cond_wait(&c->c, &m->m), "pthread_cond_wait"); }

int condition_wait_timeout(condition_t c, mutex_t m, double seconds) {
  if (!(seconds < 1e20)) {  // also NaN: wait without a limit
    condition_wait(c, m);
    return 1;
  }
  if (seconds < 0) seconds = 0;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  double whole;
  double frac = modf(seconds, &whole);
  // Far-off limits that would overflow time_t wait without a limit.
  if (whole > 1e15) {
    condition_wait(c, m);
    return 1;
  }
  deadline.tv_sec += static_cast<time_t>(whole);
  deadline.tv_nsec += static_cast<long>(frac * 1e9);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  int err = pthread_cond_timedwait(&c->c, &m->m, &deadline);
  if (err == ETIMEDOUT) return 0;
  check(err, "pthread_cond_timedwait");
  return 1;
}

}  // extern "C"
