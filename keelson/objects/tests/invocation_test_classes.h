// Test classes for invocations and proxies: a target whose methods return
// every kind of result the frame rule distinguishes, a forwarder that hands
// its messages to such a target, and two proxies (one standing for an
// object, one leaving the abstract methods alone).
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSProxy.h"

struct InvFloats {
  float a, b;
};
struct InvPair {
  double a, b;
};
struct InvMixed {
  int i;
  double d;
};
struct InvTriple {
  double a, b, c;
};
KS_ENCODE_STRUCT(InvFloats, "{InvFloats=ff}");
KS_ENCODE_STRUCT(InvPair, "{InvPair=dd}");
KS_ENCODE_STRUCT(InvMixed, "{InvMixed=id}");
KS_ENCODE_STRUCT(InvTriple, "{InvTriple=ddd}");

struct InvTarget : KSObject {
  KS_CLASS_FACE(InvTarget)
  int calls;
};

// Hands every message it does not implement to target through an invocation.
struct InvForwarder : KSObject {
  KS_CLASS_FACE(InvForwarder)
  id target;
};

struct InvProxy : KSProxy {
  KS_CLASS_FACE(InvProxy)
  id represented;
};

// A proxy subclass that implements none of the abstract methods.
struct InvBareProxy : KSProxy {
  KS_CLASS_FACE(InvBareProxy)
};
