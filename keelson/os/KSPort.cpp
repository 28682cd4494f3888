// KSPort, the abstract port class: the factories, the coding hooks and the
// operations left to the concrete class. Allocating KSPort itself makes a
// KSMachPort, the one concrete class.
#include "keelson/os/KSPort.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"

namespace {

id allocWithZone(Class self, SEL, KSZone*) {
  if (self == KSPort::class_()) return ks::send<id>(KSMachPort::class_(), ks::sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr));
  return KSAllocateObject(self, 0, nullptr);
}

id port(Class self, SEL) { return ks::asClass<KSPort>(self)->alloc()->init()->autorelease(); }

id newWithMachPort(Class self, SEL, int number) {
  return ks::asClass<KSPort>(self)->alloc()->initWithMachPort(number);
}

id portWithMachPort(Class self, SEL, int number) {
  return KSAutorelease(ks::send<id>(self, ks::sel<"newWithMachPort:">(), number));
}

// The operations a concrete port class must define.
template <class R, class... A>
R abstract(KSPort* self, SEL _cmd, A...) {
  KSRequestConcreteImplementation(self, _cmd, KSPort::class_());
}

uint32_t reservedSpaceLength(KSPort*, SEL) { return 0; }
id copyWithZone(KSPort* self, SEL, KSZone*) { return self->retain(); }
Class classForCoder(KSPort*, SEL) { return KSPort::class_(); }
// A plain archive never holds a port; only the port coder carries one.
id replacementObjectForCoder(KSPort*, SEL, id) { return nil; }
id replacementObjectForPortCoder(KSPort* self, SEL, id) { return self; }
void encodeWithCoder(KSPort* self, SEL, id coder) { ks::send<void>(coder, ks::sel<"encodePortObject:">(), self); }

id initWithCoder(KSPort* self, SEL, id coder) {
  KSDeallocateObject(self);
  return KSRetain(ks::send<id>(coder, ks::sel<"decodePortObject">()));
}

}  // namespace

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSPortDidBecomeInvalidNotification);
}

KS_CLASS_DEFINITION(KSPort, KSObject);
KS_REGISTER_CLASS(KSPort,
                  {
                      ks::method<abstract<id, int>>("initWithMachPort:"),
                      ks::method<abstract<void>>("invalidate"),
                      ks::method<abstract<BOOL>>("isValid"),
                      ks::method<abstract<int>>("machPort"),
                      ks::method<abstract<void, id>>("setDelegate:"),
                      ks::method<abstract<id>>("delegate"),
                      ks::method<abstract<BOOL, id, id, id, uint32_t>>("sendBeforeDate:components:from:reserved:"),
                      ks::method<abstract<void, id, id, id>>("addConnection:toRunLoop:forMode:"),
                      ks::method<abstract<void, id, id, id>>("removeConnection:fromRunLoop:forMode:"),
                      ks::method<reservedSpaceLength>("reservedSpaceLength"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForCoder>("replacementObjectForCoder:"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<port>("port"),
                      ks::method<newWithMachPort>("newWithMachPort:"),
                      ks::method<portWithMachPort>("portWithMachPort:"),
                  });
