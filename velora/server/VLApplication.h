// VLApplication, the one application object of a web application process:
// made by VLApplicationMain from the class it selects, it creates the
// adaptors its user defaults name, keeps the request handlers and runs the
// main thread's run loop until it terminates. VLApp holds it from the start
// of init until the process ends; every setter that other threads may see
// runs under the application's own lock, which is real only while some
// adaptor dispatches on several threads.
//
//   int main(int argc, char** argv) { return VLApplicationMain("Application", argc, argv); }
//
// The class-side settings read the user defaults once each, by the names the
// framework's keys file gives (see docs/velora.md for names and values).
#pragma once

#include <cstdint>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "velora/server/VLApplicationGlobals.h"

struct KSArray;
struct KSAutoreleasePool;
struct KSConnection;
struct KSDate;
struct KSDictionary;
struct KSException;
struct KSLock;
struct KSMapTable;
struct KSMutableDictionary;
struct KSNotification;
struct KSNumber;
struct KSRecursiveLock;
struct KSRunLoop;
struct KSString;
struct KSTimer;
struct KSUserDefaults;
struct VLAdaptor;
struct VLContext;
struct VLMultiKeyDictionary;
struct VLRequest;
struct VLRequestHandler;
struct VLResourceManager;
struct VLResponse;
struct VLSession;
struct VLSessionStore;
struct VLStatisticsStore;

