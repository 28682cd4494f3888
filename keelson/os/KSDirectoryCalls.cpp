// Directory calls over the POSIX ones. A null path is refused with EINVAL
// before it reaches the system.
#include "keelson/os/KSDirectoryCalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "keelson/os/KSEnvironment.h"

namespace {
bool refuseNull(const char* path) {
  if (path) return false;
  errno = EINVAL;
  return true;
}
}  // namespace

extern "C" {

BOOL _KSCreateDirectory2(const char* path) { return !refuseNull(path) && mkdir(path, 0777) == 0 ? YES : NO; }

BOOL _KSRemoveDirectory2(const char* path) { return !refuseNull(path) && rmdir(path) == 0 ? YES : NO; }

BOOL _KSDeleteFile2(const char* path) { return !refuseNull(path) && unlink(path) == 0 ? YES : NO; }

BOOL _KSSetDirectory2(const char* path) { return !refuseNull(path) && chdir(path) == 0 ? YES : NO; }

BOOL _KSGetDirectory2(char* buffer, size_t size) {
  if (!buffer || size == 0) {
    errno = EINVAL;
    return NO;
  }
  return getcwd(buffer, size) ? YES : NO;
}

BOOL _KSTempDirectory(char* buffer, size_t size) {
  const char* given = _KSGetEnvironmentVariable("TMPDIR");
  std::string directory = given && given[0] == '/' ? given : "/tmp";
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (!buffer || directory.size() >= size) {
    errno = ERANGE;
    return NO;
  }
  memcpy(buffer, directory.c_str(), directory.size() + 1);
  return YES;
}

}  // extern "C"
