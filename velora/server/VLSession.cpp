// VLSession's life: creation with a fresh long unique ID, the time-out,
// termination (once), languages, component state, the default editing
// context, and joining and leaving a request. Every session, however it was
// made (init, the designated initialiser, unarchiving), is counted once when
// it starts and uncounted when it is freed.
#include "velora/server/VLSession.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLUniqueIDGenerator.h"

extern "C" {
KSString* VLSessionDidTimeOutNotification = ks::str<"VLSessionDidTimeOutNotification">();
}

namespace {

using ks::sel;
using ks::str;

// Responses whose descriptions a session keeps.
constexpr uint32_t kDescribedResponses = 50;

// Changed under _OVGlobalStaticLock, which is null while the process has
// one thread; atomic as well, so reads without the lock see whole values.
std::atomic<int> allocatedSessions{0};

int countSession(int delta) {
  ov::HeldSpinLock held(_OVGlobalStaticLock);
  return allocatedSessions.fetch_add(delta) + delta;
}

VLApplication* app() { return ks::as<VLApplication>(VLApp); }
id statisticsStore() { return ks::send<id>(VLApp, sel<"statisticsStore">()); }
BOOL appLocksEditingContexts() { return VLApplication::class_()->_lockDefaultEditingContext(); }

void initialize(Class self, SEL) {
  if (self != VLSession::class_()) return;
  _OVInitGlobalRetainLock();
  // Sessions are archived with their editing contexts.
  OVEditingContext::class_()->setUsesContextRelativeEncoding(YES);
}

// ---- Creation.

id init(VLSession* self, SEL _cmd) {
  self = ks::sendSuper<VLSession*>(&VLSession::_obrt_class, self, _cmd);
  if (!self) return nil;
  self->setTimeOut(VLApplication::class_()->sessionTimeOut()->intValue());
  return self->_initWithSessionID(VLUniqueIDGenerator::class_()->sharedInstance()->longUniqueID());
}

void initInFrame(VLSession* self, KSString* sessionID) {
  if (!sessionID)
    ks::raise(KSInvalidArgumentException, "<VLSession>: No session ID provided for initialization.");
  // A subclass overriding a replaced operation is refused.
  ks::send<void>(self, sel<"_validateAPI">());
  self->_sessionID = sessionID->copyWithZone(self->zone());
  self->contextCounter_ = 0;
  self->requestCounter_ = 0;
  self->_distributionEnabled = NO;
  self->_cookieRVEnabled = NO;
  self->_URLRVEnabled = YES;
  self->_terminating = NO;
  self->allowedToViewStatistics_ = NO;
  if (id store = statisticsStore()) {
    self->birthDate_ = KSRetain(KSDate::class_()->date());
    self->_stats = KSMutableArray::class_()->allocWithZone(self->zone())->init();
    ks::send<void>(store, sel<"_applicationCreatedSession:">(), self);
  }
  ks::send<void>(VLApp, sel<"_finishInitializingSession:">(), self);
}

id initWithSessionID(VLSession* self, SEL, KSString* sessionID) {
  countSession(1);
  KS_DURING
    initInFrame(self, sessionID);
  KS_HANDLER
    KSRelease(self);
    ks::raiseReason(localException->name(),
                    ks::format("<VLSession>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  return self;
}

void dealloc(VLSession* self, SEL _cmd) {
  int remaining = countSession(-1);
  VLApplication::class_()->_debugWithFormat(str<"<%@ 0x%x> (%@) deallocated. Allocated sessions remaining: %d">(),
                                            KSStringFromClass(self->getClass()), static_cast<const void*>(self),
                                            self->_sessionID, remaining);
  self->_dealloc();
  KSRelease(self->_sessionID);
  KSRelease(self->previousSessionID_);
  KSRelease(self->_contextArrayStack);
  KSRelease(self->_contextRecords);
  KSRelease(self->_editingContext);
  KSRelease(self->_languages);
  KSRelease(self->_componentState);
  KSRelease(self->birthDate_);
  KSRelease(self->_stats);
  KSRelease(self->_formattedStats);
  KSRelease(self->_currentContext);
  KSRelease(self->_permanentPageCache);
  KSRelease(self->_permanentContextIDArray);
  ks::sendSuper<void>(&VLSession::_obrt_class, self, _cmd);
}

void privateDealloc(VLSession*, SEL) {}

KSString* sessionID(VLSession* self, SEL) { return self->_sessionID; }

void renewSessionID(VLSession* self, SEL) {
  KSString* fresh = VLUniqueIDGenerator::class_()->sharedInstance()->longUniqueID()->copyWithZone(self->zone());
  // The store knows the session by the ID it had when checked out.
  if (!self->previousSessionID_) self->previousSessionID_ = self->_sessionID;
  else KSAutorelease(self->_sessionID);  // a caller may still hold the ID it read
  self->_sessionID = fresh;
}

KSString* previousSessionID(VLSession* self, SEL) { return self->previousSessionID_; }
void forgetPreviousSessionID(VLSession* self, SEL) {
  KSAutorelease(self->previousSessionID_);
  self->previousSessionID_ = nil;
}

const char* yesNo(BOOL flag) { return flag ? "YES" : "NO"; }

KSString* description(VLSession* self, SEL) {
  return KSString::class_()->stringWithFormat(
      str<"<%@: 0x%x sessionID=%@ timeOut=%.0f terminating=%s contextArrayStack=0x%x contextPageInfos=0x%x "
          "editingContext=0x%x languages=%@ componentState=0x%x currentContext=0x%x distributionEnabled=%s "
          "cookieRendezVousEnabled=%s URLRendezVousEnabled=%s>">(),
      KSStringFromClass(self->getClass()), static_cast<const void*>(self), self->_sessionID, self->_timeOut,
      yesNo(self->_terminating), static_cast<const void*>(self->_contextArrayStack),
      static_cast<const void*>(self->_contextRecords), static_cast<const void*>(self->_editingContext),
      self->_languages, static_cast<const void*>(self->_componentState),
      static_cast<const void*>(self->_currentContext), yesNo(self->_distributionEnabled),
      yesNo(self->_cookieRVEnabled), yesNo(self->_URLRVEnabled));
}

// ---- How the IDs travel.

void setStoresIDsInURLs(VLSession* self, SEL, BOOL flag) {
  if (self->_URLRVEnabled == flag) return;
  self->_URLRVEnabled = flag;
  self->_currentContext->_synchronizeForDistribution();
}
BOOL storesIDsInURLs(VLSession* self, SEL) { return self->_URLRVEnabled; }
void setStoresIDsInCookies(VLSession* self, SEL, BOOL flag) { self->_cookieRVEnabled = flag; }
BOOL storesIDsInCookies(VLSession* self, SEL) { return self->_cookieRVEnabled; }
void setDistributionEnabled(VLSession* self, SEL, BOOL flag) {
  if (self->_distributionEnabled == flag) return;
  self->_distributionEnabled = flag;
  self->_currentContext->_synchronizeForDistribution();
}
BOOL isDistributionEnabled(VLSession* self, SEL) { return self->_distributionEnabled; }

// ---- VLTermination.

void terminate(VLSession* self, SEL) {
  if (self->_terminating) return;
  self->_terminating = YES;
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(VLSessionDidTimeOutNotification,
                                                                             self->_sessionID);
  ks::send<void>(VLApp, sel<"_discountTerminatedSession">());
  ks::send<void>(statisticsStore(), sel<"_sessionTerminating:">(), self);
}

BOOL isTerminating(VLSession* self, SEL) { return self->_terminating; }

void setTimeOut(VLSession* self, SEL, double seconds) {
  if (seconds == 0) {
    // Never: the distance to the distant future (a distant date answers its
    // own interval to any date, so the two are subtracted here).
    seconds = KSDate::class_()->distantFuture()->timeIntervalSinceReferenceDate() -
              KSDate::class_()->date()->timeIntervalSinceReferenceDate();
  }
  self->_timeOut = seconds;
}
double timeOut(VLSession* self, SEL) { return self->_timeOut; }

// ---- VLLocalization and VLComponentStateManagement.

void setLanguages(VLSession* self, SEL, KSArray* languages) {
  KSArray* copy = ks::as<KSArray>(ks::rootFace(languages)->copyWithZone(self->zone()));
  KSRelease(self->_languages);
  self->_languages = copy;
}

KSArray* languages(VLSession* self, SEL) {
  if (!self->_languages) {
    KSArray* browser = self->_currentContext->request()->browserLanguages();
    if (browser) self->setLanguages(browser);
  }
  return self->_languages;
}

void setObjectForKey(VLSession* self, SEL, id object, KSString* key) {
  if (!self->_componentState)
    self->_componentState = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  self->_componentState->setObject_forKey(object, key);
}
id objectForKey(VLSession* self, SEL, KSString* key) { return self->_componentState->objectForKey(key); }
void removeObjectForKey(VLSession* self, SEL, KSString* key) { self->_componentState->removeObjectForKey(key); }

// ---- VLOrventObjects.

void lockEditingContextIfAsked(VLSession* self) {
  if (self->_editingContext && !self->_hasSessionLockedEditingContext && appLocksEditingContexts()) {
    self->_editingContext->lock();
    self->_hasSessionLockedEditingContext = YES;
  }
}

OVEditingContext* defaultEditingContext(VLSession* self, SEL) {
  if (!self->_editingContext) {
    self->_editingContext = OVEditingContext::class_()->allocWithZone(self->zone())->init();
    lockEditingContextIfAsked(self);
  }
  return self->_editingContext;
}

void setDefaultEditingContext(VLSession* self, SEL, OVEditingContext* context) {
  if (self->_editingContext)
    ks::raiseReason(KSGenericException,
                    ks::format("%@: Cannot use -setDefaultEditingContext: once the defaultEditingContext exists.",
                               KSStringFromClass(self->getClass())));
  self->_editingContext = KSRetain(context);
  lockEditingContextIfAsked(self);
}

// ---- VLRequestHandling.

VLContext* context(VLSession* self, SEL) {
  if (!self->_currentContext)
    self->_debugWithString(str<"[VLSession context] evaluates to nil. You may be trying to get the context object "
                               "from an archived session object. there is no context object outside of the "
                               "request-response loop.">());
  return self->_currentContext;
}

void awakeHook(VLSession*, SEL) {}
void sleepHook(VLSession*, SEL) {}

// A request phase passed to the page element with the page component as
// the current component; it is cleared again also when the phase raises.
template <class Phase>
auto throughPage(VLContext* context, Phase phase) {
  context->_setCurrentComponent(context->_pageComponent());
  decltype(phase(nil)) result{};
  KS_DURING
    result = phase(reinterpret_cast<id>(context->_pageElement()));  // an element is an object
  KS_HANDLER
    context->_setCurrentComponent(nil);
    localException->raise();
  KS_ENDHANDLER
  context->_setCurrentComponent(nil);
  return result;
}

void takeValues(VLSession*, SEL, VLRequest* request, VLContext* context) {
  throughPage(context, [&](id page) {
    ks::send<void>(page, sel<"takeValuesFromRequest:inContext:">(), request, context);
    return 0;
  });
}

id invokeAction(VLSession*, SEL, VLRequest* request, VLContext* context) {
  return throughPage(context,
                     [&](id page) { return ks::send<id>(page, sel<"invokeActionForRequest:inContext:">(), request, context); });
}

void appendToResponse(VLSession* self, SEL, VLResponse* response, VLContext* context) {
  throughPage(context, [&](id page) {
    ks::send<void>(page, sel<"appendToResponse:inContext:">(), response, context);
    return 0;
  });
  self->_appendCookieToResponse(response);
  id store = statisticsStore();
  if (!store) return;
  ks::send<void>(store, sel<"recordStatisticsForResponse:inContext:">(), response, context);
  // Only the first responses of a session are described and logged.
  if (!self->_stats || self->_stats->count() >= kDescribedResponses) return;
  KSString* text = ks::send<KSString*>(store, sel<"descriptionForResponse:inContext:">(), response, context);
  if (!text) return;
  self->_stats->addObject(text);
  if (!ks::send<id>(store, sel<"logFile">())) return;
  KSString* line = ks::send<KSString*>(store, sel<"formatDescription:forResponse:inContext:">(), text, response, context);
  if (!line) return;
  if (!self->_formattedStats)
    self->_formattedStats = KSMutableString::class_()->allocWithZone(self->zone())->init();
  self->_formattedStats->appendString(line);
}

// ---- Joining and leaving a request.

void setContext(VLSession* self, SEL, VLContext* context) {
  if (context == self->_currentContext) return;
  VLContext* old = self->_currentContext;
  self->_currentContext = KSRetain(context);
  KSAutorelease(old);
}

void awakeInContext(VLSession* self, SEL, VLContext* context) {
  self->_setContext(context);
  if (velora::contextCountersAdvance()) self->contextCounter_++;
  self->requestCounter_++;
  lockEditingContextIfAsked(self);
  self->awake();
}

void sleepInContext(VLSession* self, SEL, VLContext*) {
  self->sleep();
  if (self->_hasSessionLockedEditingContext) {
    self->_editingContext->unlock();
    self->_hasSessionLockedEditingContext = NO;
  }
  self->_setContext(nil);
}

int32_t contextCounter(VLSession* self, SEL) { return self->contextCounter_; }
int32_t requestCounter(VLSession* self, SEL) { return self->requestCounter_; }
void contextDidIncrementContextID(VLSession* self, SEL) {
  if (velora::contextCountersAdvance()) self->contextCounter_++;
}

void createAutoreleasePool(VLSession* self, SEL) {
  self->_autoreleasePool = KSAutoreleasePool::class_()->alloc()->init();
}

void releaseAutoreleasePool(VLSession* self, SEL) {
  KSAutoreleasePool* pool = self->_autoreleasePool;
  self->_autoreleasePool = nil;
  KSRelease(pool);
}

// ---- Statistics and debugging.

KSArray* statistics(VLSession* self, SEL) { return self->_stats; }
KSDate* birthDate(VLSession* self, SEL) { return self->birthDate_; }
KSString* formattedStatistics(VLSession* self, SEL) { return self->_formattedStats; }
void allowToViewStatistics(VLSession* self, SEL) { self->allowedToViewStatistics_ = YES; }
BOOL allowedToViewStatistics(VLSession* self, SEL) { return self->allowedToViewStatistics_; }

void debugWithFormat(VLSession*, SEL, KSString* format, KSArgList arguments) {
  app()->_debugWithFormat_arguments(format, arguments);
}
void debugWithString(VLSession*, SEL, KSString* message) { app()->_debugWithString(message); }

}  // namespace

namespace velora {

int allocatedSessionCount() { return allocatedSessions.load(); }

void countUnarchivedSession() { countSession(1); }

}  // namespace velora

KS_CLASS_DEFINITION(VLSession, KSObject);
KS_REGISTER_CLASS(VLSession,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<sessionID>("sessionID"),
                   ks::method<renewSessionID>("renewSessionID"),
                   ks::method<previousSessionID>("_previousSessionID"),
                   ks::method<forgetPreviousSessionID>("_forgetPreviousSessionID"),
                   ks::method<description>("description"), ks::method<privateDealloc>("_dealloc"),
                   ks::method<setStoresIDsInURLs>("setStoresIDsInURLs:"),
                   ks::method<storesIDsInURLs>("storesIDsInURLs"),
                   ks::method<setStoresIDsInCookies>("setStoresIDsInCookies:"),
                   ks::method<storesIDsInCookies>("storesIDsInCookies"),
                   ks::method<setDistributionEnabled>("setDistributionEnabled:"),
                   ks::method<isDistributionEnabled>("isDistributionEnabled")},
                  {ks::method<initialize>("initialize")}, {});
KS_REGISTER_CATEGORY(VLSession, VLSessionInternals, {ks::method<initWithSessionID>("_initWithSessionID:")});
KS_REGISTER_CATEGORY(VLSession, VLTermination,
                     {ks::method<terminate>("terminate"), ks::method<isTerminating>("isTerminating"),
                      ks::method<setTimeOut>("setTimeOut:"), ks::method<timeOut>("timeOut")});
KS_REGISTER_CATEGORY(VLSession, VLLocalization,
                     {ks::method<setLanguages>("setLanguages:"), ks::method<languages>("languages")});
KS_REGISTER_CATEGORY(VLSession, VLComponentStateManagement,
                     {ks::method<setObjectForKey>("setObject:forKey:"), ks::method<objectForKey>("objectForKey:"),
                      ks::method<removeObjectForKey>("removeObjectForKey:")});
KS_REGISTER_CATEGORY(VLSession, VLOrventObjects,
                     {ks::method<defaultEditingContext>("defaultEditingContext"),
                      ks::method<setDefaultEditingContext>("setDefaultEditingContext:")});
KS_REGISTER_CATEGORY(VLSession, VLRequestHandling,
                     {ks::method<context>("context"), ks::method<awakeHook>("awake"), ks::method<sleepHook>("sleep"),
                      ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")});
KS_REGISTER_CATEGORY(VLSession, VLPageManagementPrivate,
                     {ks::method<awakeInContext>("_awakeInContext:"), ks::method<sleepInContext>("_sleepInContext:"),
                      ks::method<setContext>("_setContext:"), ks::method<contextCounter>("_contextCounter"),
                      ks::method<requestCounter>("_requestCounter"),
                      ks::method<contextDidIncrementContextID>("_contextDidIncrementContextID"),
                      ks::method<createAutoreleasePool>("_createAutoreleasePool"),
                      ks::method<releaseAutoreleasePool>("_releaseAutoreleasePool")});
KS_REGISTER_CATEGORY(VLSession, VLStatistics, {ks::method<statistics>("statistics")});
KS_REGISTER_CATEGORY(VLSession, VLStatisticsManagementPrivate,
                     {ks::method<birthDate>("_birthDate"), ks::method<formattedStatistics>("_formattedStatistics"),
                      ks::method<allowToViewStatistics>("_allowToViewStatistics"),
                      ks::method<allowedToViewStatistics>("_allowedToViewStatistics")});
KS_REGISTER_CATEGORY(VLSession, VLSessionDebugging, {ks::method<debugWithFormat>("debugWithFormat:")});
KS_REGISTER_CATEGORY(VLSession, VLSessionDebuggingPrivate, {ks::method<debugWithString>("_debugWithString:")});
