// The once-per-process start-up of the platform layer. It runs before any
// object is used: it prepares the default zone, reads the debugging
// switches and hands the remaining start-up switches to the classes that
// own them, through hooks those classes' libraries fill in. Every step runs
// in the fixed order of ks::runPlatformStartUp.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

// The start-up steps that belong to other parts of the library. A null hook
// is skipped. Hooks must be filled in before _KSInitializePlatform first
// runs (the root classes' +load, which call it, are the natural place).
struct KSPlatformStartHooks {
  // Turns the constant string records into working string objects.
  void (*changeConstantStrings)(void);
  // The base library's per-process start-up work (_KSToDoAtProcessStart).
  void (*toDoAtProcessStart)(void);
  // KSAutoreleasePool +enableRelease: (called with NO when KSEnableAutoreleasePool starts with N or n).
  void (*enableAutoreleaseRelease)(BOOL enable);
  // KSAutoreleasePool +setPoolCountHighWaterMark: / +setPoolCountHighWaterResolution:.
  void (*setAutoreleaseHighWaterMark)(uint32_t count);
  void (*setAutoreleaseHighWaterResolution)(uint32_t count);
  // KSAutoreleasePool +enableFreedObjectCheck: (YES when KSAutoreleaseFreedObjectCheckEnabled is on).
  void (*enableFreedObjectCheck)(BOOL enable);
  // KSException +_enableLogging: (YES when KSExceptionLoggingEnabled is on).
  void (*enableExceptionLogging)(BOOL enable);
  // KSConnection +_toggleLogging (when KSDOLoggingEnabled is on).
  void (*toggleConnectionLogging)(void);
};

extern "C" {

// The hooks _KSInitializePlatform uses; all null until filled in.
extern KSPlatformStartHooks _KSPlatformStartHooks;

// Runs the start-up once per process; every later call (also one made from
// inside the start-up) returns at once. Changing the environment afterwards
// changes no switch. Never raises.
void _KSInitializePlatform(void);
}

namespace ks {

// The start-up steps themselves, in order, without the once-only guard.
// A boolean switch is on when its variable's value begins with Y or y; an
// off switch keeps its current value.
void runPlatformStartUp(const KSPlatformStartHooks& hooks);

}  // namespace ks
