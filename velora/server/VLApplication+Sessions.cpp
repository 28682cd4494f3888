// The category Sessions of VLApplication: sessions are made from the
// application bundle's "Session" class (scripted, else compiled, else
// VLSession), restored from and saved to the session store, and counted
// while they live. When a session ends while the instance refuses new
// sessions and the count has dropped to the minimum, the instance ends.
// Creation runs under the application's lock; the count has a lock of its
// own, since sessions end on the time-out thread too.
#include <atomic>
#include <mutex>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionIDChannels.h"
#include "velora/server/VLSessionLimits.h"
#include "velora/server/VLSessionStore.h"

extern "C" {
KSString* VLSessionDidCreateNotification = ks::str<"VLSessionDidCreateNotification">();
KSString* VLSessionDidRestoreNotification = ks::str<"VLSessionDidRestoreNotification">();
}

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

std::atomic<bool> forceEndOfEventNotification{true};
std::once_flag warnedCreate, warnedRestore, warnedSave;


VLBundle* applicationBundle() { return ks::as<VLBundle>(velora::applicationBundle()); }

void setSessionStore(App* self, SEL, VLSessionStore* store) {
  ks::HeldLock held(velora::applicationLock(self));
  if (store == self->_sessionStore) return;
  VLSessionStore* old = self->_sessionStore;
  self->_sessionStore = KSRetain(store);
  KSAutorelease(old);
}

Class sessionClass(App*, SEL) {
  VLBundle* bundle = applicationBundle();
  Class compiled = bundle ? bundle->compiledClassWithName_superclass(str<"Session">(), VLSession::class_()) : nil;
  if (!compiled) compiled = VLSession::class_();
  Class scripted = bundle ? bundle->scriptedClassWithName_superclassName(str<"Session">(), KSStringFromClass(compiled))
                          : nil;
  return scripted ? scripted : compiled;
}

id privateCreateSession(App* self, SEL, VLRequest*) {
  Class cls = nil;
  {
    ks::HeldLock held(velora::applicationLock(self));
    cls = ks::send<Class>(self, sel<"_sessionClass">());
  }
  return KSAutorelease(ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"init">()));
}

id createSession(App* self, SEL, VLRequest* request) {
  if (velora::useEarlierRelease(self, warnedCreate, sel<"createSession">(),
                 "/ implement -createSessionForRequest: instead when porting to 4.0 request handling."))
    return ks::send<id>(self, sel<"createSession">());
  return ks::send<id>(self, sel<"_createSessionForRequest:">(), request);
}

VLSession* initializeSession(App* self, SEL, VLContext* context) {
  ks::HeldLock held(velora::applicationLock(self));
  if (self->isRefusingNewSessions()) self->_refuseThisRequest = YES;
  int live = ks::send<int>(self, sel<"_incrementActiveSessionCount">());
  if (int limit = vl::maximumSessions(); limit > 0 && live > limit) {
    ks::send<int>(self, sel<"_decrementActiveSessionCount">());
    ks::raise(VLSessionLimitException, "%@: %d sessions live, no new one.", self, limit);
  }
  VLSession* session = ks::send<VLSession*>(self, sel<"createSessionForRequest:">(), context->request());
  if (!session) {
    ks::send<int>(self, sel<"_decrementActiveSessionCount">());
    ks::raise(KSGenericException, "%@: Unable to create new session.", self);
  }
  context->_setSession(session);
  session->_awakeInContext(context);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(VLSessionDidCreateNotification,
                                                                                session);
  return session;
}

VLSession* privateRestoreSession(App* self, SEL, KSString* sessionID, VLContext* context) {
  if (!self->_sessionStore)
    ks::raise(KSInternalInconsistencyException, "%@: Session store missing when trying to restore session.", self);
  VLSession* session = self->_sessionStore->checkOutSessionWithID_request(sessionID, context->request());
  // An ID that came by a way its session does not send it counts as none.
  if (session && !vl::sessionTakesIDFromRequest(session, sessionID, context->request())) {
    self->_sessionStore->_giveBackSession(session);
    context->_setSessionIDRefused(YES);
    session = nil;
  }
  if (session) {
    context->_setSession(session);
    session->_awakeInContext(context);
  }
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(VLSessionDidRestoreNotification,
                                                                                session);
  return session;
}

