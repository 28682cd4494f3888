// The system log, reached by this layer's own datagrams on a Unix socket so
// that a failure is seen, and the fallback file used when it cannot be
// reached. The fallback file lives in a private directory of the user (0700)
// and is opened 0600, append-only and never through a symbolic link.
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "services/porthold/system_calls.h"

namespace {

constexpr const char* defaultSocket = "/dev/log";
constexpr size_t longestLine = 1025;  // of the fallback file, without its newline
constexpr size_t datagramSize = 2048;

// The socket state: the configured path and a connection kept between lines.
pthread_mutex_t socketLock = PTHREAD_MUTEX_INITIALIZER;
char socketPath[sizeof(sockaddr_un::sun_path) + 1] = "/dev/log";
bool socketPathTooLong = false;
int socketFd = -1;

// The program's file name without its directory, found once.
const char* ident() {
  static char name[256] = "";
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      const char* slash = strrchr(path, '/');
      const char* base = slash ? slash + 1 : path;
      size_t length = strnlen(base, sizeof name - 1);  // a longer name is cut
      memcpy(name, base, length);
      name[length] = '\0';
    } else if (program_invocation_short_name && *program_invocation_short_name) {
      snprintf(name, sizeof name, "%s", program_invocation_short_name);
    } else {
      snprintf(name, sizeof name, "Process %ld", static_cast<long>(getpid()));
    }
  });
  return name;
}

bool connectSocket() {
  if (socketPathTooLong) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, socketPath, strlen(socketPath));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  socketFd = fd;
  return true;
}

// One error-level line of the user facility, dated as local daemons expect.
bool sendToSystemLog(const char* name, const char* text) {
  char datagram[datagramSize];
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[32];
  strftime(date, sizeof date, "%b %e %H:%M:%S", &local);
  int n = snprintf(datagram, sizeof datagram, "<11>%s %s[%d]: %s", date, name, static_cast<int>(getpid()), text);
  if (n < 0) return false;
  size_t length = static_cast<size_t>(n) < sizeof datagram ? static_cast<size_t>(n) : sizeof datagram - 1;
  pthread_mutex_lock(&socketLock);
  bool sent = false;
  // A kept connection may have gone stale (the daemon restarted): one fresh try.
  for (int attempt = 0; attempt < 2 && !sent; attempt++) {
    if (socketFd < 0 && !connectSocket()) break;
    if (send(socketFd, datagram, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length)) {
      sent = true;
    } else {
      close(socketFd);
      socketFd = -1;
    }
  }
  pthread_mutex_unlock(&socketLock);
  return sent;
}

// mkdir -p of path, new levels private to the user.
bool makeDirectories(char* path) {
  for (char* p = path + 1; *p; p++) {
    if (*p != '/') continue;
    *p = '\0';
    bool ok = mkdir(path, 0700) == 0 || errno == EEXIST;
    *p = '/';
    if (!ok) return false;
  }
  return mkdir(path, 0700) == 0 || errno == EEXIST;
}

// Appends the line to the fallback file; gives up silently when the private
// directory cannot be had or the file cannot be opened safely.
void appendToFallbackFile(const char* name, const char* text) {
  char path[4096];
  if (!__system_log_file_path(path, sizeof path)) return;
  char* slash = strrchr(path, '/');
  *slash = '\0';
  if (!makeDirectories(path)) return;
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat info;
  // Only a directory of ours that nobody else may enter.
  if (fstat(dir, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    close(dir);
    return;
  }
  int fd = openat(dir, slash + 1, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) return;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char line[longestLine + 2];
    int n = snprintf(line, longestLine + 1, "%s[0x%08x]: %s", name, static_cast<unsigned>(getpid()), text);
    if (n >= 0) {
      size_t length = static_cast<size_t>(n) > longestLine ? longestLine : static_cast<size_t>(n);
      line[length++] = '\n';
      // O_APPEND writes of one line are atomic among writers: no retry loop.
      ssize_t written = write(fd, line, length);
      (void)written;
    }
  }
  close(fd);
}

}  // namespace

extern "C" {

void __system_log_message(const char* text) { __system_log_message_as(nullptr, text); }

void __system_log_message_as(const char* name, const char* text) {
  if (!text) return;
  if (!name) name = ident();
  if (!sendToSystemLog(name, text)) appendToFallbackFile(name, text);
}

void __system_set_log_socket(const char* path) {
  if (!path) path = defaultSocket;
  pthread_mutex_lock(&socketLock);
  if (socketFd >= 0) close(socketFd);
  socketFd = -1;
  socketPathTooLong = strlen(path) >= sizeof(sockaddr_un::sun_path);
  snprintf(socketPath, sizeof socketPath, "%s", socketPathTooLong ? "" : path);
  pthread_mutex_unlock(&socketLock);
}

int __system_log_file_path(char* buffer, uint32_t size) {
  const char* state = getenv("XDG_STATE_HOME");
  int n;
  if (state && state[0] == '/') {
    n = snprintf(buffer, size, "%s/porthold/machlog.txt", state);
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return 0;
    n = snprintf(buffer, size, "%s/.local/state/porthold/machlog.txt", home);
  }
  return n > 0 && static_cast<uint32_t>(n) < size;
}

}  // extern "C"
