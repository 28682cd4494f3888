// VLDirectAction, the base class of direct actions: the stateless entry
// points a URL names by class and action. One is made per request (with a
// context of its own) and released after it performed one action, the
// operation named after the action with "Action" appended, which answers
// anything that can generateResponse. A session exists only when the
// action asks for one (session); existingSession never makes one.
//
//   struct Shop : VLDirectAction { ... };   // "/.../wa/Shop/buy" sends buyAction
#pragma once

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSArray;
struct KSString;
struct VLContext;
struct VLRequest;
struct VLSession;

struct VLDirectAction : KSObject {
  KS_CLASS_FACE(VLDirectAction)

  VLContext* _context;

  // A new context for request, with the session ID the request names recorded.
  VLDirectAction* initWithRequest(VLRequest* request) {
    return ks::send<VLDirectAction*>(this, ks::sel<"initWithRequest:">(), request);
  }
  VLRequest* request() { return ks::send<VLRequest*>(this, ks::sel<"request">()); }
  VLContext* context() { return ks::send<VLContext*>(this, ks::sel<"context">()); }
  // The request's session, restored or made.
  VLSession* session() { return ks::send<VLSession*>(this, ks::sel<"session">()); }
  // The request's session when it exists (restored when named); nil otherwise.
  VLSession* existingSession() { return ks::send<VLSession*>(this, ks::sel<"existingSession">()); }
  VLSession* _session() { return ks::send<VLSession*>(this, ks::sel<"_session">()); }
  id pageWithName(KSString* name) { return ks::send<id>(this, ks::sel<"pageWithName:">(), name); }
  // The page "Main" rendered, with client caching disabled.
  id defaultAction() { return ks::send<id>(this, ks::sel<"defaultAction">()); }
  // Sends <name>Action; raises KSGenericException for a name whose
  // operation no class defines.
  id performActionNamed(KSString* name) { return ks::send<id>(this, ks::sel<"performActionNamed:">(), name); }

  // The request's first form value (or nil) for each key, by key-value coding.
  void takeFormValuesForKeyArray(KSArray* keys) {
    ks::send<void>(this, ks::sel<"takeFormValuesForKeyArray:">(), keys);
  }
  // All values (or nil) for each key.
  void takeFormValueArraysForKeyArray(KSArray* keys) {
    ks::send<void>(this, ks::sel<"takeFormValueArraysForKeyArray:">(), keys);
  }
  template <class... T>
  void takeFormValuesForKeys(KSString* first, T... rest) {
    ks::send<void>(this, ks::sel<"takeFormValuesForKeys:">(), first, ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  template <class... T>
  void takeFormValueArraysForKeys(KSString* first, T... rest) {
    ks::send<void>(this, ks::sel<"takeFormValueArraysForKeys:">(), first,
                   ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }

  // Logging through the application: debug lines only while debugging is on.
  template <class... A>
  void debugWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"debugWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  template <class... A>
  void logWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"logWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  void logWithString(KSString* text) { ks::send<void>(this, ks::sel<"logWithString:">(), text); }
  void _debugWithString(KSString* text) { ks::send<void>(this, ks::sel<"_debugWithString:">(), text); }
};