struct VLApplication : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // ---- The single application and the class that makes it.
    // VLApp; nil before an application was created.
    Self* application() { return ks::send<Self*>(this, ks::sel<"application">()); }
    void _setApplication(id application) { ks::send<void>(this, ks::sel<"_setApplication:">(), application); }
    // NO: saving a session no longer runs the run loop once before the check-in.
    void _setForceEndOfEventNotificationBeforeUnlocking(BOOL flag) {
      ks::send<void>(this, ks::sel<"_setForceEndOfEventNotificationBeforeUnlocking:">(), flag);
    }
    // The class every alloc of the application class or a subclass makes;
    // chosen once (a failure raises and is tried again at the next call).
    Class _applicationClass() { return ks::send<Class>(this, ks::sel<"_applicationClass">()); }
    Class _compiledApplicationClass() { return ks::send<Class>(this, ks::sel<"_compiledApplicationClass">()); }
    // The shared component request handler, made once; nil while its class is absent.
    VLRequestHandler* _componentRequestHandler() {
      return ks::send<VLRequestHandler*>(this, ks::sel<"_componentRequestHandler">());
    }

    // ---- The framework's settings (cached per process; a setter before the
    // first getter keeps the user default from being read).
    void _initUserDefaultsKeys() { ks::send<void>(this, ks::sel<"_initUserDefaultsKeys">()); }
    void _initRegistrationDomainDefaults() { ks::send<void>(this, ks::sel<"_initRegistrationDomainDefaults">()); }

    KSArray* loadFrameworks() { return ks::send<KSArray*>(this, ks::sel<"loadFrameworks">()); }
    void setLoadFrameworks(KSArray* v) { ks::send<void>(this, ks::sel<"setLoadFrameworks:">(), v); }
    KSString* frameworksBaseURL() { return ks::send<KSString*>(this, ks::sel<"frameworksBaseURL">()); }
    void setFrameworksBaseURL(KSString* v) { ks::send<void>(this, ks::sel<"setFrameworksBaseURL:">(), v); }
    BOOL isDebuggingEnabled() { return ks::send<BOOL>(this, ks::sel<"isDebuggingEnabled">()); }
    void setDebuggingEnabled(BOOL v) { ks::send<void>(this, ks::sel<"setDebuggingEnabled:">(), v); }
    KSString* recordingPath() { return ks::send<KSString*>(this, ks::sel<"recordingPath">()); }
    void setRecordingPath(KSString* v) { ks::send<void>(this, ks::sel<"setRecordingPath:">(), v); }
    BOOL isDirectConnectEnabled() { return ks::send<BOOL>(this, ks::sel<"isDirectConnectEnabled">()); }
    void setDirectConnectEnabled(BOOL v) { ks::send<void>(this, ks::sel<"setDirectConnectEnabled:">(), v); }
    BOOL autoOpenInBrowser() { return ks::send<BOOL>(this, ks::sel<"autoOpenInBrowser">()); }
    void setAutoOpenInBrowser(BOOL v) { ks::send<void>(this, ks::sel<"setAutoOpenInBrowser:">(), v); }
    KSString* cgiAdaptorURL() { return ks::send<KSString*>(this, ks::sel<"cgiAdaptorURL">()); }
    void setCGIAdaptorURL(KSString* v) { ks::send<void>(this, ks::sel<"setCGIAdaptorURL:">(), v); }
    BOOL isCachingEnabled() { return ks::send<BOOL>(this, ks::sel<"isCachingEnabled">()); }
    void setCachingEnabled(BOOL v) { ks::send<void>(this, ks::sel<"setCachingEnabled:">(), v); }
    KSString* applicationBaseURL() { return ks::send<KSString*>(this, ks::sel<"applicationBaseURL">()); }
    void setApplicationBaseURL(KSString* v) { ks::send<void>(this, ks::sel<"setApplicationBaseURL:">(), v); }
    // Absolute directories; raises KSGenericException when the default is not array-like.
    KSArray* projectSearchPath() { return ks::send<KSArray*>(this, ks::sel<"projectSearchPath">()); }
    void setProjectSearchPath(KSArray* v) { ks::send<void>(this, ks::sel<"setProjectSearchPath:">(), v); }
    BOOL isMonitorEnabled() { return ks::send<BOOL>(this, ks::sel<"isMonitorEnabled">()); }
    void setMonitorEnabled(BOOL v) { ks::send<void>(this, ks::sel<"setMonitorEnabled:">(), v); }
    KSString* monitorHost() { return ks::send<KSString*>(this, ks::sel<"monitorHost">()); }
    void setMonitorHost(KSString* v) { ks::send<void>(this, ks::sel<"setMonitorHost:">(), v); }
    KSString* SMTPHost() { return ks::send<KSString*>(this, ks::sel<"SMTPHost">()); }
    void setSMTPHost(KSString* v) { ks::send<void>(this, ks::sel<"setSMTPHost:">(), v); }
    KSNumber* port() { return ks::send<KSNumber*>(this, ks::sel<"port">()); }
    void setPort(KSNumber* v) { ks::send<void>(this, ks::sel<"setPort:">(), v); }
    KSNumber* listenQueueSize() { return ks::send<KSNumber*>(this, ks::sel<"listenQueueSize">()); }
    void setListenQueueSize(KSNumber* v) { ks::send<void>(this, ks::sel<"setListenQueueSize:">(), v); }
    KSNumber* workerThreadCount() { return ks::send<KSNumber*>(this, ks::sel<"workerThreadCount">()); }
    void setWorkerThreadCount(KSNumber* v) { ks::send<void>(this, ks::sel<"setWorkerThreadCount:">(), v); }
    KSString* adaptor() { return ks::send<KSString*>(this, ks::sel<"adaptor">()); }
    void setAdaptor(KSString* v) { ks::send<void>(this, ks::sel<"setAdaptor:">(), v); }
    KSArray* additionalAdaptors() { return ks::send<KSArray*>(this, ks::sel<"additionalAdaptors">()); }
    void setAdditionalAdaptors(KSArray* v) { ks::send<void>(this, ks::sel<"setAdditionalAdaptors:">(), v); }
    KSString* componentRequestHandlerKey() {
      return ks::send<KSString*>(this, ks::sel<"componentRequestHandlerKey">());
    }
    void setComponentRequestHandlerKey(KSString* v) {
      ks::send<void>(this, ks::sel<"setComponentRequestHandlerKey:">(), v);
    }
    KSString* directActionRequestHandlerKey() {
      return ks::send<KSString*>(this, ks::sel<"directActionRequestHandlerKey">());
    }
    void setDirectActionRequestHandlerKey(KSString* v) {
      ks::send<void>(this, ks::sel<"setDirectActionRequestHandlerKey:">(), v);
    }
    KSString* resourceRequestHandlerKey() { return ks::send<KSString*>(this, ks::sel<"resourceRequestHandlerKey">()); }
    void setResourceRequestHandlerKey(KSString* v) {
      ks::send<void>(this, ks::sel<"setResourceRequestHandlerKey:">(), v);
    }
    BOOL includeCommentsInResponses() { return ks::send<BOOL>(this, ks::sel<"includeCommentsInResponses">()); }
    void setIncludeCommentsInResponses(BOOL v) {
      ks::send<void>(this, ks::sel<"setIncludeCommentsInResponses:">(), v);
    }
    // Seconds, never negative.
    KSNumber* sessionTimeOut() { return ks::send<KSNumber*>(this, ks::sel<"sessionTimeOut">()); }
    void setSessionTimeOut(KSNumber* v) { ks::send<void>(this, ks::sel<"setSessionTimeOut:">(), v); }

    // Settings under literal default names.
    KSString* _allowsConcurrentRequestHandling() {
      return ks::send<KSString*>(this, ks::sel<"_allowsConcurrentRequestHandling">());
    }
    void _setAllowsConcurrentRequestHandling(KSString* v) {
      ks::send<void>(this, ks::sel<"_setAllowsConcurrentRequestHandling:">(), v);
    }
    BOOL _requiresVLF35RequestHandling() { return ks::send<BOOL>(this, ks::sel<"_requiresVLF35RequestHandling">()); }
    void _setRequiresVLF35RequestHandling(BOOL v) {
      ks::send<void>(this, ks::sel<"_setRequiresVLF35RequestHandling:">(), v);
    }
    BOOL _requiresVLF35TemplateParser() { return ks::send<BOOL>(this, ks::sel<"_requiresVLF35TemplateParser">()); }
    void _setRequiresVLF35TemplateParser(BOOL v) {
      ks::send<void>(this, ks::sel<"_setRequiresVLF35TemplateParser:">(), v);
    }
    BOOL _requiresVLF35Scripting() { return ks::send<BOOL>(this, ks::sel<"_requiresVLF35Scripting">()); }
    void _setRequiresVLF35Scripting(BOOL v) { ks::send<void>(this, ks::sel<"_setRequiresVLF35Scripting:">(), v); }
    BOOL _lockDefaultEditingContext() { return ks::send<BOOL>(this, ks::sel<"_lockDefaultEditingContext">()); }
    void _setLockDefaultEditingContext(BOOL v) {
      ks::send<void>(this, ks::sel<"_setLockDefaultEditingContext:">(), v);
    }
    int _garbageCollectionRepeatCount() { return ks::send<int>(this, ks::sel<"_garbageCollectionRepeatCount">()); }
    KSString* _sessionStoreClassName() { return ks::send<KSString*>(this, ks::sel<"_sessionStoreClassName">()); }
    void _setSessionStoreClassName(KSString* v) { ks::send<void>(this, ks::sel<"_setSessionStoreClassName:">(), v); }

    // ---- The web server's configuration (read once; nil without the file)
    // and the default model group (made once, on any thread).
    KSDictionary* _webServerConfigDictionary() {
      return ks::send<KSDictionary*>(this, ks::sel<"_webServerConfigDictionary">());
    }
    id defaultModelGroup() { return ks::send<id>(this, ks::sel<"defaultModelGroup">()); }
    // A new autoreleased group of the "ovmodeld" resources of the bundles; a
    // second model of one name is logged and skipped.
    id _modelGroupFromBundles(KSArray* bundles) { return ks::send<id>(this, ks::sel<"_modelGroupFromBundles:">(), bundles); }

    // ---- Logging (class side): logs only while isDebuggingEnabled.
    template <class... A>
    void _debugWithFormat(KSString* format, A... args) {
      ks::send<void>(this, ks::sel<"_debugWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
    }
  };
  KS_CLASS_FACE(VLApplication)

  KSString* name_;                                // the runtime's name
  KSArray* _adaptors;                             // primary first, then the additional ones
  VLSessionStore* _sessionStore;
  VLMultiKeyDictionary* _componentDefinitionCache;
  double _timeOut;                                // seconds; "never" is the interval to the distant future
  KSTimer* _timer;                                // the one-shot idle time-out check
  VLContext* _context;
  VLStatisticsStore* _statisticsStore;
  VLResourceManager* _resourceManager;
  id _remoteMonitor;
  KSConnection* _remoteMonitorConnection;
  KSString* _instanceNumber;                      // nil until assigned
  KSMutableDictionary* _requestHandlers;          // request handler key -> VLRequestHandler
  VLRequestHandler* _defaultRequestHandler;
  KSRecursiveLock* _selfLock;
  KSLock* _globalLock;                            // the global request lock
  KSAutoreleasePool* _globalAutoreleasePool;      // open while _globalLock is held
  uint32_t _pageCacheSize;
  uint32_t _permanentCacheSize;
  int32_t _activeSessionsCount;
  int32_t _minimumActiveSessions;
  BOOL _pageRecreationEnabled;
  BOOL _pageRefreshOnBacktrackEnabled;
  BOOL _terminating;
  BOOL _dynamicLoadingEnabled;
  BOOL _printsHTMLParserDiagnostics;
  BOOL _shouldDieWhenRefusing;
  BOOL _refusingNewClients;
  BOOL _refuseThisRequest;
  BOOL _isMultiThreadedFlag;
  BOOL _isMTProtectedFlag;
  BOOL _timedRunLoopFlag;
  KSRunLoop* _currentRunLoop;
  KSDate* _runLoopDate;
  KSTimer* _initialTimer;
  KSLock* _activeSessionsCountLock;
  KSMapTable* _elementsTreeTable;                 // element -> entry dictionary; only while page generation runs

  // ---- Start-up and run.
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  KSString* baseURL() { return ks::send<KSString*>(this, ks::sel<"baseURL">()); }
  // "-1" when no instance number was assigned.
  KSString* number() { return ks::send<KSString*>(this, ks::sel<"number">()); }
  // Assigns the instance number (0 or more; -1 takes the number away), under
  // the application's lock; the start-up option and a monitor both call it.
  void _setInstanceNumber(int32_t number) { ks::send<void>(this, ks::sel<"_setInstanceNumber:">(), number); }
  KSArray* adaptors() { return ks::send<KSArray*>(this, ks::sel<"adaptors">()); }
  // ---- Where the application is reached (category URLs): nil without an
  // adaptor URL; the direct URL also without a primary adaptor port.
  KSString* _webserverConnectURL() { return ks::send<KSString*>(this, ks::sel<"_webserverConnectURL">()); }
  KSString* _directConnectURL() { return ks::send<KSString*>(this, ks::sel<"_directConnectURL">()); }
  void _openInitialURL() { ks::send<void>(this, ks::sel<"_openInitialURL">()); }
  void _openURL(KSString* url) { ks::send<void>(this, ks::sel<"_openURL:">(), url); }
  KSString* _applicationExtension() { return ks::send<KSString*>(this, ks::sel<"_applicationExtension">()); }
  // A new autoreleased adaptor; raises KSInvalidArgumentException for no name or an unknown class.
  VLAdaptor* adaptorWithName_arguments(KSString* name, KSDictionary* arguments) {
    return ks::send<VLAdaptor*>(this, ks::sel<"adaptorWithName:arguments:">(), name, arguments);
  }
  KSMutableDictionary* _argsDictionaryWithUserDefaults(KSUserDefaults* defaults) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_argsDictionaryWithUserDefaults:">(), defaults);
  }
  void _initAdaptorsWithUserDefaults(KSUserDefaults* defaults) {
    ks::send<void>(this, ks::sel<"_initAdaptorsWithUserDefaults:">(), defaults);
  }
  void registerRequestHandlers() { ks::send<void>(this, ks::sel<"registerRequestHandlers">()); }
  void run() { ks::send<void>(this, ks::sel<"run">()); }
  BOOL runOnce() { return ks::send<BOOL>(this, ks::sel<"runOnce">()); }
  KSRunLoop* runLoop() { return ks::send<KSRunLoop*>(this, ks::sel<"runLoop">()); }
  void terminate() { ks::send<void>(this, ks::sel<"terminate">()); }
  BOOL isTerminating() { return ks::send<BOOL>(this, ks::sel<"isTerminating">()); }
  // Idle time-out in seconds; 0 means never.
  void setTimeOut(double seconds) { ks::send<void>(this, ks::sel<"setTimeOut:">(), seconds); }
  double timeOut() { return ks::send<double>(this, ks::sel<"timeOut">()); }
  void _scheduleApplicationTimerForTimeInterval(double seconds) {
    ks::send<void>(this, ks::sel<"_scheduleApplicationTimerForTimeInterval:">(), seconds);
  }
  void _terminateNow(KSTimer* timer) { ks::send<void>(this, ks::sel<"_terminateNow:">(), timer); }
  // The application's own recursive lock; both do nothing unless adaptors dispatch concurrently.
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  void becomesMultiThreaded() { ks::send<void>(this, ks::sel<"becomesMultiThreaded">()); }
  void _touchPrincipalClasses() { ks::send<void>(this, ks::sel<"_touchPrincipalClasses">()); }
  void _disableDynamicLoading() { ks::send<void>(this, ks::sel<"_disableDynamicLoading">()); }
  BOOL _isDynamicLoadingEnabled() { return ks::send<BOOL>(this, ks::sel<"_isDynamicLoadingEnabled">()); }
  void _setContext(VLContext* context) { ks::send<void>(this, ks::sel<"_setContext:">(), context); }
  VLContext* context() { return ks::send<VLContext*>(this, ks::sel<"context">()); }
  BOOL isCachingEnabled() { return ks::send<BOOL>(this, ks::sel<"isCachingEnabled">()); }
  void setCachingEnabled(BOOL v) { ks::send<void>(this, ks::sel<"setCachingEnabled:">(), v); }
  void _dealloc() { ks::send<void>(this, ks::sel<"_dealloc">()); }

  // ---- Request dispatch and the handler registry.
  void registerRequestHandler_forKey(VLRequestHandler* handler, KSString* key) {
    ks::send<void>(this, ks::sel<"registerRequestHandler:forKey:">(), handler, key);
  }
  VLRequestHandler* removeRequestHandlerForKey(KSString* key) {
    return ks::send<VLRequestHandler*>(this, ks::sel<"removeRequestHandlerForKey:">(), key);
  }
  VLRequestHandler* requestHandlerForKey(KSString* key) {
    return ks::send<VLRequestHandler*>(this, ks::sel<"requestHandlerForKey:">(), key);
  }
  KSArray* registeredRequestHandlerKeys() { return ks::send<KSArray*>(this, ks::sel<"registeredRequestHandlerKeys">()); }
  VLRequestHandler* defaultRequestHandler() {
    return ks::send<VLRequestHandler*>(this, ks::sel<"defaultRequestHandler">());
  }
  void setDefaultRequestHandler(VLRequestHandler* handler) {
    ks::send<void>(this, ks::sel<"setDefaultRequestHandler:">(), handler);
  }
  VLRequestHandler* handlerForRequest(VLRequest* request) {
    return ks::send<VLRequestHandler*>(this, ks::sel<"handlerForRequest:">(), request);
  }
  VLResponse* dispatchRequest(VLRequest* request) {
    return ks::send<VLResponse*>(this, ks::sel<"dispatchRequest:">(), request);
  }

  // ---- Concurrency.
  BOOL allowsConcurrentRequestHandling() { return ks::send<BOOL>(this, ks::sel<"allowsConcurrentRequestHandling">()); }
  BOOL adaptorsDispatchRequestsConcurrently() {
    return ks::send<BOOL>(this, ks::sel<"adaptorsDispatchRequestsConcurrently">());
  }
  BOOL isConcurrentRequestHandlingEnabled() {
    return ks::send<BOOL>(this, ks::sel<"isConcurrentRequestHandlingEnabled">());
  }
  void lockRequestHandling() { ks::send<void>(this, ks::sel<"lockRequestHandling">()); }
  void unlockRequestHandling() { ks::send<void>(this, ks::sel<"unlockRequestHandling">()); }

  // ---- Hooks of the request-response loop.
  void awake() { ks::send<void>(this, ks::sel<"awake">()); }
  void sleep() { ks::send<void>(this, ks::sel<"sleep">()); }
  void takeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"takeValuesFromRequest:inContext:">(), request, context);
  }
  id invokeActionForRequest_inContext(VLRequest* request, VLContext* context) {
    return ks::send<id>(this, ks::sel<"invokeActionForRequest:inContext:">(), request, context);
  }
  void appendToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"appendToResponse:inContext:">(), response, context);
  }

  // ---- Refusal of new sessions.
  void refuseNewSessions(BOOL flag) { ks::send<void>(this, ks::sel<"refuseNewSessions:">(), flag); }
  BOOL isRefusingNewSessions() { return ks::send<BOOL>(this, ks::sel<"isRefusingNewSessions">()); }
  void setMinimumActiveSessionsCount(int count) {
    ks::send<void>(this, ks::sel<"setMinimumActiveSessionsCount:">(), count);
  }
  int minimumActiveSessionsCount() { return ks::send<int>(this, ks::sel<"minimumActiveSessionsCount">()); }
  int activeSessionsCount() { return ks::send<int>(this, ks::sel<"activeSessionsCount">()); }
  void _setShouldKill(BOOL flag) { ks::send<void>(this, ks::sel<"_setShouldKill:">(), flag); }
  BOOL _shouldKill() { return ks::send<BOOL>(this, ks::sel<"_shouldKill">()); }
  KSString* _newLocationForRequest(VLRequest* request) {
    return ks::send<KSString*>(this, ks::sel<"_newLocationForRequest:">(), request);
  }

  // ---- Errors.
  VLResponse* handleException_inContext(KSException* exception, VLContext* context) {
    return ks::send<VLResponse*>(this, ks::sel<"handleException:inContext:">(), exception, context);
  }
  VLResponse* _handleException_inContext(KSException* exception, VLContext* context) {
    return ks::send<VLResponse*>(this, ks::sel<"_handleException:inContext:">(), exception, context);
  }

  // ---- Logging and the one-second timer.
  template <class... A>
  void logWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"logWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  template <class... A>
  void debugWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"debugWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  void _logWithFormat_arguments(KSString* format, KSArgList arguments) {
    ks::send<void>(this, ks::sel<"_logWithFormat:arguments:">(), format, arguments);
  }
  void _debugWithFormat_arguments(KSString* format, KSArgList arguments) {
    ks::send<void>(this, ks::sel<"_debugWithFormat:arguments:">(), format, arguments);
  }
  void _debugWithString(KSString* message) { ks::send<void>(this, ks::sel<"_debugWithString:">(), message); }
  void handleInitialTimer() { ks::send<void>(this, ks::sel<"handleInitialTimer">()); }
  void cancelInitialTimer() { ks::send<void>(this, ks::sel<"cancelInitialTimer">()); }
  void _sessionDidTimeOutNotification(KSNotification* n) {
    ks::send<void>(this, ks::sel<"_sessionDidTimeOutNotification:">(), n);
  }
  void _setNextCollectionCount(int count) { ks::send<void>(this, ks::sel<"_setNextCollectionCount:">(), count); }
  void setPrintsHTMLParserDiagnostics(BOOL flag) {
    ks::send<void>(this, ks::sel<"setPrintsHTMLParserDiagnostics:">(), flag);
  }
  BOOL printsHTMLParserDiagnostics() { return ks::send<BOOL>(this, ks::sel<"printsHTMLParserDiagnostics">()); }
  // The binding log of a declaration with "VLDebug = YES": one line
  // "[declaration:type] binding <== (association: value)" for a value
  // pulled, "[declaration:type] (binding: association) ==> value" for one
  // pushed; a string value is written in double quotes. Both always log.
  void logTakeValueForDeclarationNamed_type_bindingNamed_associationDescription_value(
      KSString* declaration, KSString* type, KSString* binding, KSString* association, id value) {
    ks::send<void>(this, ks::sel<"logTakeValueForDeclarationNamed:type:bindingNamed:associationDescription:value:">(),
                   declaration, type, binding, association, value);
  }
  void logSetValueForDeclarationNamed_type_bindingNamed_associationDescription_value(
      KSString* declaration, KSString* type, KSString* binding, KSString* association, id value) {
    ks::send<void>(this, ks::sel<"logSetValueForDeclarationNamed:type:bindingNamed:associationDescription:value:">(),
                   declaration, type, binding, association, value);
  }

  // ---- The page cache's size (a size of 0 turns page re-creation on, any other off).
  void setPageCacheSize(uint32_t size) { ks::send<void>(this, ks::sel<"setPageCacheSize:">(), size); }
  uint32_t pageCacheSize() { return ks::send<uint32_t>(this, ks::sel<"pageCacheSize">()); }
  BOOL _isPageRecreationEnabled() { return ks::send<BOOL>(this, ks::sel<"_isPageRecreationEnabled">()); }
  void setPermanentPageCacheSize(uint32_t size) {
    ks::send<void>(this, ks::sel<"setPermanentPageCacheSize:">(), size);
  }
  uint32_t permanentPageCacheSize() { return ks::send<uint32_t>(this, ks::sel<"permanentPageCacheSize">()); }
  // YES: every component-action answer forbids client caching.
  void setPageRefreshOnBacktrackEnabled(BOOL flag) {
    ks::send<void>(this, ks::sel<"setPageRefreshOnBacktrackEnabled:">(), flag);
  }
  BOOL isPageRefreshOnBacktrackEnabled() { return ks::send<BOOL>(this, ks::sel<"isPageRefreshOnBacktrackEnabled">()); }

  // ---- Sessions (category Sessions): made from the "Session" class, checked
  // out of and back into the store, counted while alive.
  void setSessionStore(VLSessionStore* store) { ks::send<void>(this, ks::sel<"setSessionStore:">(), store); }
  Class _sessionClass() { return ks::send<Class>(this, ks::sel<"_sessionClass">()); }
  VLSession* createSessionForRequest(VLRequest* request) {
    return ks::send<VLSession*>(this, ks::sel<"createSessionForRequest:">(), request);
  }
  // Raises when the session class makes no session (the count is restored).
  VLSession* _initializeSessionInContext(VLContext* context) {
    return ks::send<VLSession*>(this, ks::sel<"_initializeSessionInContext:">(), context);
  }
  // nil for an unknown ID; raises without a store.
  VLSession* restoreSessionWithID_inContext(KSString* sessionID, VLContext* context) {
    return ks::send<VLSession*>(this, ks::sel<"restoreSessionWithID:inContext:">(), sessionID, context);
  }
  void saveSessionForContext(VLContext* context) { ks::send<void>(this, ks::sel<"saveSessionForContext:">(), context); }
  void _finishInitializingSession(VLSession* session) {
    ks::send<void>(this, ks::sel<"_finishInitializingSession:">(), session);
  }
  int _incrementActiveSessionCount() { return ks::send<int>(this, ks::sel<"_incrementActiveSessionCount">()); }
  int _decrementActiveSessionCount() { return ks::send<int>(this, ks::sel<"_decrementActiveSessionCount">()); }
  void _discountTerminatedSession() { ks::send<void>(this, ks::sel<"_discountTerminatedSession">()); }

  // ---- Pages and elements (category Pages). Pages are components, reached
  // as objects since the component layer's faces are not seen here.
  id pageWithName_inContext(KSString* name, VLContext* context) {
    return ks::send<id>(this, ks::sel<"pageWithName:inContext:">(), name, context);
  }
  id pageWithName_forRequest(KSString* name, VLRequest* request) {
    return ks::send<id>(this, ks::sel<"pageWithName:forRequest:">(), name, request);
  }
  id dynamicElementWithName_associations_template_languages(KSString* name, KSDictionary* associations, id element,
                                                            KSArray* languages) {
    return ks::send<id>(this, ks::sel<"dynamicElementWithName:associations:template:languages:">(), name,
                        associations, element, languages);
  }
  // Raises "Unable to create component definition for <name>." when none exists.
  id _componentDefinitionWithName_languages(KSString* name, KSArray* languages) {
    return ks::send<id>(this, ks::sel<"_componentDefinitionWithName:languages:">(), name, languages);
  }
  id _loadComponentDefinitionWithName_language(KSString* name, KSString* language) {
    return ks::send<id>(this, ks::sel<"_loadComponentDefinitionWithName:language:">(), name, language);
  }
  KSArray* _componentBearingFrameworks() { return ks::send<KSArray*>(this, ks::sel<"_componentBearingFrameworks">()); }
  void _resetCache() { ks::send<void>(this, ks::sel<"_resetCache">()); }
  void _resetCacheForGeneration() { ks::send<void>(this, ks::sel<"_resetCacheForGeneration">()); }

  // ---- The three error pages (category SessionErrors).
  VLResponse* handleSessionCreationErrorInContext(VLContext* context) {
    return ks::send<VLResponse*>(this, ks::sel<"handleSessionCreationErrorInContext:">(), context);
  }
  VLResponse* handleSessionRestorationErrorInContext(VLContext* context) {
    return ks::send<VLResponse*>(this, ks::sel<"handleSessionRestorationErrorInContext:">(), context);
  }
  VLResponse* handlePageRestorationErrorInContext(VLContext* context) {
    return ks::send<VLResponse*>(this, ks::sel<"handlePageRestorationErrorInContext:">(), context);
  }

  // ---- Stores (setters retain the new one under the lock).
  void setStatisticsStore(VLStatisticsStore* store) { ks::send<void>(this, ks::sel<"setStatisticsStore:">(), store); }
  VLStatisticsStore* statisticsStore() { return ks::send<VLStatisticsStore*>(this, ks::sel<"statisticsStore">()); }
  void setResourceManager(VLResourceManager* m) { ks::send<void>(this, ks::sel<"setResourceManager:">(), m); }
  VLResourceManager* resourceManager() { return ks::send<VLResourceManager*>(this, ks::sel<"resourceManager">()); }
  VLSessionStore* sessionStore() { return ks::send<VLSessionStore*>(this, ks::sel<"sessionStore">()); }

  // ---- The element tree table page generation reads (category
  // ElementsTreeTable): element -> its entry dictionary, both retained.
  // None exists until it is created; creating one again starts it empty.
  void _createVLGlobalElementsTreeTable() { ks::send<void>(this, ks::sel<"_createVLGlobalElementsTreeTable">()); }
  KSMapTable* _VLGlobalElementsTreeTable() {
    return ks::send<KSMapTable*>(this, ks::sel<"_VLGlobalElementsTreeTable">());
  }
  void _freeVLGlobalElementsTreeTable() { ks::send<void>(this, ks::sel<"_freeVLGlobalElementsTreeTable">()); }
};

