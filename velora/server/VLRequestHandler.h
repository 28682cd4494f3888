// VLRequestHandler: the abstract handler of one kind of request, registered
// in the application under a request handler key. handleRequest: turns a
// request into a response; the base raises, every concrete handler overrides
// it. Handlers are shared by all worker threads, so one that keeps state
// guards it with its own recursive lock (lock, unlock), made by init.
//
//   app->registerRequestHandler_forKey(MyHandler::class_()->handler(), ks::str<"t">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSRecursiveLock;
struct VLRequest;
struct VLResponse;

struct VLRequestHandler : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased handler of the receiving class.
    Self* handler() { return ks::send<Self*>(this, ks::sel<"handler">()); }
  };
  KS_CLASS_FACE(VLRequestHandler)

  KSRecursiveLock* _selfLock;

  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  VLResponse* handleRequest(VLRequest* request) {
    return ks::send<VLResponse*>(this, ks::sel<"handleRequest:">(), request);
  }
};
