// The runtime directory and the socket files in it. The directory is the
// user's alone (0700), so no other user reaches an endpoint; it is opened
// once, and every socket address goes through /proc/self/fd/<descriptor>,
// so only the name has to fit the address, however long the directory's
// path. A socket file outlives its process, so clean-up removes the files
// that nobody listens on any more, and nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/porthold/fastipc_transport.h"
#include "services/porthold/port_log.h"

namespace {

constexpr const char* overrideVariable = "TARVO_PORT_DIRECTORY";

pthread_once_t opened = PTHREAD_ONCE_INIT;
int directoryFd = -1;
char path[4096];

bool privateDirectory(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

namespace fastipc {

bool directoryPath(char* buffer, size_t size) {
  int n;
  const char* chosen = getenv(overrideVariable);
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (chosen && *chosen) {
    n = snprintf(buffer, size, "%s", chosen);
  } else if (runtime && runtime[0] == '/') {
    n = snprintf(buffer, size, "%s/tarvo", runtime);
  } else {
    const char* temporary = getenv("TMPDIR");
    if (!temporary || temporary[0] != '/') temporary = "/tmp";
    n = snprintf(buffer, size, "%s/tarvo-%u", temporary, static_cast<unsigned>(geteuid()));
  }
  return n > 0 && static_cast<size_t>(n) < size;
}

int openDirectory(const char* where) {
  if (mkdir(where, 0700) != 0 && errno != EEXIST) {
    __mach_system_error("fastipc: can't make the runtime directory %s", where);
    return -1;
  }
  // lstat, so that a link to somebody's directory is not taken for one.
  struct stat before;
  if (lstat(where, &before) != 0) {
    __mach_system_error("fastipc: can't look at the runtime directory %s", where);
    return -1;
  }
  if (!privateDirectory(before)) {
    __mach_warning("fastipc: %s is not a directory of this user closed to others", where);
    return -1;
  }
  int fd = open(where, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat after;
  if (fd < 0 || fstat(fd, &after) != 0) {
    __mach_system_error("fastipc: can't open the runtime directory %s", where);
    if (fd >= 0) close(fd);
    return -1;
  }
  // The path may have been swapped between the look and the open.
  if (after.st_dev != before.st_dev || after.st_ino != before.st_ino || !privateDirectory(after)) {
    __mach_warning("fastipc: %s is not a directory of this user closed to others", where);
    close(fd);
    return -1;
  }
  return fd;
}

int directory() {
  pthread_once(&opened, [] {
    if (!directoryPath(path, sizeof path)) {
      __mach_warning("fastipc: the runtime directory's path is too long");
      path[0] = '\0';
      return;
    }
    directoryFd = openDirectory(path);
  });
  if (directoryFd < 0) __mach_warning("fastipc: no usable runtime directory (%s)", path);
  return directoryFd;
}

bool checkName(const char* who, const char* name) {
  if (!name) {
    __mach_warning("%s: name (null) not allowed", who);
    return false;
  }
  if (strlen(name) > FASTIPC_NAME_MAX) {
    __mach_warning("%s: name %s too long", who, name);
    return false;
  }
  if (!*name || !strcmp(name, ".") || !strcmp(name, "..") || strchr(name, '/')) {
    __mach_warning("%s: name %s not allowed", who, name);
    return false;
  }
  return true;
}

bool addressOf(const char* name, Address* address) {
  int dir = directory();
  if (dir < 0) return false;
  sockaddr_un* a = &address->where;
  memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  int n = snprintf(a->sun_path, sizeof a->sun_path, "/proc/self/fd/%d/%s", dir, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof a->sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  address->length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(n) + 1);
  return true;
}

bool bindName(int fd, const char* name) {
  Address address;
  if (!addressOf(name, &address)) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address.where), address.length) != 0) return false;
  // Connecting takes write access to the file: the user's alone. Nobody
  // else can enter the directory, so the umask's moment does not matter.
  if (fchmodat(directory(), name, 0600, 0) != 0) {
    int saved = errno;
    unlinkat(directory(), name, 0);
    errno = saved;
    return false;
  }
  return true;
}

void unlinkName(const char* name, ino_t inode) {
  struct stat info;
  int dir = directory();
  if (dir >= 0 && fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
      info.st_ino == inode) {
    unlinkat(dir, name, 0);
  }
}

void removeIfStale(const char* name) {
  int dir = directory();
  struct stat info;
  if (dir < 0 || strlen(name) > FASTIPC_NAME_MAX || fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(info.st_mode)) {
    return;
  }
  Address address;
  if (!addressOf(name, &address)) return;
  // A datagram probe: refused only where no socket is bound; a live socket
  // of either kind accepts it or answers that it is of the other kind.
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return;
  bool stale = connect(probe, reinterpret_cast<sockaddr*>(&address.where), address.length) != 0 &&
               errno == ECONNREFUSED;
  close(probe);
  if (stale) unlinkName(name, info.st_ino);
}

void removeAllStale() {
  int dir = directory();
  if (dir < 0) return;
  int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (!entries) {
    close(listing);
    return;
  }
  while (dirent* entry = readdir(entries)) {
    if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
    removeIfStale(entry->d_name);
  }
  closedir(entries);
}

}  // namespace fastipc
