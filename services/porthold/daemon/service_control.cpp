// The service body and its reports. A Linux service manager is told of the
// service's states through the notify socket; the service's own errors go to
// the system log under the service's name. In console mode neither happens.
#include "services/porthold/daemon/service_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/porthold/daemon/bootstrap_server.h"
#include "services/porthold/daemon/port_tracker.h"
#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/daemon/task_registry.h"
#include "services/porthold/port_log.h"
#include "services/porthold/porthold_protocol.h"
#include "services/porthold/system_calls.h"

bool bDebug = false;

namespace {

std::atomic<int> stopEvent{-1};
std::atomic<bool> stopAsked{false};
uint32_t checkPoint = 1;
long lastError = 0;

const char* stateText(uint32_t state) {
  switch (state) {
    case SERVICE_START_PENDING:
      return "starting";
    case SERVICE_STOP_PENDING:
      return "stopping";
    case SERVICE_RUNNING:
      return "running";
    default:
      return "stopped";
  }
}

// One datagram to the manager's socket; a name starting with '@' is abstract.
bool notify(const char* text) {
  const char* where = getenv("NOTIFY_SOCKET");
  if (!where || !*where) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t length = strlen(where);
  if (length >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, where, length);
  if (where[0] == '@') address.sun_path[0] = 0;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  bool sent = sendto(fd, text, strlen(text), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), size) >= 0;
  close(fd);
  return sent;
}

}  // namespace

extern "C" {

void procArgs(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (argument[0] != '-') continue;
    if (argument[1] == 'd' || argument[1] == 't') {
      i++;  // takes the next argument, to no effect
    } else {
      __mach_warning("invalid option '%s'", argument);
    }
  }
}

bool ReportStatusToSCMgr(uint32_t state, uint32_t exitCode, uint32_t waitHint) {
  if (bDebug) return true;
  if (!getenv("NOTIFY_SOCKET")) return false;  // no manager to tell
  uint32_t point = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : checkPoint++;
  char text[256];
  switch (state) {
    case SERVICE_RUNNING:
      snprintf(text, sizeof text, "READY=1\nSTATUS=%s", stateText(state));
      break;
    case SERVICE_STOP_PENDING:
      snprintf(text, sizeof text, "STOPPING=1\nSTATUS=%s", stateText(state));
      break;
    case SERVICE_STOPPED:
      snprintf(text, sizeof text, "STATUS=%s\nEXIT_STATUS=%u", stateText(state), exitCode);
      break;
    default:
      snprintf(text, sizeof text, "STATUS=%s (check point %u)\nEXTEND_TIMEOUT_USEC=%llu", stateText(state), point,
               static_cast<unsigned long long>(waitHint) * 1000);
  }
  if (notify(text)) return true;
  AddToMessageLog("SetServiceStatus");
  return false;
}

void AddToMessageLog(const char* text) {
  if (bDebug) return;
  lastError = errno;
  char line[128];
  snprintf(line, sizeof line, "%s error: %ld", porthold::serviceName, lastError);
  __system_log_message_as(porthold::serviceName, line);
  __system_log_message_as(porthold::serviceName, text);
}

char* GetLastErrorText(char* buffer, size_t size) {
  int code = errno;
  const char* text = strerror(code);
  if (size > 0) buffer[0] = 0;
  if (text && strlen(text) + 14 <= size) snprintf(buffer, size, "%s (0x%x)", text, static_cast<unsigned>(code));
  return buffer;
}

bool porthold_init(void) {
  if (!porttrack_init()) __mach_fatal("can't initialize port tracker");
  if (!taskid_init()) __mach_fatal("can't initialize Porthold");
  if (!monitor_init()) __mach_fatal("can't initialize task monitors");
  if (!bootstrap_init()) __mach_fatal("can't initialize bootstrap");
  return true;
}

void ServiceStop(void) {
  stopAsked = true;
  int fd = stopEvent.load();
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n;
  }
}

void ServiceStart(int argc, char** argv) {
  procArgs(argc, argv);
  ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 30000);
  __fastipc_cleanall();
  ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 10000);
  if (!__machemul_connect()) __mach_fatal("can't initialize Porthold");
  ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 10000);
  porthold_init();
  ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 3000);
  int fd = eventfd(0, EFD_CLOEXEC);
  if (fd < 0) exit(1);
  stopEvent = fd;
  ReportStatusToSCMgr(SERVICE_RUNNING, 0, 0);
  // A stop asked for before the event existed is not lost.
  pollfd entry = {fd, POLLIN, 0};
  while (!stopAsked && (poll(&entry, 1, -1) < 0 || !(entry.revents & POLLIN))) {
  }
}

long porthold_last_error(void) { return lastError; }

int porthold_take_instance_lock(void) {
  int dir = __fastipc_directory_descriptor();
  if (dir < 0) return -1;
  int fd = openat(dir, porthold::lockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    __mach_system_error("can't open the lock file %s", porthold::lockFileName);
    return -1;
  }
  // A client reading the file holds a shared lock for an instant: a few
  // tries tell that from a running service.
  int locked = -1;
  for (int attempt = 0; attempt < 5 && locked != 0; attempt++) {
    if (attempt) usleep(10000);
    locked = flock(fd, LOCK_EX | LOCK_NB);
    if (locked != 0 && errno != EWOULDBLOCK) break;
  }
  if (locked != 0) {
    int failure = errno;
    close(fd);
    if (failure == EWOULDBLOCK) return -2;
    errno = failure;
    __mach_system_error("can't lock %s", porthold::lockFileName);
    return -1;
  }
  char text[24];
  int n = snprintf(text, sizeof text, "%d\n", static_cast<int>(getpid()));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
    __mach_system_error("can't write process id");
    close(fd);
    return -1;
  }
  return fd;
}

}  // extern "C"
