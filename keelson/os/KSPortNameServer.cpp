// The port name server over the port library's network name calls.
#include "keelson/os/KSPortNameServer.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSMachMessage.h"
#include "keelson/os/KSPort.h"
#include "keelson/text/KSString.h"

namespace {

// Proves that the process that checks a name out is the one that checked it
// in; made on the first registration and kept.
KSPort* signaturePort = nullptr;

const char* text(KSString* string) { return string ? string->cString() : ""; }

// The server the calls go to: the library's own value (the server still
// unknown) until the first call has found it.
port_t serverOf(KSMachNMServer* self) {
  return self->_nameServerPort ? static_cast<port_t>(self->_nameServerPort->machPort())
                               : machemul_name_server_port();
}

int portNumber(id port) {
  if (!port || !ks::send<BOOL>(port, ks::sel<"respondsToSelector:">(), ks::sel<"machPort">())) {
    ks::raise(KSInvalidArgumentException, "object does not provide machPort");
  }
  return ks::send<int>(port, ks::sel<"machPort">());
}

id defaultPortNameServer(Class, SEL) { return ks::send<id>(KSMachNMServer::class_(), ks::sel<"default">()); }

id abstractPort(KSPortNameServer* self, SEL cmd, id) {
  KSRequestConcreteImplementation(self, cmd, KSPortNameServer::class_());
}
id abstractPortOnHost(KSPortNameServer* self, SEL cmd, id, id) {
  KSRequestConcreteImplementation(self, cmd, KSPortNameServer::class_());
}
BOOL abstractRegister(KSPortNameServer* self, SEL cmd, id, id) {
  KSRequestConcreteImplementation(self, cmd, KSPortNameServer::class_());
}
void abstractRemove(KSPortNameServer* self, SEL cmd, id) {
  KSRequestConcreteImplementation(self, cmd, KSPortNameServer::class_());
}

BOOL registerPortName(KSPortNameServer* self, SEL, KSPort* port, KSString* name) {
  return self->registerPort_forName(port, name);
}
id portForNameHost(KSPortNameServer* self, SEL, KSString* name, KSString* host) {
  return self->portForName_onHost(name, host);
}

id sharedServer(Class self, SEL) {
  static id shared = ks::send<id>(ks::send<id>(self, ks::sel<"alloc">()), ks::sel<"init">());
  return shared;
}

id init(KSMachNMServer* self, SEL) {
  port_t known = machemul_name_server_port();
  KSPort* port = known == static_cast<port_t>(-2) ? nil : KSPort::class_()->portWithMachPort(static_cast<int>(known));
  return ks::send<id>(self, ks::sel<"initWithPort:">(), port);
}

id initWithPort(KSMachNMServer* self, SEL, KSPort* port) {
  self->_nameServerPort = KSRetain(port);
  return self;
}

void dealloc(KSMachNMServer* self, SEL cmd) {
  KSRelease(self->_nameServerPort);
  ks::sendSuper<void>(&KSMachNMServer::_obrt_class, self, cmd);
}

id portForNameOnHost(KSMachNMServer* self, SEL, KSString* name, KSString* host) {
  port_t found = 0;
  if (netname_look_up(serverOf(self), text(host), text(name), &found) != KERN_SUCCESS) return nil;
  return KSPort::class_()->portWithMachPort(static_cast<int>(found));
}

id portForName(KSMachNMServer* self, SEL, KSString* name) { return self->portForName_onHost(name, nil); }

BOOL registerWithSignature(KSMachNMServer* self, SEL, KSPort* port, KSString* name, KSPort* signature) {
  int number = portNumber(port);
  return netname_check_in(serverOf(self), text(name), static_cast<port_t>(signature ? signature->machPort() : 0),
                          static_cast<port_t>(number)) == KERN_SUCCESS;
}

BOOL registerPort(KSMachNMServer* self, SEL, KSPort* port, KSString* name) {
  if (!signaturePort) signaturePort = KSPort::class_()->port()->retain();
  return ks::send<BOOL>(self, ks::sel<"registerPort:forName:signature:">(), port, name, signaturePort);
}

void removeWithSignature(KSMachNMServer* self, SEL, KSString* name, KSPort* signature) {
  netname_check_out(serverOf(self), text(name), static_cast<port_t>(signature ? signature->machPort() : 0));
}

void removePort(KSMachNMServer* self, SEL, KSString* name) {
  ks::send<void>(self, ks::sel<"removePortForName:signature:">(), name, signaturePort);
}

uint32_t count(KSMachNMServer*, SEL) { return 0; }

id copyWithZone(KSMachNMServer* self, SEL, KSZone* zone) {
  return ks::send<id>(ks::send<id>(reinterpret_cast<id>(self->isa), ks::sel<"allocWithZone:">(), zone),
                      ks::sel<"init">());
}

}  // namespace

KS_CLASS_DEFINITION(KSPortNameServer, KSObject);
KS_REGISTER_CLASS(KSPortNameServer,
                  {
                      ks::method<abstractPort>("portForName:"),
                      ks::method<abstractPortOnHost>("portForName:onHost:"),
                      ks::method<abstractRegister>("registerPort:forName:"),
                      ks::method<abstractRemove>("removePortForName:"),
                      ks::method<registerPortName>("registerPort:name:"),
                      ks::method<portForNameHost>("portForName:host:"),
                  },
                  {ks::method<defaultPortNameServer>("defaultPortNameServer")});

KS_CLASS_DEFINITION(KSMachNMServer, KSPortNameServer);
KS_REGISTER_CLASS(KSMachNMServer,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithPort>("initWithPort:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<portForName>("portForName:"),
                      ks::method<portForNameOnHost>("portForName:onHost:"),
                      ks::method<registerWithSignature>("registerPort:forName:signature:"),
                      ks::method<registerPort>("registerPort:forName:"),
                      ks::method<removeWithSignature>("removePortForName:signature:"),
                      ks::method<removePort>("removePortForName:"),
                      ks::method<count>("count"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<copyWithZone>("mutableCopyWithZone:"),
                  },
                  {ks::method<sharedServer>("default")},
                  {
                      ks::ivar<&KSMachNMServer::_nameServerPort>("_nameServerPort"),
                      ks::ivar<&KSMachNMServer::_reserved>("_reserved"),
                  });
