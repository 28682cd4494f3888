// VLServerSessionStore, the store the framework provides: sessions in a
// dictionary by ID, each given a time-out at every check-in by its
// VLSessionTimeOutManager, which removes it through removeSessionWithID:
// when it was idle for its whole time-out. A terminated session leaves at
// check-in.
#pragma once

#include "velora/server/VLSessionStore.h"

struct KSMutableDictionary;
struct VLSessionTimeOutManager;

struct VLServerSessionStore : VLSessionStore {
  KS_CLASS_FACE(VLServerSessionStore)

  KSMutableDictionary* _sessions;  // session ID -> session
  VLSessionTimeOutManager* _timeOut_manager;

  // The session removed, autoreleased; nil when unknown or checked out now.
  VLSession* removeSessionWithID(KSString* sessionID) {
    return ks::send<VLSession*>(this, ks::sel<"removeSessionWithID:">(), sessionID);
  }
};
