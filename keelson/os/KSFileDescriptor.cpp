// Descriptor primitives. Counts are clamped to what one system call can
// move, so the int results never overflow.
#include "keelson/os/KSFileDescriptor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

constexpr uint32_t largestTransfer = 0x7FFFF000u;

int socketStateOf(int descriptor, int* state) {
  int unknown = -1;
  if (!state) state = &unknown;
  if (*state < 0) {
    struct stat info;
    *state = fstat(descriptor, &info) == 0 && S_ISSOCK(info.st_mode) ? 1 : 0;
  }
  return *state;
}

// A write with SIGPIPE blocked on this thread; a SIGPIPE the write raised
// is taken off the pending set again, one that was pending before is left.
ssize_t writeHoldingOffSigpipe(int descriptor, const void* bytes, size_t length) {
  sigset_t pipeOnly, old, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  ssize_t n;
  do {
    n = write(descriptor, bytes, length);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EPIPE && !wasPending) {
    int saved = errno;
    timespec none{};
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

}  // namespace

extern "C" {

int _KSOpenFileDescriptor(const char* path, int flags, int mode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int _KSReadFromFileDescriptor(int descriptor, void* buffer, uint32_t count) {
  if (count > largestTransfer) count = largestTransfer;
  ssize_t n;
  do {
    n = read(descriptor, buffer, count);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int _KSWriteToFileDescriptor(int descriptor, const void* bytes, uint32_t length) {
  if (length > largestTransfer) length = largestTransfer;
  const char* next = static_cast<const char*>(bytes);
  uint32_t written = 0;
  while (written < length) {
    ssize_t n = write(descriptor, next + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return written > 0 ? static_cast<int>(written) : -1;
    }
    written += static_cast<uint32_t>(n);
  }
  return static_cast<int>(written);
}

int _KSCloseFileDescriptor(int descriptor) { return close(descriptor); }

int _KSReadFromFileDescriptorMayBeSocket(int descriptor, void* buffer, uint32_t size, int* socketState) {
  if (size > largestTransfer) size = largestTransfer;
  if (socketStateOf(descriptor, socketState) == 0) return _KSReadFromFileDescriptor(descriptor, buffer, size);
  ssize_t n;
  do {
    n = recv(descriptor, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int _KSWriteToFileDescriptorMayBeSocket(int descriptor, const void* bytes, uint32_t length, int* socketState) {
  if (length > largestTransfer) length = largestTransfer;
  if (socketStateOf(descriptor, socketState) == 0)
    return static_cast<int>(writeHoldingOffSigpipe(descriptor, bytes, length));
  ssize_t n;
  do {
    n = send(descriptor, bytes, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

}  // extern "C"
