// The command line. With a service manager (NOTIFY_SOCKET set) the process
// is the service and reports its states; without one it runs as an ordinary
// process. Every mode holds the instance lock before it clears leftover
// endpoints, so a second copy never removes the first one's.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/porthold/daemon/service_control.h"
#include "services/porthold/port_log.h"
#include "services/porthold/porthold_protocol.h"

using porthold::displayName;

namespace {

char stoppingLine[64];

void consoleHandler(int) {
  ssize_t n = write(STDOUT_FILENO, stoppingLine, strlen(stoppingLine));
  (void)n;
  ServiceStop();
}

void serviceHandler(int) { ServiceStop(); }

void onSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The service's threads are not joined: the process ends at once, without
// running destructors under the threads still at work.
[[noreturn]] void ending(int code) {
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

// Exits 1 when another copy holds the lock, or when it cannot be had.
void singleInstance() {
  int lock = porthold_take_instance_lock();
  if (lock == -2) {
    fprintf(stderr, "The Tarvo Mach daemon is already running.\n");
    exit(1);
  }
  if (lock < 0) {
    fprintf(stderr, "Error creating the lock file; details have been logged.\n");
    exit(1);
  }
}

int CmdDebugService(int argc, char** argv) {
  __mach_set_log_target(__mach_log_stderr_system);  // a console shows what it logs
  snprintf(stoppingLine, sizeof stoppingLine, "Stopping %s.\n", displayName);
  onSignals(consoleHandler);
  singleInstance();
  printf("Debugging %s.\n", displayName);
  fflush(stdout);
  ServiceStart(argc, argv);
  ending(0);
}

void printUsage() {
  const char* program = "Porthold";
  printf("%s -install        to install the service\n", program);
  printf("%s -remove         to remove the service\n", program);
  printf("%s -d <params>     to run as a console app for debugging\n", program);
  printf("\nStartServiceCtrlDispatcher being called.\n");
  printf("This may take several seconds.  Please wait.\n");
  fflush(stdout);
}

int runService(int argc, char** argv) {
  onSignals(serviceHandler);
  singleInstance();
  bool managed = getenv("NOTIFY_SOCKET") != nullptr;
  if (managed && !ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 3000)) return 0;
  ServiceStart(argc, argv);
  if (managed) {
    ReportStatusToSCMgr(SERVICE_STOP_PENDING, 0, 0);
    ReportStatusToSCMgr(SERVICE_STOPPED, static_cast<uint32_t>(porthold_last_error()), 0);
  }
  ending(0);
}

}  // namespace

extern "C" int porthold_main(int argc, char** argv) {
  if (argc > 1 && (argv[1][0] == '-' || argv[1][0] == '/')) {
    const char* word = argv[1] + 1;
    if (strcasecmp(word, "install") == 0) return CmdInstallService();
    if (strcasecmp(word, "remove") == 0) {
      CmdRemoveService();
      return 0;
    }
    if (word[0] == 'd' || word[0] == 'D') {
      bDebug = true;
      return CmdDebugService(argc, argv);
    }
  }
  printUsage();
  return runService(argc, argv);
}
