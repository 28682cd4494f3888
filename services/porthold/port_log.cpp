// The log calls and the four targets. One lock covers the shared line
// buffer from formatting to the target's return, so lines never mix; the
// buffer's size bounds every line, so a long message is cut, never spilled.
#include "services/porthold/port_log.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "services/porthold/system_calls.h"

namespace {

constexpr size_t lineSize = 1024;
constexpr size_t errorTextSize = 256;

pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;
char sharedLine[lineSize];

// A child made by fork may log (the port client warns when it can't connect
// anew); were another thread of the parent writing a line then, the child's
// copy of the lock would stay held for ever. A fork waits for the line.
// Registered at load, so a fork takes the port library's lock (whose
// handler comes later) first, as every warning under it does.
void lockLogForFork() { pthread_mutex_lock(&logLock); }
void unlockLogAfterFork() { pthread_mutex_unlock(&logLock); }
[[maybe_unused]] const int logKeptWholeThroughFork = pthread_atfork(lockLogForFork, unlockLogAfterFork, unlockLogAfterFork);
std::atomic<mach_log_target> currentTarget{__mach_log_system};

__attribute__((format(printf, 2, 0))) void logLine(const char* prefix, const char* format, va_list args) {
  pthread_mutex_lock(&logLock);
  int used = snprintf(sharedLine, lineSize, "%s", prefix);
  size_t start = used < 0 ? 0 : static_cast<size_t>(used) >= lineSize ? lineSize - 1 : static_cast<size_t>(used);
  vsnprintf(sharedLine + start, lineSize - start, format, args);
  currentTarget.load(std::memory_order_acquire)(sharedLine);
  pthread_mutex_unlock(&logLock);
}

}  // namespace

extern "C" {

void __mach_log_none(const char*) {}

void __mach_log_stderr(const char* text) { fprintf(stderr, "%s\n", text); }

void __mach_log_system(const char* text) { __system_log_message(text); }

void __mach_log_stderr_system(const char* text) {
  __mach_log_stderr(text);
  __mach_log_system(text);
}

mach_log_target __mach_set_log_target(mach_log_target target) {
  return currentTarget.exchange(target ? target : __mach_log_system, std::memory_order_acq_rel);
}

void message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logLine("", format, args);
  va_end(args);
}

void __mach_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logLine("warning: ", format, args);
  va_end(args);
}

void __mach_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logLine("FATAL ERROR: ", format, args);
  va_end(args);
  abort();
}

void __mach_system_error(const char* format, ...) {
  int code = errno;
  char text[errorTextSize];
  __system_get_error_message(code, text, sizeof text);
  char prefix[errorTextSize + 48];
  snprintf(prefix, sizeof prefix, "system error %d (%s): ", code, text);
  va_list args;
  va_start(args, format);
  logLine(prefix, format, args);
  va_end(args);
}

void mach_error(const char* text, int code) { message("mach error %d: %s", code, text ? text : ""); }

const char* mach_error_string(int code) {
  thread_local char text[32];
  snprintf(text, sizeof text, "mach error %d", code);
  return text;
}

}  // extern "C"