VLSession* restoreSession(App* self, SEL, KSString* sessionID, VLContext* context) {
  context->_setRequestSessionID(sessionID);
  VLSession* session = nil;
  KS_DURING
    if (velora::useEarlierRelease(self, warnedRestore, sel<"restoreSession">(),
                   "/ implement -restoreSessionWithID:inContext: instead when porting to 4.0 request handling."))
      session = ks::send<VLSession*>(self, sel<"restoreSession">());
    else
      session = ks::send<VLSession*>(self, sel<"_restoreSessionWithID:inContext:">(), sessionID, context);
  KS_HANDLER
    context->_setRequestSessionID(nil);
    localException->raise();
  KS_ENDHANDLER
  context->_setRequestSessionID(nil);
  return session;
}

void privateSaveSession(App* self, SEL, VLContext* context) {
  VLSession* session = context->_session();
  if (!session) return;
  if (!self->_sessionStore)
    ks::raise(KSInternalInconsistencyException, "%@: Session store missing when trying to save session with ID '%@'.",
              self, session->sessionID());
  session->_sleepInContext(nil);
  // One pass of this thread's loop delivers what was queued for the end of
  // the event before another request may take the session. It never waits:
  // a worker's loop has nothing else to run.
  if (forceEndOfEventNotification.load())
    KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->date());
  self->_sessionStore->checkInSessionForContext(context);
  context->_setSession(nil);
}

void saveSession(App* self, SEL, VLContext* context) {
  VLSession* session = context->_session();
  if (session && velora::useEarlierRelease(self, warnedSave, sel<"saveSession:">(),
                            "/ implement -saveSessionForContext: instead when porting to 4.0 request handling.")) {
    ks::send<void>(self, sel<"saveSession:">(), session);
    return;
  }
  ks::send<void>(self, sel<"_saveSessionForContext:">(), context);
}

void finishInitializingSession(App* self, SEL, VLSession* session) {
  ks::HeldLock held(velora::applicationLock(self));
  if (VLBundle* bundle = applicationBundle()) bundle->initializeObject_fromArchiveNamed(session, str<"Session">());
}

int privateActiveSessionsCount(App* self, SEL) {
  ks::HeldLock held(self->_activeSessionsCountLock);
  return self->_activeSessionsCount;
}

int incrementActiveSessionCount(App* self, SEL) {
  ks::HeldLock held(self->_activeSessionsCountLock);
  return ++self->_activeSessionsCount;
}

int decrementActiveSessionCount(App* self, SEL) {
  ks::HeldLock held(self->_activeSessionsCountLock);
  if (self->_activeSessionsCount > 0) self->_activeSessionsCount--;
  return self->_activeSessionsCount;
}

void discountTerminatedSession(App* self, SEL) {
  int count = ks::send<int>(self, sel<"_decrementActiveSessionCount">());
  if (self->isRefusingNewSessions() && count <= self->_minimumActiveSessions && self->_shouldKill()) {
    self->logWithFormat(str<"VLApplication: refusing new clients and below min active session threshold">());
    self->logWithFormat(str<"VLApplication: about to terminate...">());
    self->terminate();
  }
}

void setForceEndOfEvent(Class, SEL, BOOL flag) { forceEndOfEventNotification = flag != NO; }

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, Sessions,
                     {ks::method<setSessionStore>("setSessionStore:"), ks::method<sessionClass>("_sessionClass"),
                      ks::method<createSession>("createSessionForRequest:"),
                      ks::method<privateCreateSession>("_createSessionForRequest:"),
                      ks::method<initializeSession>("_initializeSessionInContext:"),
                      ks::method<restoreSession>("restoreSessionWithID:inContext:"),
                      ks::method<privateRestoreSession>("_restoreSessionWithID:inContext:"),
                      ks::method<saveSession>("saveSessionForContext:"),
                      ks::method<privateSaveSession>("_saveSessionForContext:"),
                      ks::method<finishInitializingSession>("_finishInitializingSession:"),
                      ks::method<privateActiveSessionsCount>("_activeSessionsCount"),
                      ks::method<incrementActiveSessionCount>("_incrementActiveSessionCount"),
                      ks::method<decrementActiveSessionCount>("_decrementActiveSessionCount"),
                      ks::method<discountTerminatedSession>("_discountTerminatedSession")},
                     {ks::method<setForceEndOfEvent>("_setForceEndOfEventNotificationBeforeUnlocking:")});
