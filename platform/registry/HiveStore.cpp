// The locking and atomic-replace protocol of hive files. Order of a change:
// lock file opened (created if missing, close-on-exec) and locked
// exclusively; hive read and parsed; the new bytes written to "<hive>.new",
// synced, renamed over the hive, and the directory synced; lock released by
// closing. Only the holder of the exclusive lock ever writes "<hive>.new",
// so a leftover from a writer that died is simply removed by the next one.
#include "platform/registry/HiveStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/HiveFormat.h"
#include "platform/registry/RegistryStatus.h"

namespace registry {

namespace {

// A descriptor closed when it goes out of scope; closing a lock file's
// descriptor releases its flock.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// One line on standard error, written with a single write so that lines of
// processes sharing the stream do not interleave.
void logFailure(const std::string& path, const char* what, const std::string& detail, uint32_t status) {
  char line[1024];
  int n = std::snprintf(line, sizeof line, "Registry: %s: %s (%s); %u\n", path.c_str(), what, detail.c_str(), status);
  if (n <= 0) return;
  size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  if (write(STDERR_FILENO, line, length) < 0) return;
}

uint32_t statusForErrno(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? accessDenied : registryIOFailed;
}

// A refusal for lack of permission is an ordinary answer, left to the
// caller to report, as a missing key is; any other failure is logged.
uint32_t ioFailure(const std::string& path, const char* what, int error) {
  uint32_t status = statusForErrno(error);
  if (status != accessDenied) logFailure(path, what, strerrordesc_np(error), status);
  return status;
}

bool lockFile(int fd, int operation) {
  while (flock(fd, operation) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Creates the directory and any missing parents with mode (the umask applies).
bool makeDirectories(const std::string& directory, mode_t mode) {
  for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    std::string prefix = directory.substr(0, slash);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) return false;
  if (S_ISDIR(status.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

// The whole hive file, or empty bytes when there is none. Answers false with
// errno set when it exists but cannot be read.
bool readFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.fd < 0) return errno == ENOENT;
  struct stat status;
  if (fstat(file.fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// Reads and parses the hive; the caller holds a lock (or knows none is needed).
uint32_t loadHive(const HiveLocation& location, HiveKey& root, std::string& bytes) {
  if (!readFileBytes(location.hivePath, bytes)) return ioFailure(location.hivePath, "cannot read hive", errno);
  std::string reason;
  if (!decodeHive(bytes, root, reason)) {
    logFailure(location.hivePath, "hive file does not parse", reason, registryCorrupt);
    return registryCorrupt;
  }
  return success;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the bytes to the replacement file and renames it over the hive.
uint32_t replaceHive(const HiveLocation& location, const std::string& bytes) {
  if (unlink(location.newPath.c_str()) != 0 && errno != ENOENT)
    return ioFailure(location.newPath, "cannot remove a stale replacement", errno);
  Descriptor file(open(location.newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, location.fileMode));
  if (file.fd < 0) return ioFailure(location.newPath, "cannot create the replacement", errno);
  bool written = fchmod(file.fd, location.fileMode) == 0 && writeAll(file.fd, bytes) && fsync(file.fd) == 0;
  int error = errno;
  int closed = close(file.fd);
  file.fd = -1;
  if (written && closed != 0) written = false, error = errno;
  if (written && rename(location.newPath.c_str(), location.hivePath.c_str()) != 0) written = false, error = errno;
  if (!written) {
    unlink(location.newPath.c_str());
    return ioFailure(location.hivePath, "cannot replace hive", error);
  }
  // Makes the rename itself survive a power loss. The new hive is already
  // in place and seen by every reader, so a failure here is not reported.
  Descriptor directory(open(location.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.fd >= 0) fsync(directory.fd);
  return success;
}

}  // namespace

uint32_t readHive(Hive hive, HiveKey& root) {
  root = HiveKey{};
  HiveLocation location;
  if (!locateHive(hive, location)) return pathNotFound;
  // A reader that cannot open the lock file (none written yet, or a
  // read-only directory) still sees one whole state: the file is only ever
  // replaced by rename.
  Descriptor lock(open(location.lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (lock.fd >= 0 && !lockFile(lock.fd, LOCK_SH)) return ioFailure(location.lockPath, "cannot lock hive", errno);
  std::string bytes;
  return loadHive(location, root, bytes);
}

uint32_t updateHive(Hive hive, const std::function<uint32_t(HiveKey& root)>& change) {
  HiveLocation location;
  if (!locateHive(hive, location)) return pathNotFound;
  if (!makeDirectories(location.directory, location.directoryMode))
    return ioFailure(location.directory, "cannot create the hive directory", errno);
  Descriptor lock(open(location.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, location.fileMode));
  if (lock.fd < 0) return ioFailure(location.lockPath, "cannot open the lock file", errno);
  if (!lockFile(lock.fd, LOCK_EX)) return ioFailure(location.lockPath, "cannot lock hive", errno);
  HiveKey root;
  std::string before;
  if (uint32_t status = loadHive(location, root, before)) return status;
  if (uint32_t status = change(root)) return status;
  std::string after = encodeHive(root);
  if (after == before) return success;
  return replaceHive(location, after);
}

}  // namespace registry
