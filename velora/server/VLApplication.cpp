// VLApplication's class: the choice of the one application class, the
// initialiser in start-up order, the adaptors made from the user defaults
// and the plain accessors. The chosen class is cached once a choice
// succeeded; VLApp is the application from the start of its init on (nil
// again when that init fails). Classes of later parts of the framework are
// reached by name and skipped while absent.
#include "velora/server/VLApplication.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptFlavor.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "velora/server/VLAdaptor.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLInstanceNumber.h"
#include "velora/server/VLKeelsonExtensions.h"
#include "velora/server/VLRequest.h"

extern "C" {
KSString* VLApplicationWillFinishLaunchingNotification = ks::str<"VLApplicationWillFinishLaunchingNotification">();
KSString* VLApplicationDidFinishLaunchingNotification = ks::str<"VLApplicationDidFinishLaunchingNotification">();
KSString* VLApplicationWillDispatchRequestNotification = ks::str<"VLApplicationWillDispatchRequestNotification">();
KSString* VLApplicationDidDispatchRequestNotification = ks::str<"VLApplicationDidDispatchRequestNotification">();
}

namespace {

using ks::sel;
using ks::str;

// +alloc's re-entrancy flag and the chosen class. The application is made
// on the main thread before any adaptor thread starts, so neither needs a lock.
bool allocating = false;
Class chosenApplicationClass = nullptr;
BOOL scriptGlobalsDeclared = NO;
std::atomic<double> lastAccessTime{0.0};
// What _setInstanceNumber: assigned last, read on every request's road
// without the application's lock.
std::atomic<int32_t> assignedNumber{-1};

const char* yesNo(BOOL flag) { return flag ? "YES" : "NO"; }

// ---- Class side.

id alloc(Class self, SEL) {
  if (allocating) return ks::sendSuper<id>(&VLApplication::_obrt_class, self, sel<"alloc">());
  struct Flag {
    Flag() { allocating = true; }
    ~Flag() { allocating = false; }
  } flag;
  Class cls = ks::asClass<VLApplication>(self)->_applicationClass();
  return ks::send<id>(cls, sel<"alloc">());
}

id application(Class, SEL) { return VLApp; }

// Every flavour's global scope holds the application as "VLApp".
void setApplication(Class, SEL, id app) {
  KSArray* flavors = LXSScriptFlavor::class_()->allScriptFlavors();
  VLApp = app;
  for (uint32_t i = 0; i < flavors->count(); i++) {
    LXSScope* scope = ks::as<LXSScriptFlavor>(flavors->objectAtIndex(i))->theGlobalScope();
    if (!scriptGlobalsDeclared)
      scope->declareKey_type_initialValue(str<"VLApp">(), LXSType::class_()->objectType(), app);
    else
      scope->takeValue_forKey(app, str<"VLApp">());
  }
  scriptGlobalsDeclared = YES;
}

Class compiledApplicationClass(Class, SEL) { return velora::compiledApplicationClass(); }

// The application bundle of the resource manager, nil while that class is absent.
id applicationBundle() {
  Class manager = velora::classNamed("VLResourceManager");
  return manager ? ks::send<id>(manager, sel<"_applicationVLBundle">()) : nil;
}

Class chooseApplicationClass(Class self) {
  Class base = VLApplication::class_();
  BOOL caching = VLApplication::class_()->isCachingEnabled();
  id bundle = applicationBundle();
  if (!caching && bundle) ks::send<void>(bundle, sel<"clearCache">());
  Class compiled = self;
  if (self == base) {
    if (bundle) {
      compiled = ks::send<Class>(bundle, sel<"compiledClassWithName:superclass:">(), str<"Application">(), base);
    } else {
      // Without bundles the rule itself: the class "Application" when it
      // exists and inherits from VLApplication.
      Class named = velora::classNamed("Application");
      compiled = named && velora::inheritsFrom(named, base) ? named : nil;
    }
    if (!compiled) compiled = base;
  }
  Class scripted = bundle ? ks::send<Class>(bundle, sel<"scriptedClassWithName:superclassName:">(), str<"Application">(),
                                            KSStringFromClass(compiled))
                          : nullptr;
  return scripted ? scripted : compiled;
}

Class applicationClass(Class self, SEL) {
  if (chosenApplicationClass) return chosenApplicationClass;
  Class chosen = nullptr;
  KS_DURING
    chosen = chooseApplicationClass(self);
  KS_HANDLER
    ks::raiseReason(localException->name(),
                    ks::format("<VLApplication>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  chosenApplicationClass = chosen;
  return chosen;
}

id componentRequestHandler(Class, SEL) {
  static id handler = [] {
    Class cls = velora::classNamed("VLComponentRequestHandler");
    return cls ? KSRetain(ks::send<id>(cls, sel<"handler">())) : nil;
  }();
  return handler;
}

void initialize(Class self, SEL) {
  if (self != VLApplication::class_()) return;
  ks::AutoreleasePool pool;
  if (KSString::class_()->respondsToSelector(sel<"_initVLFileCacheManager">()))
    ks::send<void>(KSString::class_(), sel<"_initVLFileCacheManager">());
  VLApplication::class_()->_initUserDefaultsKeys();
  VLApplication::class_()->_initRegistrationDomainDefaults();
  _printVLDefaults();
  VLApplication::class_()->_setApplication(nil);
  KSFormatter::class_()->initVLLocking();
}

// ---- Instance side: making and unmaking.

void touchPrincipalClasses(VLApplication* self, SEL) {
  ks::HeldLock held(velora::applicationLock(self));
  KSArray* frameworks = KSBundle::class_()->allFrameworks();
  for (uint32_t i = 0; i < frameworks->count(); i++) {
    KSBundle* bundle = ks::as<KSBundle>(frameworks->objectAtIndex(i));
    KSString* name = ks::as<KSString>(bundle->infoDictionary()->objectForKey(str<"KSPrincipalClass">()));
    Class cls = name ? KSClassFromString(name) : nullptr;
    if (cls) ks::send<Class>(cls, sel<"class">());
  }
}

void makeSessionStore(VLApplication* self) {
  KSString* name = VLApplication::class_()->_sessionStoreClassName();
  KSString* fallback = str<"VLServerSessionStore">();
  Class cls = KSClassFromString(name);
  Class storeClass = velora::classNamed("VLSessionStore");
  if (cls && storeClass && velora::inheritsFrom(cls, storeClass)) {
    self->_sessionStore = ks::send<VLSessionStore*>(ks::send<id>(cls, sel<"allocWithZone:">(), self->zone()),
                                                    sel<"init">());
    return;
  }
  if (cls)
    KSLog(str<"VLApplication: %@ is not a valid session store class. Using default (%@).">(), name, fallback);
  else
    KSLog(str<"VLApplication: %@ is an unknown class. Using default (%@).">(), name, fallback);
  Class defaultClass = KSClassFromString(fallback);
  self->_sessionStore = defaultClass ? ks::send<VLSessionStore*>(ks::send<id>(defaultClass, sel<"alloc">()), sel<"init">())
                                     : nil;
}

// The start-up option "VLInstanceNumber": a whole number from 0 up, or -1
// for none (as when it is absent). Anything else ends start-up here rather
// than leaving the instance's URLs to name no instance or another one.
bool isInstanceNumberText(const char* text, int32_t* number) {
  while (*text == ' ' || *text == '\t') text++;
  bool negative = *text == '-';
  if (negative) text++;
  const char* digits = text;
  int64_t value = 0;
  while (*text >= '0' && *text <= '9' && value <= INT32_MAX) value = value * 10 + (*text++ - '0');
  if (text == digits || value > INT32_MAX || (negative && value != 1)) return false;
  while (*text == ' ' || *text == '\t') text++;
  if (*text) return false;
  *number = negative ? -1 : static_cast<int32_t>(value);
  return true;
}

void assignInstanceNumberFromDefaults(VLApplication* self, KSUserDefaults* defaults) {
  id value = VLInstanceNumberKey ? defaults->objectForKey(VLInstanceNumberKey) : nil;
  if (!value) return;
  KSString* given = ks::rootFace(value)->description();
  int32_t number = -1;
  if (!isInstanceNumberText(given->cString(), &number))
    ks::raise(KSInvalidArgumentException,
              "The user default \"%@\" is \"%@\", which is not an instance number: give a whole number from 0 to "
              "2147483647, or -1 for none.",
              VLInstanceNumberKey, given);
  if (number >= 0) self->_setInstanceNumber(number);
}

// Steps of init that run inside its handler frame, in their order.
void initInFrame(VLApplication* self, KSUserDefaults* defaults) {
  ks::AutoreleasePool pool;
  VLApplication::class_()->_setApplication(self);
  self->_touchPrincipalClasses();
  Tindle::class_()->setRequiresVLF35Compatibility(VLApplication::class_()->_requiresVLF35Scripting());
  self->_initAdaptorsWithUserDefaults(defaults);
  obrt_setMultithreaded(self->_isMultiThreadedFlag);
  if (self->_isMultiThreadedFlag &&
      KSNotificationCenter::class_()->respondsToSelector(sel<"setNotificationCenterSerializeRemoves:">()))
    KSNotificationCenter::class_()->setNotificationCenterSerializeRemoves(YES);
  self->name_ = ks::as<KSString>(_executableBaseName()->copy());
  makeSessionStore(self);
  self->_pageCacheSize = 30;
  self->_permanentCacheSize = 30;
  self->_pageRecreationEnabled = NO;
  self->_pageRefreshOnBacktrackEnabled = NO;
  if (Class cache = velora::classNamed("VLMultiKeyDictionary"))
    self->_componentDefinitionCache = ks::send<VLMultiKeyDictionary*>(ks::send<id>(cache, sel<"alloc">()), sel<"init">());
  self->_terminating = NO;
  KSDate* now = KSDate::class_()->date();
  // A distant date answers its own interval to any date, so the two are subtracted here.
  self->_timeOut = KSDate::class_()->distantFuture()->timeIntervalSinceReferenceDate() - now->timeIntervalSinceReferenceDate();
  velora::setLastApplicationAccessTime(now->timeIntervalSinceReferenceDate());
  self->_timer = nil;
  self->_initialTimer = KSRetain(KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      1.0, self, sel<"handleInitialTimer">(), nil, YES));
  self->_currentRunLoop->addTimer_forMode(self->_initialTimer, KSDefaultRunLoopMode);
  self->_context = nil;
  self->_dynamicLoadingEnabled = YES;
  if (Class statistics = velora::classNamed("VLStatisticsStore"))
    self->_statisticsStore = ks::send<VLStatisticsStore*>(ks::send<id>(statistics, sel<"alloc">()), sel<"init">());
  self->_instanceNumber = nil;
  assignedNumber.store(-1, std::memory_order_release);
  assignInstanceNumberFromDefaults(self, defaults);
  self->_shouldDieWhenRefusing = YES;
  self->_refusingNewClients = NO;
  self->_refuseThisRequest = NO;
  self->_remoteMonitor = nil;
  self->_remoteMonitorConnection = nil;
  self->_minimumActiveSessions = 0;
  self->_activeSessionsCountLock = KSLock::class_()->alloc()->init();
  if (VLApplication::class_()->isMonitorEnabled() && self->respondsToSelector(sel<"_setupForMonitoring">()))
    ks::send<BOOL>(self, sel<"_setupForMonitoring">());
  if (Class manager = velora::classNamed("VLResourceManager"))
    self->setResourceManager(KSAutorelease(ks::send<VLResourceManager*>(ks::send<id>(manager, sel<"alloc">()), sel<"init">())));
  if (id bundle = applicationBundle())
    ks::send<void>(bundle, sel<"initializeObject:fromArchiveNamed:">(), self, str<"Application">());
  self->setPrintsHTMLParserDiagnostics(NO);
  if (VLApplication::class_()->recordingPath())
    if (Class recording = velora::classNamed("VLRecording")) ks::send<id>(recording, sel<"sharedInstance">());
  if (Class modelGroup = velora::classNamed("OVModelGroup"))
    ks::send<void>(modelGroup, sel<"setClassDelegate:">(), ks::classAsObject(self->isa));
  Class jvm = velora::classNamed("KSJavaVirtualMachine");
  if (jvm && self->_resourceManager && ks::send<BOOL>(self->_resourceManager, sel<"_doesRequireJavaVirtualMachine">())) {
    id vm = ks::send<id>(jvm, sel<"defaultVirtualMachine">());
    if (vm && ks::rootFace(vm)->respondsToSelector(sel<"_enableCorrectJavaArchiving:">())) {
      ks::send<void>(vm, sel<"_enableCorrectJavaArchiving:">(), BOOL(YES));
      ks::send<void>(vm, sel<"_enableCorrectJavaUnarchiving:">(), BOOL(YES));
    }
  }
}

VLApplication* init(VLApplication* self, SEL) {
  self = ks::sendSuper<VLApplication*>(&VLApplication::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  _VLKeelsonExtensionsInit();
  _VLHTMLUtilitiesInit();
  self->_currentRunLoop = KSRetain(KSRunLoop::class_()->currentRunLoop());
  self->_isMultiThreadedFlag = NO;
  self->_isMTProtectedFlag = YES;
  self->_timedRunLoopFlag = YES;
  self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
  self->_selfLock->lock();
  self->_selfLock->unlock();
  self->_globalLock = KSLock::class_()->alloc()->init();
  self->_globalLock->lock();
  self->_globalLock->unlock();
  KS_DURING
    initInFrame(self, defaults);
  KS_HANDLER
    // VLApp must not keep naming an application that is being freed.
    if (VLApp == self) VLApplication::class_()->_setApplication(nil);
    KSString* name = localException->name();
    KSString* reason =
        ks::format("<VLApplication>: Cannot initialize because:\n%@", localException->description());
    self->release();
    ks::raiseReason(name, reason);
  KS_ENDHANDLER
  {
    ks::AutoreleasePool pool;
    self->_requestHandlers = KSMutableDictionary::class_()->alloc()->init();
    self->registerRequestHandlers();
  }
  // A subclass overriding a replaced operation is refused.
  KS_DURING
    ks::send<void>(self, sel<"_validateAPI">());
  KS_HANDLER
    if (VLApp == self) VLApplication::class_()->_setApplication(nil);
    self->release();
    localException->raise();
  KS_ENDHANDLER
  return self;
}

void dealloc(VLApplication* self, SEL) {
  self->_dealloc();
  // run made it an observer; the center does not keep it alive.
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRelease(self->_context);
  KSRelease(self->_sessionStore);
  KSRelease(self->_adaptors);
  KSRelease(self->_componentDefinitionCache);
  KSRelease(self->name_);
  if (self->_timer) self->_timer->invalidate();
  KSRelease(self->_timer);
  if (self->_initialTimer) self->_initialTimer->invalidate();
  KSRelease(self->_initialTimer);
  KSRelease(self->_statisticsStore);
  KSRelease(self->_activeSessionsCountLock);
  KSRelease(self->_resourceManager);
  KSRelease(self->_requestHandlers);
  KSRelease(self->_defaultRequestHandler);
  KSRelease(self->_runLoopDate);
  KSRelease(self->_currentRunLoop);
  KSRelease(self->_instanceNumber);
  KSRelease(self->_selfLock);
  KSRelease(self->_globalLock);
  self->_freeVLGlobalElementsTreeTable();
  ks::sendSuper<void>(&VLApplication::_obrt_class, self, sel<"dealloc">());
}

void deallocHook(VLApplication*, SEL) {}

KSString* description(VLApplication* self, SEL) {
  return ks::format(
      "<%@: 0x%x name=%@ adaptors=0x%x sessionStore=0x%x pageCacheSize=%d permanentCacheSize=%d "
      "pageRecreationEnabled=%s pageRefreshOnBacktrackEnabled=%s componentDefinitionCache=0x%x caching=%s "
      "terminating=%s timeOut=%.0f dynamicLoadingEnabled=%s>",
      KSStringFromClass(self->isa), static_cast<const void*>(self), self->name_,
      static_cast<const void*>(self->_adaptors), static_cast<const void*>(self->_sessionStore),
      static_cast<int>(self->_pageCacheSize), static_cast<int>(self->_permanentCacheSize),
      yesNo(self->_pageRecreationEnabled), yesNo(self->_pageRefreshOnBacktrackEnabled),
      static_cast<const void*>(self->_componentDefinitionCache), yesNo(self->isCachingEnabled()),
      yesNo(self->isTerminating()), self->_timeOut, yesNo(self->_isDynamicLoadingEnabled()));
}

// ---- Accessors.

KSString* name(VLApplication* self, SEL) { return self->name_; }

KSString* path(VLApplication*, SEL) {
  id bundle = applicationBundle();
  return bundle ? ks::send<KSString*>(bundle, sel<"path">()) : nil;
}

KSString* baseURL(VLApplication*, SEL) {
  id bundle = applicationBundle();
  return bundle ? ks::send<KSString*>(bundle, sel<"baseURL">()) : nil;
}

// Answered into the caller's pool: a later assignment on another thread
// may let go of the text the instance held.
KSString* number(VLApplication* self, SEL) {
  ks::HeldLock held(velora::applicationLock(self));
  if (!self->_instanceNumber) self->_instanceNumber = KSRetain(str<"-1">());
  return KSAutorelease(KSRetain(self->_instanceNumber));
}

// The old text goes to the caller's pool as well.
void setInstanceNumber(VLApplication* self, SEL, int32_t number) {
  if (number < -1) number = -1;
  ks::HeldLock held(velora::applicationLock(self));
  KSString* old = self->_instanceNumber;
  self->_instanceNumber = KSRetain(number >= 0 ? ks::format("%d", number) : str<"-1">());
  assignedNumber.store(number, std::memory_order_release);
  KSAutorelease(old);
}

KSArray* adaptors(VLApplication* self, SEL) { return self->_adaptors; }

void lock(VLApplication* self, SEL) {
  if (self->adaptorsDispatchRequestsConcurrently()) self->_selfLock->lock();
}

void unlock(VLApplication* self, SEL) {
  if (self->adaptorsDispatchRequestsConcurrently()) self->_selfLock->unlock();
}

void becomesMultiThreaded(VLApplication* self, SEL) { self->_isMultiThreadedFlag = YES; }

void disableDynamicLoading(VLApplication* self, SEL) {
  ks::HeldLock held(velora::applicationLock(self));
  self->_dynamicLoadingEnabled = NO;
}

BOOL isDynamicLoadingEnabled(VLApplication* self, SEL) { return self->_dynamicLoadingEnabled; }

void setContext(VLApplication* self, SEL, VLContext* context) {
  if (context == self->_context) return;
  KSAutorelease(self->_context);
  self->_context = KSRetain(context);
}

std::atomic<bool> warnedContext{false};

// The context of the request in progress when requests are dispatched one
// at a time. The earlier release's access, so its first use warns; with
// concurrent handling no one context is current, and every use raises.
VLContext* currentContext(VLApplication* self, SEL) {
  velora::noteEarlierReleaseUse(self, warnedContext, sel<"context">(),
                                "VLContext instance passed as an argument to your method");
  return self->_context;
}

BOOL isCachingEnabledInstance(VLApplication*, SEL) { return VLApplication::class_()->isCachingEnabled(); }

void setCachingEnabledInstance(VLApplication* self, SEL, BOOL flag) {
  ks::HeldLock held(velora::applicationLock(self));
  VLApplication::class_()->setCachingEnabled(flag);
}

void setPrintsHTMLParserDiagnostics(VLApplication* self, SEL, BOOL flag) {
  ks::HeldLock held(velora::applicationLock(self));
  self->_printsHTMLParserDiagnostics = flag;
  if (Class parser = velora::classNamed("VLHTMLParser")) ks::send<void>(parser, sel<"setDebugging:">(), flag);
}

BOOL printsHTMLParserDiagnostics(VLApplication* self, SEL) { return self->_printsHTMLParserDiagnostics; }

template <auto Field, class T>
void setRetained(VLApplication* self, T* value) {
  ks::HeldLock held(velora::applicationLock(self));
  T*& slot = self->*Field;
  if (slot == value) return;
  KSAutorelease(slot);
  slot = KSRetain(value);
}

void setStatisticsStore(VLApplication* self, SEL, VLStatisticsStore* store) {
  setRetained<&VLApplication::_statisticsStore>(self, store);
}
VLStatisticsStore* statisticsStore(VLApplication* self, SEL) { return self->_statisticsStore; }
void setResourceManager(VLApplication* self, SEL, VLResourceManager* manager) {
  setRetained<&VLApplication::_resourceManager>(self, manager);
}
VLResourceManager* resourceManager(VLApplication* self, SEL) { return self->_resourceManager; }
VLSessionStore* sessionStore(VLApplication* self, SEL) { return self->_sessionStore; }

// ---- Adaptors.

VLAdaptor* adaptorWithNameArguments(VLApplication* self, SEL, KSString* name, KSDictionary* arguments) {
  if (!name) ks::raise(KSInvalidArgumentException, "%@: Name missing for adaptor creation.", self->description());
  Class cls = KSClassFromString(name);
  if (!cls) ks::raise(KSInvalidArgumentException, "%@: Unable to locate class named: %@.", self->description(), name);
  VLAdaptor* adaptor = ks::as<VLAdaptor>(ks::send<id>(cls, sel<"allocWithZone:">(), self->zone()))
                           ->initWithName_arguments(name, arguments);
  KSAutorelease(adaptor);
  if (!self->_isMultiThreadedFlag) self->_isMultiThreadedFlag = adaptor->dispatchesRequestsConcurrently();
  return adaptor;
}

KSMutableDictionary* argsDictionaryWithUserDefaults(VLApplication*, SEL, KSUserDefaults* defaults) {
  KSMutableDictionary* args = KSAutorelease(defaults->dictionaryRepresentation()->mutableCopy());
  auto put = [&](id value, KSString* key) {
    if (!key) return;
    if (value) args->setObject_forKey(value, key);
    else args->removeObjectForKey(key);
  };
  auto meta = VLApplication::class_();
  put(meta->port(), VLPortKey);
  put(meta->adaptor(), VLAdaptorKey);
  put(meta->workerThreadCount(), VLWorkerThreadCountKey);
  put(meta->listenQueueSize(), VLListenQueueSizeKey);
  return args;
}

void initAdaptorsWithUserDefaults(VLApplication* self, SEL, KSUserDefaults* defaults) {
  KSMutableDictionary* args = self->_argsDictionaryWithUserDefaults(defaults);
  KSMutableArray* adaptors = KSMutableArray::class_()->array();
  adaptors->addObject(self->adaptorWithName_arguments(ks::as<KSString>(args->objectForKey(VLAdaptorKey)), args));
  KSArray* additional = VLApplication::class_()->additionalAdaptors();
  for (uint32_t i = 0; i < additional->count(); i++) {
    KSDictionary* element = ks::as<KSDictionary>(additional->objectAtIndex(i));
    adaptors->addObject(
        self->adaptorWithName_arguments(ks::as<KSString>(element->objectForKey(VLAdaptorKey)), element));
  }
  KSRelease(self->_adaptors);
  self->_adaptors = KSArray::class_()->alloc()->initWithArray(adaptors);
}

}  // namespace

namespace velora {

double lastApplicationAccessTime() { return lastAccessTime.load(std::memory_order_relaxed); }
void setLastApplicationAccessTime(double seconds) { lastAccessTime.store(seconds, std::memory_order_relaxed); }

Class classNamed(const char* name) { return KSClassFromString(KSString::class_()->stringWithCString(name)); }

bool inheritsFrom(Class cls, Class base) {
  for (; cls; cls = class_getSuperclass(cls))
    if (cls == base) return true;
  return false;
}

int32_t assignedInstanceNumber() { return assignedNumber.load(std::memory_order_acquire); }

int32_t urlInstanceNumber(VLRequest* request) {
  int32_t own = assignedInstanceNumber();
  if (own >= 0) return own;
  return request ? request->applicationNumber() : -1;
}

id applicationLock(VLApplication* app) {
  return app && app->adaptorsDispatchRequestsConcurrently() ? app->_selfLock : nil;
}

}  // namespace velora

KS_CLASS_DEFINITION(VLApplication, KSObject);
KS_REGISTER_CLASS(VLApplication,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<deallocHook>("_dealloc"),
                      ks::method<description>("description"),
                      ks::method<name>("name"),
                      ks::method<path>("path"),
                      ks::method<baseURL>("baseURL"),
                      ks::method<number>("number"), ks::method<setInstanceNumber>("_setInstanceNumber:"),
                      ks::method<adaptors>("adaptors"),
                      ks::method<lock>("lock"),
                      ks::method<unlock>("unlock"),
                      ks::method<becomesMultiThreaded>("becomesMultiThreaded"),
                      ks::method<touchPrincipalClasses>("_touchPrincipalClasses"),
                      ks::method<disableDynamicLoading>("_disableDynamicLoading"),
                      ks::method<isDynamicLoadingEnabled>("_isDynamicLoadingEnabled"),
                      ks::method<setContext>("_setContext:"), ks::method<currentContext>("context"),
                      ks::method<isCachingEnabledInstance>("isCachingEnabled"),
                      ks::method<setCachingEnabledInstance>("setCachingEnabled:"),
                      ks::method<setPrintsHTMLParserDiagnostics>("setPrintsHTMLParserDiagnostics:"),
                      ks::method<printsHTMLParserDiagnostics>("printsHTMLParserDiagnostics"),
                      ks::method<setStatisticsStore>("setStatisticsStore:"),
                      ks::method<statisticsStore>("statisticsStore"),
                      ks::method<setResourceManager>("setResourceManager:"),
                      ks::method<resourceManager>("resourceManager"),
                      ks::method<sessionStore>("sessionStore"),
                      ks::method<adaptorWithNameArguments>("adaptorWithName:arguments:"),
                      ks::method<argsDictionaryWithUserDefaults>("_argsDictionaryWithUserDefaults:"),
                      ks::method<initAdaptorsWithUserDefaults>("_initAdaptorsWithUserDefaults:"),
                  },
                  {
                      ks::method<alloc>("alloc"),
                      ks::method<application>("application"),
                      ks::method<setApplication>("_setApplication:"),
                      ks::method<applicationClass>("_applicationClass"),
                      ks::method<compiledApplicationClass>("_compiledApplicationClass"),
                      ks::method<componentRequestHandler>("_componentRequestHandler"),
                      ks::method<initialize>("initialize"),
                  },
                  {});
