// Reading and writing whole files. Every descriptor is closed on every path
// out, reads and writes are continued until all bytes have moved, and the
// temporary file of an atomic write is removed unless it became the target.
#include "keelson/os/KSFileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/os/KSFileDescriptor.h"
#include "keelson/os/KSMemoryPages.h"

namespace {

// Advanced once per temporary name; wraps from 0xFFF to 0.
std::atomic<uint32_t> temporaryNameCounter{0};

// Closes the descriptor when it goes out of scope, keeping errno.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) {
      int saved = errno;
      close(fd);
      errno = saved;
    }
  }
  // Closes now and answers whether the close succeeded.
  bool closeNow() {
    int result = close(fd);
    fd = -1;
    return result == 0;
  }
};

void removeKeepingErrno(const char* path) {
  int saved = errno;
  unlink(path);
  errno = saved;
}

// The process's file-creation mask, read without changing it.
mode_t currentUmask() {
  FILE* status = fopen("/proc/self/status", "re");
  if (status) {
    char line[256];
    unsigned mask;
    while (fgets(line, sizeof line, status)) {
      if (sscanf(line, "Umask: %o", &mask) == 1) {
        fclose(status);
        return static_cast<mode_t>(mask);
      }
    }
    fclose(status);
  }
  return 022;
}

bool writeEverything(int fd, const char* bytes, uint32_t length) {
  while (length > 0) {
    int n = _KSWriteToFileDescriptor(fd, bytes, length);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<uint32_t>(n);
  }
  return true;
}

// Makes the rename itself survive a crash; a failure here loses nothing
// that a crash before the rename would not.
void syncDirectory(const std::string& directory) {
  int saved = errno;
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  errno = saved;
}

// Reads a file whose size says nothing (files of /proc report 0) to its
// end; fails, keeping errno, on a read error or past 4 GB (EFBIG).
bool readUnsized(int fd, std::vector<char>* into) {
  char chunk[4096];
  for (;;) {
    int n = _KSReadFromFileDescriptor(fd, chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) return true;
    if (into->size() + static_cast<size_t>(n) > 0xFFFFFFFFull) {
      errno = EFBIG;
      return false;
    }
    into->insert(into->end(), chunk, chunk + n);
  }
}

}  // namespace

