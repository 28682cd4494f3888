// Threads over POSIX threads. A forked thread's record belongs to the thread
// and to its handle and goes when both are done with it: the thread at its
// end, the handle at cthread_detach or cthread_join. Any other thread gets a
// record (marked main and detached) on first use, freed when it ends.
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "services/porthold/cthread_record.h"
#include "services/porthold/port_log.h"

namespace {

thread_local cthread_record* currentRecord = nullptr;
std::atomic<uint32_t> threadCount{1};
std::atomic<cthread_fork_hook_t> forkHook{nullptr};

long kernelThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

void runCallbacks(cthread_record* r) {
  cthread_callback_entry* e = r->callbacks.exchange(nullptr);
  while (e) {
    cthread_callback_entry* next = e->next;
    e->fn(r, e->data);
    free(e);
    e = next;
  }
}

void closeDescriptors(cthread_record* r) {
  if (r->semaphore >= 0) close(r->semaphore);
  r->semaphore = -1;
  int ui = r->uiEvents.exchange(-1);
  if (ui >= 0) close(ui);
}

void release(cthread_record* r) {
  if (r->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

// The end of a forked thread, by return or by cthread_exit.
void finish(cthread_record* r, void* result) {
  r->result = result;
  runCallbacks(r);
  closeDescriptors(r);
  r->flags.fetch_or(cthreadFinished);
  currentRecord = nullptr;
  release(r);
}

void* threadMain(void* p) {
  cthread_record* r = static_cast<cthread_record*>(p);
  r->kernelId = kernelThreadId();
  currentRecord = r;
  void* result = r->fn(r->arg);
  finish(r, result);
  return result;
}

// The record of a thread that did not come from cthread_fork.
struct AdoptedRecord {
  cthread_record* record = nullptr;
  ~AdoptedRecord() {
    if (!record) return;
    runCallbacks(record);
    closeDescriptors(record);
    if (currentRecord == record) currentRecord = nullptr;
    delete record;
  }
};
thread_local AdoptedRecord adopted;

}  // namespace

extern "C" {

cthread_fork_hook_t _cthread_set_fork_hook(cthread_fork_hook_t hook) { return forkHook.exchange(hook); }

uint32_t _cthread_count(void) { return threadCount.load(); }

cthread_t cthread_fork(cthread_fn_t fn, void* arg) {
  if (cthread_fork_hook_t hook = forkHook.load()) hook();
  return _cthread_fork_unannounced(fn, arg);
}

cthread_t _cthread_fork_unannounced(cthread_fn_t fn, void* arg) {
  cthread_record* r = new cthread_record();
  r->fn = fn;
  r->arg = arg;
  r->forked = true;
  r->owners = 2;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, threadMain, r) != 0) {
    delete r;
    return nullptr;
  }
  // The handle's ownership keeps the record, however soon the thread ends.
  r->thread = thread;
  threadCount.fetch_add(1);
  return r;
}

void cthread_detach(cthread_t t) {
  if (!t || !t->forked) return;
  if (t->flags.fetch_or(cthreadDetached) & cthreadDetached) return;
  pthread_detach(t->thread);
  release(t);
}

void* cthread_join(cthread_t t) {
  if (!t || !t->forked || (t->flags.load() & cthreadDetached)) return nullptr;
  pthread_join(t->thread, nullptr);
  void* result = t->result;
  release(t);
  return result;
}

void cthread_exit(int status) {
  void* result = reinterpret_cast<void*>(static_cast<intptr_t>(status));
  cthread_record* r = currentRecord;
  if (r && r->forked) {
    finish(r, result);
  } else if (r) {
    runCallbacks(r);  // the record itself goes with the thread's storage
  }
  pthread_exit(result);
}

void cthread_yield(void) { sched_yield(); }

int cthread_abort(cthread_t) { return 5; }

cthread_t cthread_self(void) {
  if (!currentRecord) {
    cthread_record* r = new cthread_record();
    r->thread = pthread_self();
    r->kernelId = kernelThreadId();
    r->flags = cthreadMain | cthreadDetached;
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

void cthread_set_name(cthread_t, const char*) {}

void _cthread_add_callback(cthread_t t, cthread_callback_t fn, void* data) {
  if (!t || !fn) return;
  cthread_callback_entry* e = static_cast<cthread_callback_entry*>(malloc(sizeof(cthread_callback_entry)));
  if (!e) __mach_fatal("cthread: out of memory");
  e->fn = fn;
  e->data = data;
  e->next = t->callbacks.load();
  while (!t->callbacks.compare_exchange_weak(e->next, e)) {
  }
}

int _cthread_ui_event_descriptor(cthread_t t) {
  if (!t) return -1;
  int fd = t->uiEvents.load();
  if (fd >= 0) return fd;
  int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (made < 0) return -1;
  if (!t->uiEvents.compare_exchange_strong(fd, made)) {
    close(made);  // another thread made it first
    return fd;
  }
  return made;
}

void _cthread_ui_event_post(cthread_t t) {
  int fd = _cthread_ui_event_descriptor(t);
  uint64_t one = 1;
  if (fd >= 0 && write(fd, &one, sizeof one) != sizeof one) __mach_system_error("UI event post");
}

void _cthread_ui_event_clear(cthread_t t) {
  int fd = _cthread_ui_event_descriptor(t);
  uint64_t count;
  if (fd >= 0) {
    ssize_t n = read(fd, &count, sizeof count);  // empty already: EAGAIN
    (void)n;
  }
}

}  // extern "C"

cthread_record* _cthread_waiter(void) {
  cthread_record* self = cthread_self();
  if (self->semaphore < 0) self->semaphore = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  return self->semaphore >= 0 ? self : nullptr;
}

