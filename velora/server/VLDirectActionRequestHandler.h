// VLDirectActionRequestHandler, the handler of direct actions: the URL's
// handler path (or the action path of the pressed submit button) names a
// class and an action, an action object made for the request performs it,
// and the result's response is answered. An instance that refuses new
// sessions sends visitors without a session ID to another instance.
// Registered under the direct action request handler key ("wa").
//
//   /cgi-bin/Velora.exe/Shop.vla/wa/Cart/add   Cart's addAction
//   /cgi-bin/Velora.exe/Shop.vla/wa/add        DirectAction's addAction (when no class Add exists)
//   /cgi-bin/Velora.exe/Shop.vla/wa            DirectAction's defaultAction
#pragma once

#include "velora/server/VLRequestHandler.h"

struct KSString;
struct VLContext;

struct VLDirectActionRequestHandler : VLRequestHandler {
  KS_CLASS_FACE(VLDirectActionRequestHandler)

  // The first path listed under "VLSubmitAction" whose button (the path
  // itself, or the path with ".x" for an image) came back; nil for none.
  KSString* submitButtonsActionPathFromRequest(VLRequest* request) {
    return ks::send<KSString*>(this, ks::sel<"submitButtonsActionPathFromRequest:">(), request);
  }
  // The built-in page of an action that answered nil.
  VLResponse* _nilResponse() { return ks::send<VLResponse*>(this, ks::sel<"_nilResponse">()); }

  // Records the request's session ID (form value, else cookie) in context.
  void _initializeRequestSessionIDInContext(VLContext* context) {
    ks::send<void>(this, ks::sel<"_initializeRequestSessionIDInContext:">(), context);
  }
};

namespace vl {
// What _initializeRequestSessionIDInContext: does, for actions too.
void recordRequestSessionID(VLContext* context);
}  // namespace vl

extern "C" {
// The direct action class of that name (compiled or scripted, in the order
// the application's caching asks for), nil when none inherits from VLDirectAction.
Class _directActionClassForName(KSString* name);
}
