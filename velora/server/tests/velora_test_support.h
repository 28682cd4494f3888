// Helpers of the web library's tests: strings from C text and back, a new
// autoreleased instance, the time now, the name and reason of what a block
// raises, and a capture of log lines that keeps them off standard error.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_cast.h"
#include "runtime/obrt_thread.h"

namespace vltest {

inline KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }
inline std::string text(KSString* s) { return s ? std::string(s->cString(), s->cStringLength()) : "(nil)"; }

// A new autoreleased instance of C, made with alloc and init.
template <class C>
inline C* made() {
  return KSAutorelease(ks::as<C>(C::class_()->alloc()->init()));
}

// The time now, in seconds since the reference date.
inline double now() { return KSDate::class_()->date()->timeIntervalSinceReferenceDate(); }

// "name: reason" of the exception the block raises, "" when it raises none.
inline std::string raised(const std::function<void()>& block) {
  std::string what;
  KS_DURING
    block();
  KS_HANDLER
    what = text(localException->name()) + ": " + text(localException->reason());
  KS_ENDHANDLER
  return what;
}

// Catches log lines while it lives; one capture at a time.
struct LogCapture {
  static inline std::vector<std::string>* lines = nullptr;
  std::vector<std::string> captured;
  KSLogCStringFunction saved;
  LogCapture() : saved(_KSLogCStringFunction()) {
    lines = &captured;
    _KSSetLogCStringFunction([](const char* t, uint32_t n, BOOL) { lines->emplace_back(t, n); });
  }
  ~LogCapture() {
    _KSSetLogCStringFunction(saved);
    lines = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
};

// Runs body(i) for i in [0, n) on n runtime threads released together and
// returns when all are done. Waiting threads yield (CI has two cores).
inline void onThreads(int n, std::function<void(int)> body) {
  struct Job {
    std::function<void(int)> body;
    std::atomic<int> started{0}, done{0};
    std::atomic<bool> go{false};
  } job{std::move(body)};
  struct Start {
    Job* job;
    int index;
  };
  std::vector<Start> starts;
  for (int i = 0; i < n; i++) starts.push_back({&job, i});
  for (Start& start : starts)
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* s = static_cast<Start*>(p);
          s->job->started++;
          while (!s->job->go.load()) sched_yield();
          s->job->body(s->index);
          s->job->done++;
          return nullptr;
        },
        &start));
  while (job.started.load() < n) sched_yield();
  job.go.store(true);
  while (job.done.load() < n) usleep(100);
}

}  // namespace vltest
