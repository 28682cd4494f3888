// The process shell of the port service: the service body, its stop, the
// reports to the service manager (the notify socket) and to the system log,
// the single-instance lock and the command line.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum porthold_state : uint32_t {
  SERVICE_STOPPED = 1,
  SERVICE_START_PENDING = 2,
  SERVICE_STOP_PENDING = 3,
  SERVICE_RUNNING = 4,
};

// Set by -d: nothing goes to the service manager or to the system log.
extern bool bDebug;

// The service body: returns after ServiceStop.
void ServiceStart(int argc, char** argv);
// Safe in a signal handler.
void ServiceStop(void);
bool ReportStatusToSCMgr(uint32_t state, uint32_t exitCode, uint32_t waitHint);
void AddToMessageLog(const char* text);
char* GetLastErrorText(char* buffer, size_t size);
void procArgs(int argc, char** argv);
bool porthold_init(void);
// The error code the last AddToMessageLog captured.
long porthold_last_error(void);

// The lock file in the runtime directory (0600, never through a link),
// locked for the process's life and holding its ID: the descriptor, -2
// when another process holds it, -1 (logged) on failure.
int porthold_take_instance_lock(void);

// -install and -remove; the unit file lives in the user's configuration
// directory ($XDG_CONFIG_HOME or ~/.config) under systemd/user/.
int CmdInstallService(void);
void CmdRemoveService(void);

// The program: the command line decides.
int porthold_main(int argc, char** argv);

}  // extern "C"
