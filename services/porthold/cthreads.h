// The C-threads layer over POSIX threads: threads with join and exit
// callbacks, mutexes, and conditions whose waiters sleep each on a
// semaphore of their own in a first-in first-out list, so a signal wakes
// the longest-waiting thread. A thread's identifier is the address of its
// record: stable, never 0, distinct among live threads.
#pragma once

#include <pthread.h>

#include <cstdint>

struct cthread_record;
typedef cthread_record* cthread_t;
typedef void* (*cthread_fn_t)(void* arg);
typedef void (*cthread_callback_t)(cthread_t thread, void* data);

struct mutex {
  pthread_mutex_t m;
};
typedef mutex* mutex_t;

struct condition {
  pthread_mutex_t guard;
  cthread_record* first;  // the longest waiting
  cthread_record* last;
};
typedef condition* condition_t;

extern "C" {

// Starts fn(arg) on a new thread and answers its handle, or null when the
// thread cannot start. The handle goes to exactly one of cthread_detach and
// cthread_join. Every start first runs the fork hook.
cthread_t cthread_fork(cthread_fn_t fn, void* arg);
// cthread_fork without the fork hook, for the library's own threads, which
// run none of the hook's code and may be started under the library lock
// (the hook may take that lock itself).
cthread_t _cthread_fork_unannounced(cthread_fn_t fn, void* arg);
// The thread's resources go when it ends. After this only a cthread_join
// while the thread still runs may use the handle (it answers 0).
void cthread_detach(cthread_t thread);
// Waits for the thread to end and answers what its function returned, or
// the status it gave cthread_exit widened to a pointer; 0 at once for a
// null, detached or not forked thread.
void* cthread_join(cthread_t thread);
// Ends the calling thread after its exit callbacks; does not return.
[[noreturn]] void cthread_exit(int status);
void cthread_yield(void);
// Not supported: answers 5.
int cthread_abort(cthread_t thread);
cthread_t cthread_self(void);
// One pointer slot per thread, 0 until set.
void* cthread_data(cthread_t thread);
void cthread_set_data(cthread_t thread, void* data);
// The kernel's number for the thread.
long cthread_thread(cthread_t thread);
// Does nothing.
void cthread_set_name(cthread_t thread, const char* name);
// Adds fn(thread, data) to the callbacks run when the thread ends, newest first.
void _cthread_add_callback(cthread_t thread, cthread_callback_t fn, void* data);
// Threads started so far, the first one included.
uint32_t _cthread_count(void);
// Runs before every thread start (the object runtime learns there that the
// process becomes multithreaded); answers the previous hook.
typedef void (*cthread_fork_hook_t)(void);
cthread_fork_hook_t _cthread_set_fork_hook(cthread_fork_hook_t hook);

// The thread's UI-event descriptor, the stand-in for its window message
// queue: readable while UI input is pending. A UI layer posts input with
// _cthread_ui_event_post (from any thread) and takes it with
// _cthread_ui_event_clear; -1 when no descriptor can be made.
int _cthread_ui_event_descriptor(cthread_t thread);
void _cthread_ui_event_post(cthread_t thread);
void _cthread_ui_event_clear(cthread_t thread);

mutex_t mutex_alloc(void);
void mutex_free(mutex_t m);
void mutex_init(mutex_t m);
void mutex_clear(mutex_t m);
void mutex_lock(mutex_t m);
void mutex_unlock(mutex_t m);
// Nonzero when the mutex was taken.
int mutex_try_lock(mutex_t m);

condition_t condition_alloc(void);
void condition_free(condition_t c);
void condition_init(condition_t c);
// Wakes every remaining waiter and releases the condition.
void condition_clear(condition_t c);
// Wakes the longest-waiting thread, if any.
void condition_signal(condition_t c);
void condition_broadcast(condition_t c);
void condition_wait(condition_t c, mutex_t m);
// Waits at most seconds (1e20 or more: no limit), in whole milliseconds
// rounded up. Nonzero when woken, 0 when the time ran out; the mutex is
// held again in both cases.
int condition_wait_timeout(condition_t c, mutex_t m, double seconds);
// Waits, with the mutex released, for a signal of c, for one of the file
// descriptors handles[1] .. handles[handleCount - 1] to become readable
// (handles[0] is a placeholder; at most 64 are watched) and, when wakeMask
// is not 0, for input on the calling thread's UI-event descriptor; at most
// milliseconds (-1: no limit). Answers 0 when signalled, k when handles[k] is readable, -2 for
// UI input, -1 on time-out. A signal that raced a time-out counts as woken;
// one that raced another result is passed on to the next waiter.
int _condition_wait_special(condition_t c, mutex_t m, int32_t milliseconds, uint32_t wakeMask,
                            uint32_t handleCount, const int* handles);
}
