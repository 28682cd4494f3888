// The category Monitor of VLApplication: the link to an outside monitor
// program, which watches running instances, steers new visitors to those
// that accept them and stops instances. The application registers its
// default connection under "<name>-<port>" and tells the monitor (vended as
// "0-VLMonitor") its instance name; it reports exception pages and asks for
// a non-refusing instance's URL through the same proxy. The monitor is an
// outside process: the root object it reaches is a protocol checker that
// passes on only VLMonitoredApplicationMethods (the refusal switches,
// statistics and the two ways to end), never the application itself, so a
// process that finds the name cannot send terminate or run a script.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObject.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSProtocolChecker.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/os/KSTypeQualifiers.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLStatisticsStore.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

// Guards the held proxy and its connection: workers report exceptions and
// ask for redirections while the death notice may drop them. Recursive,
// since connecting may post that notice on the same thread.
std::recursive_mutex& linkLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// What the application may send the monitor's root proxy.
Protocol* monitorMethods() {
  static Protocol* protocol = ks::defineProtocol(
      "VLMonitorMethods", {},
      {
          ks::describe<ks::Oneway(id, SEL, KSString*, id)>("logWithFormatFromApp:arguments:"),
          ks::describe<KSString*(id, SEL)>("monitorHostName"),
          ks::describe<KSString*(id, SEL, KSString*)>("nonRefusingInstanceURLForInstance:"),
          ks::describe<ks::Oneway(id, SEL, id, KSString*)>("reportThisException:instanceName:"),
          ks::describe<ks::Oneway(id, SEL, id)>("registerMonitorProxy:"),
          ks::describe<ks::Oneway(id, SEL, KSString*)>("registerInstance:"),
      });
  return protocol;
}

// What the monitor may send the application: nothing else passes the checker.
Protocol* monitoredMethods() {
  static Protocol* protocol = ks::defineProtocol(
      "VLMonitoredApplicationMethods", {},
      {
          ks::describe<void(id, SEL, BOOL)>("refuseNewSessions:"),
          ks::describe<BOOL(id, SEL)>("isRefusingNewSessions"),
          ks::describe<void(id, SEL, int)>("setMinimumActiveSessionsCount:"),
          ks::describe<int(id, SEL)>("minimumActiveSessionsCount"),
          ks::describe<int(id, SEL)>("activeSessionsCount"),
          ks::describe<void(id, SEL, BOOL)>("_setShouldKill:"),
          ks::describe<BOOL(id, SEL)>("_shouldKill"),
          ks::describe<KSDictionary*(id, SEL)>("statistics"),
          ks::describe<ks::Oneway(id, SEL)>("_terminateFromMonitor"),
          ks::describe<void(id, SEL, double)>("terminateAfterTimeInterval:"),
      });
  return protocol;
}

KSString* monitorHost(App*, SEL) {
  KSString* host = App::class_()->monitorHost();
  if (!host || host->isEqualToString(str<"Undefined">())) return nil;  // this machine
  if (host->isEqualToString(str<"subnet">())) return str<"*">();         // any host the name server knows
  return host;
}

KSString* monitorApplicationName(App* self, SEL) {
  return ks::format("%@-%@", self->name(), App::class_()->port());
}

void synchronizeInstanceSettingsWithMonitor(App*, SEL, id) {}

id remoteMonitor(App* self, SEL) {
  std::lock_guard<std::recursive_mutex> hold(linkLock());
  if (self->_remoteMonitor) return ks::rootFace(self->_remoteMonitor)->retain()->autorelease();
  KSString* host = ks::send<KSString*>(self, sel<"_monitorHost">());
  KSConnection* connection = nil;
  // No name server or no such name: the application runs without a monitor.
  KS_DURING
    connection = KSConnection::class_()->connectionWithRegisteredName_host(str<"0-VLMonitor">(), host);
  KS_HANDLER
    connection = nil;
  KS_ENDHANDLER
  if (!connection) return nil;
  if (connection != self->_remoteMonitorConnection) {
    if (self->_remoteMonitorConnection) self->_remoteMonitorConnection->release();
    self->_remoteMonitorConnection = connection->retain();
  }
  KSNumber* workers = App::class_()->workerThreadCount();
  if (workers && workers->intValue() > 0) connection->enableMultipleThreads();
  id proxy = nil;
  KS_DURING
    proxy = connection->rootProxy();
  KS_HANDLER
    proxy = nil;
  KS_ENDHANDLER
  if (!proxy) return nil;
  self->_remoteMonitor = ks::rootFace(proxy)->retain();
  ks::as<KSDistantObject>(proxy)->setProtocolForProxy(monitorMethods());
  ks::send<void>(self, sel<"_synchronizeInstanceSettingsWithMonitor:">(), proxy);
  return ks::rootFace(proxy)->retain()->autorelease();
}

