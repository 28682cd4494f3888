// OVServerInvocation and OVServerOVInvocation, a call the desktop client
// asks the server to make: a target (a key path from the distribution
// context's invocation target, or a global ID), a method name and object
// arguments. They come only from the client; the server never writes one.
// The distribution context decides whether the call may run; the arguments
// must match the method's signature in count, and a scalar slot takes only
// a number, else the call is refused before anything runs.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct OVGlobalID;
struct OVServerReturnValue;

struct OVServerInvocation : KSObject {
  KS_CLASS_FACE(OVServerInvocation)

  KSString* _pathToTarget;  // nil: the distribution context itself
  KSString* _method;        // the selector's name, with or without colons
  KSArray* _arguments;      // objects only

  // Performs the call with the distribution context's rules; raises what
  // the call or a refusal raised.
  OVServerReturnValue* doInvokeWithTarget(id context) {
    return ks::send<OVServerReturnValue*>(this, ks::sel<"doInvokeWithTarget:">(), context);
  }
  id _getRealTarget(id context) { return ks::send<id>(this, ks::sel<"_getRealTarget:">(), context); }
  KSString* method() { return ks::send<KSString*>(this, ks::sel<"method">()); }
  KSArray* arguments() { return ks::send<KSArray*>(this, ks::sel<"arguments">()); }
  KSString* pathToTarget() { return ks::send<KSString*>(this, ks::sel<"pathToTarget">()); }
};

struct OVServerOVInvocation : OVServerInvocation {
  KS_CLASS_FACE(OVServerOVInvocation)

  OVGlobalID* _gid;  // the receiver's; nil: the distribution context
};