extern "C" {

BOOL _KSReadBytesFromFile(const char* path, void** bytes, uint32_t* length, KSZone* zone, BOOL usePages) {
  if (bytes) *bytes = nullptr;
  if (!path || !bytes || !length) {
    errno = EINVAL;
    return NO;
  }
  Descriptor file;
  // Opened without blocking, so that a named pipe with no writer is refused
  // below rather than waited on.
  file.fd = _KSOpenFileDescriptor(path, O_RDONLY | O_NONBLOCK, 0666);
  if (file.fd < 0) {
    // A directory is refused like any file that is not a regular file.
    if (errno == EISDIR) errno = EACCES;
    return NO;
  }
  struct stat info;
  if (fstat(file.fd, &info) != 0) return NO;
  if (!S_ISREG(info.st_mode)) {
    errno = EACCES;
    return NO;
  }
  if (static_cast<uint64_t>(info.st_size) > 0xFFFFFFFFull) {
    errno = EFBIG;
    return NO;
  }
  uint32_t size = static_cast<uint32_t>(info.st_size);
  std::vector<char> unsized;
  if (size == 0 && !readUnsized(file.fd, &unsized)) return NO;
  if (!unsized.empty()) size = static_cast<uint32_t>(unsized.size());
  size_t allocated = size ? size : 4;
  char* buffer = static_cast<char*>(usePages ? KSAllocateMemoryPages(allocated) : KSZoneMalloc(zone, allocated));
  if (!unsized.empty()) {
    memcpy(buffer, unsized.data(), size);
    *bytes = buffer;
    *length = size;
    return YES;
  }
  // A single read may come back short; a file that shrinks meanwhile gives
  // what it still holds.
  uint32_t got = 0;
  while (got < size) {
    int n = _KSReadFromFileDescriptor(file.fd, buffer + got, size - got);
    if (n < 0) {
      int saved = errno;
      if (usePages) {
        KSDeallocateMemoryPages(buffer, allocated);
      } else {
        KSZoneFree(zone, buffer);
      }
      errno = saved;
      return NO;
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  *bytes = buffer;
  *length = got;
  return YES;
}

int _KSmkstemp83(char* buffer, size_t bufferSize, const char* prefix, int* descriptor) {
  if (!buffer || !descriptor || bufferSize == 0) {
    errno = EINVAL;
    return -1;
  }
  uint32_t counter = temporaryNameCounter.fetch_add(1, std::memory_order_relaxed) & 0xFFF;
  std::string directory(buffer, strnlen(buffer, bufferSize));
  if (!directory.empty() && directory.back() != '/') directory.push_back('/');
  std::string shortPrefix(prefix ? prefix : "", 0, 4);
  uint32_t firstThreadPart = static_cast<uint32_t>(gettid()) & 0xFFFF;
  uint32_t threadPart = firstThreadPart;
  for (;;) {
    for (uint32_t tried = 0; tried < 0x1000; ++tried, counter = (counter + 1) & 0xFFF) {
      char name[24];
      snprintf(name, sizeof name, "%s%04x.%03x", shortPrefix.c_str(), threadPart, counter);
      std::string full = directory + name;
      if (full.size() >= bufferSize) {
        errno = ENAMETOOLONG;
        return -1;
      }
      int fd;
      do {
        fd = open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        memcpy(buffer, full.c_str(), full.size() + 1);
        *descriptor = fd;
        return 0;
      }
      if (errno != EEXIST) return -1;
    }
    threadPart = (threadPart + 1) & 0xFFFF;
    if (threadPart == firstThreadPart) {
      errno = EEXIST;
      return -1;
    }
  }
}

int _KSMoveFile(const char* source, const char* destination) {
  if (!source || !destination) {
    errno = EINVAL;
    return -1;
  }
  return rename(source, destination) == 0 ? 0 : -1;
}

}  // extern "C"

BOOL _KSWriteBytesToFile(const char* path, const void* bytes, uint32_t length, BOOL atomically) {
  if (!path || !*path || (!bytes && length > 0)) {
    errno = EINVAL;
    return NO;
  }
  mode_t mode;
  struct stat info;
  if (stat(path, &info) == 0) {
    mode = info.st_mode & 0777;
  } else if (errno == ENOENT) {
    mode = 0666 & ~currentUmask();
  } else {
    return NO;
  }

  if (!atomically) {
    Descriptor file;
    // Opened without blocking, so that a named pipe with no reader is
    // refused (ENXIO) rather than waited on for ever; the writes then block
    // as usual, so a slow reader still gets every byte.
    file.fd = _KSOpenFileDescriptor(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
    if (file.fd < 0) return NO;
    int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return NO;
    if (!writeEverything(file.fd, static_cast<const char*>(bytes), length)) return NO;
    // Only a file has contents to make durable; a pipe or a device refuses.
    struct stat written;
    if (fstat(file.fd, &written) != 0) return NO;
    if (S_ISREG(written.st_mode) && fsync(file.fd) != 0) return NO;
    return file.closeNow() ? YES : NO;
  }

  const char* slash = strrchr(path, '/');
  std::string directory = slash ? std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path)) : "";
  std::vector<char> temporary(directory.size() + 32);
  memcpy(temporary.data(), directory.c_str(), directory.size() + 1);
  Descriptor file;
  if (_KSmkstemp83(temporary.data(), temporary.size(), "data", &file.fd) != 0) return NO;
  // The temporary file takes the target's mode before it becomes the
  // target, so the target is never seen with other permissions.
  bool written = writeEverything(file.fd, static_cast<const char*>(bytes), length) &&
                 fchmod(file.fd, mode) == 0 && fsync(file.fd) == 0;
  if (written) written = file.closeNow();
  if (!written || _KSMoveFile(temporary.data(), path) != 0) {
    removeKeepingErrno(temporary.data());
    return NO;
  }
  syncDirectory(directory);
  return YES;
}
