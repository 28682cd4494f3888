// File status by path, over stat, access and utimensat. The answers follow
// the path through symbolic links, as the system calls do.
#include "keelson/os/KSFileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

BOOL _KSFileAccessibleForMode(const char* path, int mode) {
  return path && access(path, mode) == 0 ? YES : NO;
}

void _KSFileAccessModes(const char* path, BOOL* exists, BOOL* readable, BOOL* writable, BOOL* executable,
                        BOOL* isDirectory, uint64_t* size) {
  for (BOOL* flag : {exists, readable, writable, executable, isDirectory}) {
    if (flag) *flag = NO;
  }
  if (size) *size = 0;
  struct stat info;
  if (!path || stat(path, &info) != 0) return;
  if (exists) *exists = YES;
  if (readable) *readable = access(path, R_OK) == 0 ? YES : NO;
  if (writable) *writable = access(path, W_OK) == 0 ? YES : NO;
  if (executable) *executable = access(path, X_OK) == 0 ? YES : NO;
  if (isDirectory) *isDirectory = S_ISDIR(info.st_mode) ? YES : NO;
  if (size) *size = static_cast<uint64_t>(info.st_size);
}

int64_t _KSFileModificationUNIXTime(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0) return 0;
  return static_cast<int64_t>(info.st_mtim.tv_sec);
}

BOOL _KSSetFileModificationUNIXTime(const char* path, int64_t seconds) {
  if (!path) {
    errno = EINVAL;
    return NO;
  }
  struct stat info;
  if (stat(path, &info) != 0) return NO;
  // The owner may set the times whatever the permission bits say, so the
  // bits are left alone.
  timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, path, times, 0) == 0 ? YES : NO;
}
