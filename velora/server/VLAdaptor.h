// VLAdaptor, the interface through which requests reach the application:
// created by class name with an arguments dictionary, it starts listening in
// registerForEvents, is polled with runOnce on every pass of the
// application's main loop and stops in unregisterForEvents. This class is
// the do-nothing base; registerPort:forApplicationNamed: writes the
// development registration file "Velora.conf".
//
//   VLAdaptor* a = ks::as<VLAdaptor>(cls->alloc()->init...);  // see VLDefaultAdaptor
//   a->registerForEvents(); ... a->runOnce(); ... a->unregisterForEvents();
#pragma once

#include <cstdint>
#include <string>

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSString;

struct VLAdaptor : KSObject {
  KS_CLASS_FACE(VLAdaptor)

  VLAdaptor* initWithName_arguments(KSString* name, KSDictionary* arguments) {
    return ks::send<VLAdaptor*>(this, ks::sel<"initWithName:arguments:">(), name, arguments);
  }
  void registerForEvents() { ks::send<void>(this, ks::sel<"registerForEvents">()); }
  void unregisterForEvents() { ks::send<void>(this, ks::sel<"unregisterForEvents">()); }
  void runOnce() { ks::send<void>(this, ks::sel<"runOnce">()); }
  // YES: requests are served without polling, so the main loop may wait without a limit.
  BOOL doesBusyRunOnce() { return ks::send<BOOL>(this, ks::sel<"doesBusyRunOnce">()); }
  BOOL dispatchesRequestsConcurrently() { return ks::send<BOOL>(this, ks::sel<"dispatchesRequestsConcurrently">()); }
  int port() { return ks::send<int>(this, ks::sel<"port">()); }
  // Writes "<name with / for \\>:-1@localhost <port>" into TEMP's
  // "Velora.conf", replacing this application's earlier lines.
  void registerPort_forApplicationNamed(int port, KSString* name) {
    ks::send<void>(this, ks::sel<"registerPort:forApplicationNamed:">(), port, name);
  }
};

extern "C" {
// Reads the named value of the local machine's key
// "SOFTWARE\Tarvo\Velora\Configuration" into buffer (size bytes, always
// terminated; the empty string when the key or value is missing) and answers buffer.
char* VLReadKeyFromConfiguration(const char* name, char* buffer, int size);
}

namespace velora {
// The text of "Velora.conf" after registering entry (a full line) for the
// application whose lines begin with prefix ("<name>:-1@"): the first such
// line replaced, later ones removed, else the entry appended. Empty
// existing text counts as "\n".
std::string registrationText(const std::string& existing, const std::string& prefix, const std::string& entry);
// The path of "Velora.conf": the configuration value "TEMP" and
// "/Velora.conf"; empty when TEMP is not set.
std::string registrationPath();
}  // namespace velora
