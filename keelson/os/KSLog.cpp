// The line writers. Standard error stands in for the debugger output, so it
// receives every line; the system log stands in for the event log and gets
// a copy only when no debugger is attached. Once the process is
// multithreaded the library's recursive log lock covers the whole default
// writer, so lines never interleave, code that takes the lock holds lines
// back, and a writer that logs from inside itself does not deadlock.
#include "keelson/os/KSLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSLogLine.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSTime.h"

extern "C" {
uint32_t _KSLocalizeLogDate = 0;
}

namespace {

std::atomic<KSLogCStringFunction> currentWriter{_KSDefaultLogCString};


constexpr uint32_t longestMessage = 0x3FFFFFFF;
constexpr size_t stderrPiece = 30000;

// Writes all bytes unless a write fails; a write cut short by a signal or a
// full pipe is continued where it stopped.
bool writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length < stderrPiece ? length : stderrPiece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

std::string bannerDate(bool nested) {
  time_t now = static_cast<time_t>(_KSCurrentUNIXTime());
  std::tm local{};
  localtime_r(&now, &local);
  return nested ? ks::nestedLogDateText(local) : ks::logDateText(local);
}

}  // namespace

extern "C" {

KSLogCStringFunction _KSLogCStringFunction(void) { return currentWriter.load(std::memory_order_acquire); }

void _KSSetLogCStringFunction(KSLogCStringFunction function) {
  currentWriter.store(function ? function : _KSDefaultLogCString, std::memory_order_release);
}

void _KSDefaultLogCString(const char* text, uint32_t length, BOOL banner) {
  if (!text || length > longestMessage) return;
  const char* name = _KSLogProcessName();
  int savedErrno = errno;
  // Nil until the process is multithreaded: one thread needs no lock.
  auto* lock = ks::as<KSRecursiveLock>(_KSLogLock);
  lock->lock();
  ++_KSLocalizeLogDate;
  std::string date;
  if (banner) date = bannerDate(_KSLocalizeLogDate > 1);
  std::string line = ks::logLine(banner ? date.c_str() : nullptr, name, _KSProcessID(), text);
  writeAll(STDERR_FILENO, line.data(), line.size());
  if (!_KSIsDebuggerPresent()) {
    std::string copy = ks::systemLogText(line);
    ks::currentSystemLogSink()(name, copy.c_str());
  }
  --_KSLocalizeLogDate;
  lock->unlock();
  errno = savedErrno;
}

void _KSBasicStdErrLog(const char* format, ...) {
  char buffer[1024];
  int used = snprintf(buffer, sizeof buffer, "%s[%d] ", _KSProcessName(), _KSProcessID());
  if (used < 0) used = 0;
  if (static_cast<size_t>(used) >= sizeof buffer) used = sizeof buffer - 1;
  if (format) {
    va_list args;
    va_start(args, format);
    vsnprintf(buffer + used, sizeof buffer - static_cast<size_t>(used), format, args);
    va_end(args);
  }
  int savedErrno = errno;
  writeAll(STDERR_FILENO, buffer, strlen(buffer));
  errno = savedErrno;
}

BOOL _KSIsDebuggerPresent(void) {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NO;
  char status[4096];
  size_t used = 0;
  ssize_t n;
  while (used < sizeof status - 1 && (n = read(fd, status + used, sizeof status - 1 - used)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    used += static_cast<size_t>(n);
  }
  close(fd);
  status[used] = '\0';
  const char* tracer = strstr(status, "TracerPid:");
  if (!tracer) return NO;
  return strtol(tracer + strlen("TracerPid:"), nullptr, 10) != 0 ? YES : NO;
}

}  // extern "C"
