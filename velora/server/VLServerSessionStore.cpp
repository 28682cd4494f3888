// The in-memory store. Every operation here runs under the store's mutex
// (the check-out protocol holds it around restore and save, the time-out
// manager around removeSessionWithID:), so the dictionary needs no lock of
// its own.
#include "velora/server/VLServerSessionStore.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionLimits.h"
#include "velora/server/VLSessionTimeOutManager.h"

namespace {

using ks::sel;
using ks::str;
using Store = VLServerSessionStore;

id init(Store* self, SEL _cmd) {
  self = ks::sendSuper<Store*>(&Store::_obrt_class, self, _cmd);
  if (!self) return nil;
  self->_sessions = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  self->_timeOut_manager = VLSessionTimeOutManager::class_()->allocWithZone(self->zone())->init();
  self->_timeOut_manager->setCallBack_target(sel<"removeSessionWithID:">(), self);
  return self;
}

void dealloc(Store* self, SEL _cmd) {
  self->_timeOut_manager->removeCallBack();
  KSRelease(self->_sessions);
  KSRelease(self->_timeOut_manager);
  ks::sendSuper<void>(&Store::_obrt_class, self, _cmd);
}

KSString* description(Store* self, SEL) {
  return KSString::class_()->stringWithFormat(str<"<%@: 0x%x _sessions=0x%x manager=0x%x">(),
                                              KSStringFromClass(self->getClass()), static_cast<const void*>(self),
                                              static_cast<const void*>(self->_sessions),
                                              static_cast<const void*>(self->_timeOut_manager));
}

VLSession* restore(Store* self, SEL, KSString* sessionID, VLRequest*) {
  return ks::as<VLSession>(self->_sessions->objectForKey(sessionID));
}

void save(Store* self, SEL, VLContext* context) {
  VLSession* session = context->_session();
  if (!session)
    ks::raiseReason(KSInvalidArgumentException,
                    ks::format("%@: Cannot save session because the current context has no session.",
                               self->description()));
  BOOL terminating = session->isTerminating();
  session->setDistributionEnabled(terminating);
  KSString* sessionID = session->sessionID();
  // Renewed during the request: the old ID reaches nothing from now on.
  if (KSString* previous = session->_previousSessionID()) {
    if (self->_sessions->objectForKey(previous) == session) self->_sessions->removeObjectForKey(previous);
    self->_timeOut_manager->removeTimeOutForSessionWithID(previous);
  }
  if (terminating) {
    self->_sessions->removeObjectForKey(sessionID);
    return;
  }
  // A session comes back to the store after every request it served: it is
  // filed again only when it is not the one already filed under its ID.
  if (self->_sessions->objectForKey(sessionID) != session) self->_sessions->setObject_forKey(session, sessionID);
  // One that served a single request may never see a second: it leaves sooner.
  double timeOut = session->timeOut();
  double single = vl::singleRequestSessionTimeOut();
  if (single > 0 && session->_requestCounter() <= 1 && single < timeOut) timeOut = single;
  self->_timeOut_manager->updateTimeOutForSessionWithID_timeOut(sessionID, timeOut);
}

VLSession* removeSessionWithID(Store* self, SEL, KSString* sessionID) {
  if (self->_isSessionIDCheckedOut(sessionID)) return nil;
  VLSession* session = ks::as<VLSession>(self->_sessions->objectForKey(sessionID));
  if (!session) return nil;
  KSAutorelease(KSRetain(session));
  self->_sessions->removeObjectForKey(sessionID);
  return session;
}

}  // namespace

KS_CLASS_DEFINITION(VLServerSessionStore, VLSessionStore);
KS_REGISTER_CLASS(VLServerSessionStore,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<description>("description"),
                   ks::method<restore>("restoreSessionWithID:request:"), ks::method<save>("saveSessionForContext:"),
                   ks::method<removeSessionWithID>("removeSessionWithID:")},
                  {}, {});
