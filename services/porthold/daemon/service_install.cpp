// -install and -remove against the platform's service manager: a user unit
// file that runs this program. Removal stops a running copy first, through
// a pidfd of the process the lock file names, once that process is shown
// to run this very program.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/porthold/daemon/service_control.h"
#include "services/porthold/porthold_client.h"
#include "services/porthold/porthold_protocol.h"

using porthold::displayName;

namespace {

// The directory of user units; empty when no home is known.
std::string unitDirectory() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/systemd/user";
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/systemd/user";
  return "";
}

std::string unitPath() { return unitDirectory() + "/" + porthold::serviceName + ".service"; }

bool makeDirectories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The unit's command line quotes the path, so a path with spaces or
// specials stays one word.
std::string quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // the manager expands % specifiers
    out += c;
  }
  return out + "\"";
}

bool sameProgram(pid_t processId) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(processId));
  struct stat theirs, ours;
  return stat(path, &theirs) == 0 && stat("/proc/self/exe", &ours) == 0 && theirs.st_dev == ours.st_dev &&
         theirs.st_ino == ours.st_ino;
}

// Stops the running copy; prints as the command asks when verbose.
void CmdDeleteService(bool verbose) {
  bool stopped = true;
  pid_t processId = __porthold_service_process();
  if (processId > 0) {
    int handle = static_cast<int>(syscall(SYS_pidfd_open, processId, 0));
    bool accepted =
        handle >= 0 && sameProgram(processId) && syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) == 0;
    if (handle >= 0) close(handle);
    if (accepted) {
      if (verbose) printf("Stopping %s.", displayName);
      // Looked at ten times a second, so an ended copy is seen at once;
      // a dot for each second it runs on.
      for (int tenths = 1; __porthold_service_process() == processId; tenths++) {
        usleep(100000);
        if (verbose && tenths % 10 == 0) printf(".");
        fflush(stdout);
      }
    } else {
      stopped = false;
    }
  }
  if (verbose) printf(stopped ? "\n%s stopped.\n" : "\n%s failed to stop.\n", displayName);
  char error[256];
  if (unlink(unitPath().c_str()) == 0) {
    if (verbose) printf("%s removed.\n", displayName);
  } else if (verbose) {
    printf("DeleteService failed - %s\n", GetLastErrorText(error, sizeof error));
  }
}

}  // namespace

extern "C" {

int CmdInstallService(void) {
  char error[256];
  char self[513];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || n >= 512) {
    if (n >= 512) errno = ENAMETOOLONG;
    int code = errno;
    printf("Unable to install %s - %s\n", displayName, GetLastErrorText(error, sizeof error));
    return code;
  }
  self[n] = 0;
  std::string directory = unitDirectory();
  if (directory.empty() || !makeDirectories(directory)) {
    if (directory.empty()) errno = ENOENT;
    int code = errno;
    printf("OpenSCManager failed - %s\n", GetLastErrorText(error, sizeof error));
    return code;
  }
  if (access(unitPath().c_str(), F_OK) == 0) CmdDeleteService(false);
  std::string unit = std::string("[Unit]\nDescription=") + displayName +
                     "\n\n[Service]\nType=notify\nExecStart=" + quoted(self) +
                     "\n\n[Install]\nWantedBy=default.target\n";
  // Written aside and renamed: the manager never reads half a unit.
  std::string temporary = unitPath() + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool written = fd >= 0 && write(fd, unit.data(), unit.size()) == static_cast<ssize_t>(unit.size());
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), unitPath().c_str()) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    errno = code;
    printf("CreateService failed - %s\n", GetLastErrorText(error, sizeof error));
    return code;
  }
  printf("%s installed.\n", displayName);
  return 0;
}

void CmdRemoveService(void) {
  char error[256];
  if (access(unitPath().c_str(), F_OK) != 0) {
    printf("OpenService failed - %s\n", GetLastErrorText(error, sizeof error));
    return;
  }
  CmdDeleteService(true);
}

}  // extern "C"
