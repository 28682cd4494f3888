// VLSession, one user's session with the application: its unique ID (a
// long VLUniqueIDGenerator ID), a time-out after which the store drops it,
// the user's languages, component state, a default editing context, and
// how its ID travels: in URLs (the default), in the cookies "vlsid" and
// "vlinst", or both. A session serves one request at a time (the store
// checks it out for that request), so its own state takes no lock; the
// count of live sessions changes under _OVGlobalStaticLock and the cookie
// path, computed once for the process, under the application's lock.
// Applications subclass it for their own per-user state.
//
//   session->setStoresIDsInCookies(YES);   // IDs also travel in cookies
//   session->setTimeOut(600);              // 0 means never
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSAutoreleasePool;
struct KSDate;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSMutableString;
struct KSString;
struct OVEditingContext;
struct VLComponent;
struct VLContext;
struct VLRequest;
struct VLResponse;

struct VLSession : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The class-wide count of requests to stop context counters (read under the application's lock).
    int __counterIncrementingEnabledFlag() {
      return ks::send<int>(this, ks::sel<"__counterIncrementingEnabledFlag">());
    }
    // YES takes one stop request back, NO adds one; logs the new count.
    void __setContextCounterIncrementingEnabled(BOOL flag) {
      ks::send<void>(this, ks::sel<"__setContextCounterIncrementingEnabled:">(), flag);
    }
  };
  KS_CLASS_FACE(VLSession)

  KSString* _sessionID;
  KSString* previousSessionID_;          // _previousSessionID: the ID the store files it under while a renewal waits for the check-in
  KSAutoreleasePool* _autoreleasePool;   // open while checked out for a request
  double _timeOut;                       // seconds
  KSMutableArray* _contextArrayStack;    // the page cache's context arrays
  KSMutableDictionary* _contextRecords;  // the page cache's records by context ID
  OVEditingContext* _editingContext;     // made on first use
  KSArray* _languages;                   // from the browser on first use
  KSMutableDictionary* _componentState;  // made on first use
  KSDate* birthDate_;                    // _birthDate: only with a statistics store
  KSMutableArray* _stats;                // descriptions of the first 50 responses
  KSMutableString* _formattedStats;      // their access-log lines
  VLContext* _currentContext;            // nil between requests
  KSMutableDictionary* _permanentPageCache;
  KSMutableArray* _permanentContextIDArray;
  int32_t contextCounter_;               // _contextCounter: the context ID of the following transaction
  int32_t requestCounter_;               // _requestCounter
  BOOL allowedToViewStatistics_;         // _allowedToViewStatistics
  BOOL _terminating;
  BOOL _distributionEnabled;
  BOOL _cookieRVEnabled;
  BOOL _URLRVEnabled;
  BOOL _hasSessionLockedEditingContext;

  // ---- Identity (_initWithSessionID: is the designated initialiser).
  VLSession* _initWithSessionID(KSString* sessionID) {
    return ks::send<VLSession*>(this, ks::sel<"_initWithSessionID:">(), sessionID);
  }
  KSString* sessionID() { return ks::send<KSString*>(this, ks::sel<"sessionID">()); }
  // Gives the session a fresh ID, keeping its state; at its check-in the
  // store files it under the new ID only, so the old one reaches nothing.
  // Call it during a request of the session, at log-in: an ID planted
  // before (a link naming it, while IDs travel in URLs) then names nothing.
  void renewSessionID() { ks::send<void>(this, ks::sel<"renewSessionID">()); }
  // The ID before the renewals of the current request, or nil (for stores).
  KSString* _previousSessionID() { return ks::send<KSString*>(this, ks::sel<"_previousSessionID">()); }
  void _forgetPreviousSessionID() { ks::send<void>(this, ks::sel<"_forgetPreviousSessionID">()); }

  // ---- How the IDs travel.
  void setStoresIDsInURLs(BOOL flag) { ks::send<void>(this, ks::sel<"setStoresIDsInURLs:">(), flag); }
  BOOL storesIDsInURLs() { return ks::send<BOOL>(this, ks::sel<"storesIDsInURLs">()); }
  void setStoresIDsInCookies(BOOL flag) { ks::send<void>(this, ks::sel<"setStoresIDsInCookies:">(), flag); }
  BOOL storesIDsInCookies() { return ks::send<BOOL>(this, ks::sel<"storesIDsInCookies">()); }
  // The ID cookies' path: "<adaptor prefix>/<application>.vla", fixed by the first request that asks.
  KSString* domainForIDCookies() { return ks::send<KSString*>(this, ks::sel<"domainForIDCookies">()); }
  // nil: the cookies live as long as the browser.
  KSDate* expirationDateForIDCookies() { return ks::send<KSDate*>(this, ks::sel<"expirationDateForIDCookies">()); }
  void setDistributionEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setDistributionEnabled:">(), flag); }
  BOOL isDistributionEnabled() { return ks::send<BOOL>(this, ks::sel<"isDistributionEnabled">()); }

  // ---- Termination (category VLTermination).
  void terminate() { ks::send<void>(this, ks::sel<"terminate">()); }
  BOOL isTerminating() { return ks::send<BOOL>(this, ks::sel<"isTerminating">()); }
  // 0 means never: the distance from now to the distant future is stored.
  void setTimeOut(double seconds) { ks::send<void>(this, ks::sel<"setTimeOut:">(), seconds); }
  double timeOut() { return ks::send<double>(this, ks::sel<"timeOut">()); }

  // ---- Languages and component state.
  void setLanguages(KSArray* languages) { ks::send<void>(this, ks::sel<"setLanguages:">(), languages); }
  KSArray* languages() { return ks::send<KSArray*>(this, ks::sel<"languages">()); }
  void setObject_forKey(id object, KSString* key) { ks::send<void>(this, ks::sel<"setObject:forKey:">(), object, key); }
  id objectForKey(KSString* key) { return ks::send<id>(this, ks::sel<"objectForKey:">(), key); }
  void removeObjectForKey(KSString* key) { ks::send<void>(this, ks::sel<"removeObjectForKey:">(), key); }

  // ---- The default editing context (category VLOrventObjects).
  OVEditingContext* defaultEditingContext() {
    return ks::send<OVEditingContext*>(this, ks::sel<"defaultEditingContext">());
  }
  // Raises once a default editing context exists.
  void setDefaultEditingContext(OVEditingContext* context) {
    ks::send<void>(this, ks::sel<"setDefaultEditingContext:">(), context);
  }

  // ---- Request handling (category VLRequestHandling).
  VLContext* context() { return ks::send<VLContext*>(this, ks::sel<"context">()); }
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

  // ---- Joining and leaving a request (category VLPageManagementPrivate).
  void _awakeInContext(VLContext* context) { ks::send<void>(this, ks::sel<"_awakeInContext:">(), context); }
  void _sleepInContext(VLContext* context) { ks::send<void>(this, ks::sel<"_sleepInContext:">(), context); }
  void _setContext(VLContext* context) { ks::send<void>(this, ks::sel<"_setContext:">(), context); }
  int32_t _contextCounter() { return ks::send<int32_t>(this, ks::sel<"_contextCounter">()); }
  int32_t _requestCounter() { return ks::send<int32_t>(this, ks::sel<"_requestCounter">()); }
  void _contextDidIncrementContextID() { ks::send<void>(this, ks::sel<"_contextDidIncrementContextID">()); }
  void _createAutoreleasePool() { ks::send<void>(this, ks::sel<"_createAutoreleasePool">()); }
  void _releaseAutoreleasePool() { ks::send<void>(this, ks::sel<"_releaseAutoreleasePool">()); }

  // ---- The page cache (VLSession+PageManagement.cpp). Pages are components,
  // kept as live objects under the context ID that answered with them.
  void savePage(VLComponent* page) { ks::send<void>(this, ks::sel<"savePage:">(), page); }
  void savePageInPermanentCache(VLComponent* page) {
    ks::send<void>(this, ks::sel<"savePageInPermanentCache:">(), page);
  }
  // The cached page awakened in the current context, or nil.
  VLComponent* restorePageForContextID(KSString* contextID) {
    return ks::send<VLComponent*>(this, ks::sel<"restorePageForContextID:">(), contextID);
  }
  void _saveCurrentPage() { ks::send<void>(this, ks::sel<"_saveCurrentPage">()); }
  void _savePage_forChange(VLComponent* page, BOOL changed) {
    ks::send<void>(this, ks::sel<"_savePage:forChange:">(), page, changed);
  }
  void _replacePage(VLComponent* page) { ks::send<void>(this, ks::sel<"_replacePage:">(), page); }
  KSMutableArray* _contextArrayForContextID_stackIndex_contextArrayIndex(KSString* contextID, uint32_t* stackIndex,
                                                                          uint32_t* arrayIndex) {
    return ks::send<KSMutableArray*>(this, ks::sel<"_contextArrayForContextID:stackIndex:contextArrayIndex:">(),
                                     contextID, stackIndex, arrayIndex);
  }
  void _rearrangeContextArrayStack() { ks::send<void>(this, ks::sel<"_rearrangeContextArrayStack">()); }
  // The ID of the transaction that followed contextID when the same request (sender) made it, else nil.
  KSString* _contextIDMatchingContextID_requestSenderID(KSString* contextID, KSString* senderID) {
    return ks::send<KSString*>(this, ks::sel<"_contextIDMatchingContextID:requestSenderID:">(), contextID, senderID);
  }
  VLComponent* _permanentPageWithContextID(KSString* contextID) {
    return ks::send<VLComponent*>(this, ks::sel<"_permanentPageWithContextID:">(), contextID);
  }

  // ---- ID cookies (category VLCookieRendezVousPrivate).
  void _appendCookieToResponse(VLResponse* response) {
    ks::send<void>(this, ks::sel<"_appendCookieToResponse:">(), response);
  }
  void _clearCookieFromResponse(VLResponse* response) {
    ks::send<void>(this, ks::sel<"_clearCookieFromResponse:">(), response);
  }

  // ---- Statistics.
  KSArray* statistics() { return ks::send<KSArray*>(this, ks::sel<"statistics">()); }
  KSDate* _birthDate() { return ks::send<KSDate*>(this, ks::sel<"_birthDate">()); }
  KSString* _formattedStatistics() { return ks::send<KSString*>(this, ks::sel<"_formattedStatistics">()); }
  void _allowToViewStatistics() { ks::send<void>(this, ks::sel<"_allowToViewStatistics">()); }
  BOOL _allowedToViewStatistics() { return ks::send<BOOL>(this, ks::sel<"_allowedToViewStatistics">()); }

  void _debugWithString(KSString* message) { ks::send<void>(this, ks::sel<"_debugWithString:">(), message); }
  void _dealloc() { ks::send<void>(this, ks::sel<"_dealloc">()); }
};

extern "C" {
// "VLSessionDidTimeOutNotification", posted with the session ID when a session ends.
extern KSString* VLSessionDidTimeOutNotification;
}

namespace velora {
// Sessions alive in the process.
int allocatedSessionCount();
// Counts a session made by unarchiving (the designated initialiser counts the others).
void countUnarchivedSession();
// Forgets the ID cookies' path, so the next request fixes it anew as in a
// new process (for tests).
void forgetIDCookiePath();
// NO while some request has stopped the context counters.
bool contextCountersAdvance();
}  // namespace velora
