// Platform start-up and the debugging switches it sets. The switches keep
// their load-time values until the start-up reads the environment, and
// nothing else writes them.
#include "keelson/os/KSPlatformStartUp.h"

#include <atomic>
#include <cstdio>

#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSZone.h"

extern "C" {
BOOL KSDebugEnabled = NO;
BOOL KSZombieEnabled = NO;
BOOL KSDeallocateZombies = NO;
BOOL KSHangOnMallocError = NO;
BOOL KSHangOnUncaughtException = NO;
BOOL KSNegativeRetainCheckEnabled = NO;
BOOL KSKeepAllocationStatistics = NO;
uint32_t KSAllocationStatisticsOutputMask = 0xFFFFFFFFu;

KSPlatformStartHooks _KSPlatformStartHooks = {};
}

namespace {

std::atomic<bool> started{false};

bool switchOn(const char* name) {
  const char* value = _KSGetEnvironmentVariable(name);
  return value && (value[0] == 'Y' || value[0] == 'y');
}

void readSwitch(const char* name, BOOL& variable) {
  if (switchOn(name)) variable = YES;
}

}  // namespace

namespace ks {

void runPlatformStartUp(const KSPlatformStartHooks& hooks) {
  // The default zone exists before anything else, and the constant strings
  // work before any other start-up code could use one.
  KSZone* zone = KSDefaultMallocZone();
  if (hooks.changeConstantStrings) hooks.changeConstantStrings();
  KXNameZone(zone, "KSDefaultZone");

  readSwitch("KSDebugEnabled", KSDebugEnabled);
  readSwitch("KSZombieEnabled", KSZombieEnabled);
  readSwitch("KSDeallocateZombies", KSDeallocateZombies);
  readSwitch("KSHangOnMallocError", KSHangOnMallocError);
  readSwitch("KSHangOnUncaughtException", KSHangOnUncaughtException);
  readSwitch("KSNegativeRetainCheckEnabled", KSNegativeRetainCheckEnabled);

  _KSProcessPath();
  if (hooks.toDoAtProcessStart) hooks.toDoAtProcessStart();

  // From here on the switches are not yet in force while the per-process
  // work above runs; that is intended.
  const char* value = _KSGetEnvironmentVariable("KSEnableAutoreleasePool");
  if (value && (value[0] == 'N' || value[0] == 'n') && hooks.enableAutoreleaseRelease) {
    hooks.enableAutoreleaseRelease(NO);
  }
  if ((value = _KSGetEnvironmentVariable("KSAutoreleaseHighWaterMark")) && hooks.setAutoreleaseHighWaterMark) {
    hooks.setAutoreleaseHighWaterMark(_KSCStringToUnsignedLong(value, nullptr));
  }
  if ((value = _KSGetEnvironmentVariable("KSAutoreleaseHighWaterResolution")) &&
      hooks.setAutoreleaseHighWaterResolution) {
    hooks.setAutoreleaseHighWaterResolution(_KSCStringToUnsignedLong(value, nullptr));
  }
  if (switchOn("KSAutoreleaseFreedObjectCheckEnabled") && hooks.enableFreedObjectCheck) {
    hooks.enableFreedObjectCheck(YES);
  }
  if (switchOn("KSExceptionLoggingEnabled") && hooks.enableExceptionLogging) hooks.enableExceptionLogging(YES);
  if (switchOn("KSDOLoggingEnabled") && hooks.toggleConnectionLogging) hooks.toggleConnectionLogging();
  if (switchOn("KSUnbufferedIO")) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
  }
  // Sockets need no start-up call on this platform.

  readSwitch("KSKeepAllocationStatistics", KSKeepAllocationStatistics);
  if ((value = _KSGetEnvironmentVariable("KSAllocationStatisticsOutputMask"))) {
    KSAllocationStatisticsOutputMask = _KSCStringToUnsignedLong(value, nullptr);
  }
}

}  // namespace ks

extern "C" void _KSInitializePlatform(void) {
  if (started.exchange(true, std::memory_order_acq_rel)) return;
  ks::runPlatformStartUp(_KSPlatformStartHooks);
}
