// The check-out protocol. The mutex is held across a whole check-out or
// check-in, the subclass's restore and save included; a waiting check-out
// gives it up while it waits on the condition, and every check-in wakes all
// waiters, each of which tests the set again. Whatever raises inside gives
// the mutex back, and a restore that raises gives its ID back too, so no
// later request waits for an ID that nobody holds.
#include "velora/server/VLSessionStore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLServerSessionStore.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

using ks::sel;
using ks::str;
using Store = VLSessionStore;

constexpr double kDefaultCheckOutTimeOut = 300;

std::mutex* mutexOf(Store* self) { return static_cast<std::mutex*>(self->_mutex); }
std::condition_variable* conditionOf(Store* self) {
  return static_cast<std::condition_variable*>(self->_sessionCheckedInCondition);
}

double checkOutTimeOutDefault() {
  id value = KSUserDefaults::class_()->standardUserDefaults()->objectForKey(str<"VLSessionCheckOutTimeOut">());
  double seconds = value ? ks::send<double>(value, sel<"doubleValue">()) : 0;
  return seconds > 0 ? seconds : kDefaultCheckOutTimeOut;
}

id init(Store* self, SEL _cmd) {
  self = ks::sendSuper<Store*>(&Store::_obrt_class, self, _cmd);
  if (!self) return nil;
  VLApplication* app = ks::as<VLApplication>(VLApp);
  if (app && app->adaptorsDispatchRequestsConcurrently()) {
    self->_mutex = new std::mutex;
    self->_sessionCheckedInCondition = new std::condition_variable;
    self->_usedIDs = KSMutableSet::class_()->allocWithZone(self->zone())->init();
  }
  self->_checkOutTimeOut = checkOutTimeOutDefault();
  velora::validateAPIOrRelease(self);
  return self;
}

void dealloc(Store* self, SEL _cmd) {
  delete mutexOf(self);
  delete conditionOf(self);
  KSRelease(self->_usedIDs);
  ks::sendSuper<void>(&Store::_obrt_class, self, _cmd);
}

void lock(Store* self, SEL) {
  if (self->_mutex) mutexOf(self)->lock();
}
void unlock(Store* self, SEL) {
  if (self->_mutex) mutexOf(self)->unlock();
}

// Runs step under the mutex; an exception gives the mutex back and goes on.
template <class Step>
auto underMutex(Store* self, Step step) {
  self->lock();
  decltype(step()) result{};
  KS_DURING
    result = step();
  KS_HANDLER
    self->unlock();
    localException->raise();
  KS_ENDHANDLER
  self->unlock();
  return result;
}

// Called with the mutex held.
void checkoutSessionID(Store* self, SEL, KSString* sessionID) {
  if (!self->_usedIDs) return;
  if (self->_usedIDs->containsObject(sessionID)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(self->_checkOutTimeOut);
    std::unique_lock<std::mutex> held(*mutexOf(self), std::adopt_lock);
    while (self->_usedIDs->containsObject(sessionID)) {
      if (conditionOf(self)->wait_until(held, deadline) == std::cv_status::timeout &&
          self->_usedIDs->containsObject(sessionID)) {
        held.release();
        ks::raise(KSGenericException,
                  "%s: a session is still in use by another request after %g seconds; this request gives up",
                  class_getName(self->isa), self->_checkOutTimeOut);
      }
    }
    held.release();
  }
  self->_usedIDs->addObject(sessionID);
}

void checkinSessionID(Store* self, SEL, KSString* sessionID) {
  if (!self->_usedIDs || !sessionID) return;
  self->_usedIDs->removeObject(sessionID);
  conditionOf(self)->notify_all();
}

VLSession* checkOutWithoutLock(Store* self, SEL, KSString* sessionID, VLRequest* request) {
  self->_checkoutSessionID(sessionID);
  VLSession* session = nil;
  KS_DURING
    session = self->restoreSessionWithID_request(sessionID, request);
  KS_HANDLER
    self->_checkinSessionID(sessionID);
    localException->raise();
  KS_ENDHANDLER
  if (!session) {
    self->_checkinSessionID(sessionID);
    return nil;
  }
  // Lives in the caller's pool, so a removal from the store during the
  // request does not free it; then the session's own pool opens above it.
  KSAutorelease(KSRetain(session));
  session->_createAutoreleasePool();
  return session;
}

id checkOut(Store* self, SEL, KSString* sessionID, VLRequest* request) {
  return underMutex(self, [&] { return self->_checkOutSessionWithID_request(sessionID, request); });
}

void checkInWithoutLock(Store* self, SEL, VLContext* context) {
  VLSession* session = context->_session();
  self->saveSessionForContext(context);
  session->_releaseAutoreleasePool();
  // Checked out under the ID it had before a renewal, if any.
  KSString* previous = session->_previousSessionID();
  self->_checkinSessionID(previous ? previous : session->sessionID());
  if (previous) session->_forgetPreviousSessionID();
}

void checkIn(Store* self, SEL, VLContext* context) {
  underMutex(self, [&] {
    self->_checkInSessionForContext(context);
    return 0;
  });
}

void giveBack(Store* self, SEL, VLSession* session) {
  underMutex(self, [&] {
    session->_releaseAutoreleasePool();
    KSString* previous = session->_previousSessionID();
    self->_checkinSessionID(previous ? previous : session->sessionID());
    return 0;
  });
}

VLSession* restore(Store*, SEL, KSString*, VLRequest*) { return nil; }
void save(Store*, SEL, VLContext*) {}

BOOL isCheckedOut(Store* self, SEL, KSString* sessionID) {
  return self->_usedIDs && self->_usedIDs->containsObject(sessionID) ? YES : NO;
}

id serverSessionStore(Class, SEL) {
  return KSAutorelease(VLServerSessionStore::class_()->alloc()->init());
}

}  // namespace

KS_CLASS_DEFINITION(VLSessionStore, KSObject);
KS_REGISTER_CLASS(VLSessionStore,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<lock>("lock"),
                   ks::method<unlock>("unlock"), ks::method<checkOut>("checkOutSessionWithID:request:"),
                   ks::method<checkIn>("checkInSessionForContext:"),
                   ks::method<restore>("restoreSessionWithID:request:"),
                   ks::method<save>("saveSessionForContext:"),
                   ks::method<checkoutSessionID>("_checkoutSessionID:"),
                   ks::method<checkinSessionID>("_checkinSessionID:"),
                   ks::method<checkOutWithoutLock>("_checkOutSessionWithID:request:"),
                   ks::method<checkInWithoutLock>("_checkInSessionForContext:"),
                   ks::method<giveBack>("_giveBackSession:")},
                  {}, {});
KS_REGISTER_CATEGORY(VLSessionStore, _VLPrivate, {ks::method<isCheckedOut>("_isSessionIDCheckedOut:")});
KS_REGISTER_CATEGORY(VLSessionStore, VLSessionStoreCreation, {},
                     {ks::method<serverSessionStore>("serverSessionStore")});