BOOL setupForMonitoring(App* self, SEL) {
  KSNumber* port = App::class_()->port();
  if (!port || port->intValue() == -1) {
    self->debugWithFormat(
        str<"'VLPort' was not specified on command-line or through user defaults. Starting as a non-Monitorable app">());
    return YES;
  }
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, sel<"_connectionDidDie:">(), KSConnectionDidDieNotification, nil);
  KSConnection* connection = KSConnection::class_()->defaultConnection();
  connection->setRootObject(
      KSProtocolChecker::class_()->protocolCheckerWithTarget_protocol(self, monitoredMethods()));
  KSString* instance = ks::send<KSString*>(self, sel<"_monitorApplicationName">());
  if (!connection->registerName(instance)) return NO;
  if (id monitor = ks::send<id>(self, sel<"_remoteMonitor">()))
    ks::send<void>(monitor, sel<"registerInstance:">(), instance);
  else
    self->debugWithFormat(str<"Not connected to Monitor">());
  return YES;
}

void connectionDidDie(App* self, SEL, KSNotification* notification) {
  std::lock_guard<std::recursive_mutex> hold(linkLock());
  if (!self->_remoteMonitorConnection || notification->object() != self->_remoteMonitorConnection) return;
  self->debugWithFormat(str<"VLApplication: Monitor connection was broken.  It was probably terminated.">());
  id proxy = self->_remoteMonitor;
  KSConnection* connection = self->_remoteMonitorConnection;
  self->_remoteMonitor = nil;
  self->_remoteMonitorConnection = nil;
  if (proxy) ks::rootFace(proxy)->autorelease();
  connection->autorelease();
}

// Solaris, HP-UX and this platform (6) end at once; the others after the
// current run-loop pass.
ks::Oneway terminateFromMonitor(App* self, SEL) {
  uint32_t system = KSProcessInfo::class_()->processInfo()->operatingSystem();
  if (system == 3 || system == 4 || system == 6) {
    fflush(nullptr);
    _exit(0);
  }
  self->terminate();
  return {};
}

BOOL monitoringEnabled(App*, SEL) { return App::class_()->isMonitorEnabled(); }

// A C argument list cannot travel to another process: the monitor gets the
// formatted line as the one argument of "%@".
void logToMonitorWithFormat(App* self, SEL, KSString* format, KSArgList arguments) {
  self->_logWithFormat_arguments(format, arguments);
  id monitor = nil;
  {
    std::lock_guard<std::recursive_mutex> hold(linkLock());
    if (self->_remoteMonitor) monitor = ks::rootFace(self->_remoteMonitor)->retain()->autorelease();
  }
  if (!monitor) return;
  KSString* line = KSString::class_()->alloc()->initWithFormat_arguments(format, arguments)->autorelease();
  ks::send<void>(monitor, sel<"logWithFormatFromApp:arguments:">(), str<"%@">(), line);
}

void terminateAfterTimeInterval(App* self, SEL, double seconds) {
  KSTimer* timer =
      KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(seconds, self, sel<"terminate">(), nil, NO);
  self->lock();
  self->runLoop()->addTimer_forMode(timer, KSDefaultRunLoopMode);
  self->unlock();
}

KSDictionary* statistics(App* self, SEL) {
  KSDictionary* figures = nil;
  self->lock();
  KS_DURING
    VLStatisticsStore* store = self->statisticsStore();
    figures = store ? store->statistics() : nil;
  KS_HANDLER
    self->unlock();
    localException->raise();
  KS_ENDHANDLER
  self->unlock();
  return figures;
}

}  // namespace

namespace velora {

id monitorProxy(VLApplication* app) {
  if (!app || !App::class_()->isMonitorEnabled()) return nil;
  return ks::send<id>(app, sel<"_remoteMonitor">());
}

}  // namespace velora

KS_REGISTER_CATEGORY(VLApplication, Monitor,
                     {
                         ks::method<setupForMonitoring>("_setupForMonitoring"),
                         ks::method<remoteMonitor>("_remoteMonitor"),
                         ks::method<monitorHost>("_monitorHost"),
                         ks::method<monitorApplicationName>("_monitorApplicationName"),
                         ks::method<synchronizeInstanceSettingsWithMonitor>("_synchronizeInstanceSettingsWithMonitor:"),
                         ks::method<connectionDidDie>("_connectionDidDie:"),
                         ks::method<terminateFromMonitor>("_terminateFromMonitor"),
                         ks::method<monitoringEnabled>("monitoringEnabled"),
                         ks::method<logToMonitorWithFormat>("logToMonitorWithFormat:"),
                         ks::method<terminateAfterTimeInterval>("terminateAfterTimeInterval:"),
                         ks::method<statistics>("statistics"),
                     },
                     {});
