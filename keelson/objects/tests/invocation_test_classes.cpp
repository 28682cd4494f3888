#include "invocation_test_classes.h"

#include "keelson/objects/KSInvocation.h"

namespace {

double half(InvTarget*, SEL, double x) { return x / 2; }
InvFloats floats(InvTarget*, SEL, float a) { return {a, -a}; }
InvPair pairOf(InvTarget*, SEL, double a, double b) { return {a, b}; }
InvMixed mixed(InvTarget*, SEL, int i) { return {i, i + 0.5}; }
InvTriple triple(InvTarget*, SEL, double x) { return {x, x * 2, x * 3}; }
int sum(InvTarget*, SEL, int a, int b) { return a + b; }
void work(InvTarget* self, SEL) { self->calls++; }
id echo(InvTarget*, SEL, id object) { return object; }
void addInto(InvTarget*, SEL, id, int value, int* total) { *total += value; }

KSMethodSignature* forwarderSignature(InvForwarder* self, SEL cmd, SEL sel) {
  if (KSMethodSignature* own = ks::sendSuper<KSMethodSignature*>(&InvForwarder::_obrt_class, self, cmd, sel))
    return own;
  return ks::rootFace(self->target)->methodSignatureForSelector(sel);
}
void forwarderForward(InvForwarder* self, SEL, KSInvocation* invocation) { invocation->invokeWithTarget(self->target); }

KSMethodSignature* proxySignature(InvProxy* self, SEL, SEL sel) {
  return ks::rootFace(self->represented)->methodSignatureForSelector(sel);
}
void proxyForward(InvProxy* self, SEL, KSInvocation* invocation) { invocation->invokeWithTarget(self->represented); }

}  // namespace

KS_CLASS_DEFINITION(InvTarget, KSObject);
KS_REGISTER_CLASS(InvTarget, {
                                 ks::method<half>("half:"),
                                 ks::method<floats>("floats:"),
                                 ks::method<pairOf>("pairOf:and:"),
                                 ks::method<mixed>("mixed:"),
                                 ks::method<triple>("triple:"),
                                 ks::method<sum>("sum:and:"),
                                 ks::method<work>("work"),
                                 ks::method<echo>("echo:"),
                                 ks::method<addInto>("add:value:into:"),
                             });
KS_CLASS_DEFINITION(InvForwarder, KSObject);
KS_REGISTER_CLASS(InvForwarder, {ks::method<forwarderSignature>("methodSignatureForSelector:"),
                                 ks::method<forwarderForward>("forwardInvocation:")});
KS_CLASS_DEFINITION(InvProxy, KSProxy);
KS_REGISTER_CLASS(InvProxy, {ks::method<proxySignature>("methodSignatureForSelector:"),
                             ks::method<proxyForward>("forwardInvocation:")});
KS_CLASS_DEFINITION(InvBareProxy, KSProxy);
KS_REGISTER_CLASS(InvBareProxy, {});
