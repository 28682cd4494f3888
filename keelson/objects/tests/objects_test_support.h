// Helpers of the object tests: the texts of string objects, a capture of the lines
// written through the log's line writer, which keeps log texts off standard
// error and the system log, and ways to run blocks on threads of their own.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_thread.h"

// The text of a string object, "(nil)" for none: its C string, for texts in
// the default encoding.
inline std::string cTextOrNil(KSString* s) { return s ? s->cString() : "(nil)"; }
// The same as UTF-8, for texts beyond the default encoding.
inline std::string utf8TextOrNil(KSString* s) { return s ? s->UTF8String() : "(nil)"; }

// Catches log lines while it lives; one capture at a time.
struct LogCapture {
  static inline std::vector<std::string>* lines = nullptr;
  std::vector<std::string> captured;
  KSLogCStringFunction saved;

  LogCapture() : saved(_KSLogCStringFunction()) {
    lines = &captured;
    _KSSetLogCStringFunction([](const char* text, uint32_t length, BOOL) { lines->emplace_back(text, length); });
  }
  ~LogCapture() {
    _KSSetLogCStringFunction(saved);
    lines = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // How many captured lines contain text.
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : captured) n += line.find(text) != std::string::npos;
    return n;
  }
};

// Runs body on a thread started by the runtime and waits until the thread
// has ended (its end-of-thread work included). The thread is detached, as
// every runtime thread is; its end is seen through a thread-local object
// made before anything else of the thread, and so destroyed after it.
inline void onNewThread(std::function<void()> body) {
  struct Job {
    std::function<void()> body;
    std::atomic<bool> ended{false};
  } job{std::move(body)};
  cthread_detach(cthread_fork(
      [](void* p) -> void* {
        struct EndSignal {
          Job* job = nullptr;
          ~EndSignal() {
            if (job) job->ended.store(true);
          }
        };
        thread_local EndSignal signal;
        auto* j = static_cast<Job*>(p);
        signal.job = j;
        j->body();
        return nullptr;
      },
      &job));
  while (!job.ended.load()) usleep(100);
}

// Runs body(i) for i in [0, n) on n runtime threads released together and,
// meanwhile, alongside() on the calling thread; returns when every body is
// done.
inline void onThreads(int n, std::function<void(int)> body, std::function<void()> alongside = {}) {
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
          while (!s->job->go.load()) {
          }
          s->job->body(s->index);
          s->job->done++;
          return nullptr;
        },
        &start));
  while (job.started.load() < n) usleep(10);
  job.go.store(true);
  if (alongside) alongside();
  while (job.done.load() < n) usleep(100);
}
