// The thread record shared by the thread and condition files. A record is
// on at most one condition's waiter list, and only while its thread sleeps
// in a wait; waitingOn and nextWaiter change only under that list's guard.
#pragma once

#include <atomic>

#include "services/porthold/cthreads.h"

struct cthread_callback_entry {
  cthread_callback_t fn;
  void* data;
  cthread_callback_entry* next;  // the one added before
};

enum : uint32_t { cthreadMain = 1, cthreadFinished = 2, cthreadDetached = 4 };

struct cthread_record {
  pthread_t thread{};
  void* data = nullptr;
  std::atomic<long> kernelId{0};
  cthread_fn_t fn = nullptr;
  void* arg = nullptr;
  void* result = nullptr;
  std::atomic<uint32_t> flags{0};
  bool forked = false;
  // A forked record has two owners, the thread and its handle; it goes when
  // the thread has ended and the handle was detached or joined.
  std::atomic<int> owners{1};
  std::atomic<cthread_callback_entry*> callbacks{nullptr};  // newest first
  int semaphore = -1;  // an eventfd counting wake-ups, made on the first wait
  // A wait that watches no descriptor sleeps on this futex word instead,
  // which counts its wake-ups the way the semaphore does; pollWait, set by
  // the waiter and read by a signaller under the list's guard, says which
  // of the two the current wait uses.
  std::atomic<uint32_t> wakes{0};
  bool pollWait = false;
  std::atomic<int> uiEvents{-1};
  // Atomic only so that a signaller's store, made under the guard, and the
  // woken thread's next wait never count as a race; the guard orders them.
  std::atomic<condition*> waitingOn{nullptr};
  std::atomic<cthread_record*> nextWaiter{nullptr};
};

// The calling thread's record with its semaphore made; null when the
// system gives no descriptor.
cthread_record* _cthread_waiter(void);
