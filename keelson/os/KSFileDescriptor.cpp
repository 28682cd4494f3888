// Descriptor primitives. Counts are clamped to what one system call can
// move, so the int results never overflow.
#include "keelson/os/KSFileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr uint32_t largestTransfer = 0x7FFFF000u;
}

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

}  // extern "C"