extern "C" {
// The entry point a program's main calls: 1 when the application cannot be
// made or its run raised, 0 after run returned. The arguments are read from
// the process, not from argc/argv.
int VLApplicationMain(const char* applicationClassName, int argc, char** argv);
// The class to instantiate for a name: the named class, else VLApplication.
Class VLApplicationClass(KSString* className);
// Loads the frameworks of the project in the current directory, only when
// VLDefaultAppIsRunning.
void VLLoadReferencedFrameworksInProjectDirectory(void);
// YES when the program path contains "VLDefaultApp" in any case.
BOOL VLDefaultAppIsRunning(void);
// The program file's name without directory and extension.
KSString* _executableBaseName(void);
// Logs the framework's defaults when debugging is enabled.
void _printVLDefaults(void);
// Each path made absolute against the main bundle's directory (one that
// cannot be entered: that directory), duplicates dropped, first order kept.
KSArray* _convertToRelativePaths(KSArray* paths);
// The built-in error page.
VLResponse* _responseForException(VLApplication* application, KSException* exception);
// The built-in pages of a session that cannot be created or restored and of
// a page that left the cache (naming the page cache size as the limit).
VLResponse* _responseForSessionCreationErrror(void);
VLResponse* _responseForSessionRestorationError(void);
VLResponse* _responseForPageRestorationError(VLApplication* application);
// Posted with the session when one is created or restored (restored: nil for an unknown ID).
extern KSString* VLSessionDidCreateNotification;
extern KSString* VLSessionDidRestoreNotification;

// Notification names, each equal to its own name.
extern KSString* VLApplicationWillFinishLaunchingNotification;
extern KSString* VLApplicationDidFinishLaunchingNotification;
extern KSString* VLApplicationWillDispatchRequestNotification;
extern KSString* VLApplicationDidDispatchRequestNotification;

// The user-default names, read from "VLUserDefaultsKeys.plist" at the
// class's set-up (VLPortKey, VLListenQueueSizeKey and VLWorkerThreadCountKey
// are in VLApplicationGlobals.h).
extern KSString* VLLoadFrameworksKey;
extern KSString* VLFrameworksBaseURLKey;
extern KSString* VLDebuggingEnabledKey;
extern KSString* VLRecordingPathKey;
extern KSString* VLDirectConnectEnabledKey;
extern KSString* VLBrowserKey;
extern KSString* VLCGIAdaptorURLKey;
extern KSString* VLCachingEnabledKey;
extern KSString* VLApplicationBaseURLKey;
extern KSString* KSProjectSearchPathKey;
extern KSString* VLMonitorEnabledKey;
extern KSString* VLMonitorHostKey;
extern KSString* VLSMTPHostKey;
extern KSString* VLInstanceNumberKey;
extern KSString* VLAdaptorKey;
extern KSString* VLAdditionalAdaptorsKey;
extern KSString* VLComponentRequestHandlerKey;
extern KSString* VLDirectActionRequestHandlerKey;
extern KSString* VLResourceRequestHandlerKey;
extern KSString* VLIncludeCommentsInResponseKey;
extern KSString* VLSessionTimeOutKey;
}

namespace velora {
// Seconds since the reference date of the last dispatched request (or of the
// application's making): what the idle time-out measures against.
double lastApplicationAccessTime();
void setLastApplicationAccessTime(double seconds);
}  // namespace velora
