// The runtime's threads, mutexes and conditions, over POSIX threads. A
// thread's identifier is the address of its record: stable, never 0, and
// distinct among live threads. Threads that touch objects are started with
// cthread_fork, which tells the runtime the process is multithreaded.
#pragma once

#include <pthread.h>

struct cthread_record;
typedef cthread_record* cthread_t;
typedef void* (*cthread_fn_t)(void* arg);

struct mutex {
  pthread_mutex_t m;
};
typedef mutex* mutex_t;

struct condition {
  pthread_cond_t c;
};
typedef condition* condition_t;

extern "C" {

// Starts fn(arg) on a new thread; the caller hands the handle to cthread_detach.
cthread_t cthread_fork(cthread_fn_t fn, void* arg);
void cthread_detach(cthread_t thread);
[[noreturn]] void cthread_exit(int status);
cthread_t cthread_self(void);
// One pointer slot per thread, 0 until set.
void* cthread_data(cthread_t thread);
void cthread_set_data(cthread_t thread, void* data);
// The kernel's number for the thread.
long cthread_thread(cthread_t thread);

void mutex_init(mutex_t m);
void mutex_clear(mutex_t m);
void mutex_lock(mutex_t m);
void mutex_unlock(mutex_t m);
// Nonzero when the mutex was taken.
int mutex_try_lock(mutex_t m);

void condition_init(condition_t c);
void condition_clear(condition_t c);
void condition_signal(condition_t c);
void condition_broadcast(condition_t c);
void condition_wait(condition_t c, mutex_t m);
// Waits at most seconds (1e20 or more: no limit). Nonzero when woken, 0 when
// the time ran out; the mutex is held again in both cases.
int condition_wait_timeout(condition_t c, mutex_t m, double seconds);
}
