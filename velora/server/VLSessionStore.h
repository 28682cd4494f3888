// VLSessionStore, where sessions wait between requests, and the protocol
// that hands each session to one request at a time: a request checks its
// session out by ID, works with it, and checks it back in on the same
// thread. Keeping sessions is the subclass's (restoreSessionWithID:request:,
// saveSessionForContext:); VLServerSessionStore keeps them in memory.
//
// While the application dispatches requests concurrently when the store is
// made, a mutex guards every check-out, check-in and removal, and a set
// holds the IDs checked out now: a second request for one of them waits on
// a condition until the first checks the session in. The wait is bounded by
// the user default "VLSessionCheckOutTimeOut" (seconds, 300 when absent or
// not above 0): past it the check-out raises and the session stays with the
// request that holds it. Without concurrent dispatch there is no mutex, no
// set and no waiting.
//
//   VLSession* session = store->checkOutSessionWithID_request(sessionID, request);   // nil: unknown
//   ... the request works with the session ...
//   store->checkInSessionForContext(context);                                       // same thread
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableSet;
struct KSString;
struct VLContext;
struct VLRequest;
struct VLSession;

struct VLSessionStore : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased VLServerSessionStore (category VLSessionStoreCreation).
    VLSessionStore* serverSessionStore() { return ks::send<VLSessionStore*>(this, ks::sel<"serverSessionStore">()); }
  };
  KS_CLASS_FACE(VLSessionStore)

  KSMutableSet* _usedIDs;            // IDs checked out now; nil without concurrent dispatch
  void* _mutex;                      // a std::mutex, or null
  void* _sessionCheckedInCondition;  // a std::condition_variable, or null
  double _checkOutTimeOut;           // seconds a check-out waits for a checked-out ID

  // The mutex, when there is one.
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  // The session restored under sessionID, or nil (its ID is then free again at once).
  VLSession* checkOutSessionWithID_request(KSString* sessionID, VLRequest* request) {
    return ks::send<VLSession*>(this, ks::sel<"checkOutSessionWithID:request:">(), sessionID, request);
  }
  // Saves the context's session and frees its ID.
  void checkInSessionForContext(VLContext* context) {
    ks::send<void>(this, ks::sel<"checkInSessionForContext:">(), context);
  }
  // The subclass's part: the base store restores nothing and saves nothing.
  VLSession* restoreSessionWithID_request(KSString* sessionID, VLRequest* request) {
    return ks::send<VLSession*>(this, ks::sel<"restoreSessionWithID:request:">(), sessionID, request);
  }
  void saveSessionForContext(VLContext* context) { ks::send<void>(this, ks::sel<"saveSessionForContext:">(), context); }
  // The steps without the mutex.
  void _checkoutSessionID(KSString* sessionID) { ks::send<void>(this, ks::sel<"_checkoutSessionID:">(), sessionID); }
  void _checkinSessionID(KSString* sessionID) { ks::send<void>(this, ks::sel<"_checkinSessionID:">(), sessionID); }
  VLSession* _checkOutSessionWithID_request(KSString* sessionID, VLRequest* request) {
    return ks::send<VLSession*>(this, ks::sel<"_checkOutSessionWithID:request:">(), sessionID, request);
  }
  void _checkInSessionForContext(VLContext* context) {
    ks::send<void>(this, ks::sel<"_checkInSessionForContext:">(), context);
  }
  // Gives a checked-out session back unchanged, without saving it: the
  // request it was checked out for may not use it.
  void _giveBackSession(VLSession* session) { ks::send<void>(this, ks::sel<"_giveBackSession:">(), session); }
  // Always NO without concurrent dispatch (category _VLPrivate).
  BOOL _isSessionIDCheckedOut(KSString* sessionID) {
    return ks::send<BOOL>(this, ks::sel<"_isSessionIDCheckedOut:">(), sessionID);
  }
};
