// KSPortNameServer: maps service names to ports, so a server can publish
// its connection's receive port and a client can find it. KSMachNMServer is
// the concrete one, over the port library's network name calls.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSPort;
struct KSString;

struct KSPortNameServer : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    KSPortNameServer* defaultPortNameServer() {
      return ks::send<KSPortNameServer*>(this, ks::sel<"defaultPortNameServer">());
    }
  };
  KS_CLASS_FACE(KSPortNameServer)

  // nil when the name is not registered (or the service cannot be reached).
  KSPort* portForName(KSString* name) { return ks::send<KSPort*>(this, ks::sel<"portForName:">(), name); }
  // A nil host is this machine.
  KSPort* portForName_onHost(KSString* name, KSString* host) {
    return ks::send<KSPort*>(this, ks::sel<"portForName:onHost:">(), name, host);
  }
  BOOL registerPort_forName(KSPort* port, KSString* name) {
    return ks::send<BOOL>(this, ks::sel<"registerPort:forName:">(), port, name);
  }
  void removePortForName(KSString* name) { ks::send<void>(this, ks::sel<"removePortForName:">(), name); }
};

struct KSMachNMServer : KSPortNameServer {
  KS_CLASS_FACE(KSMachNMServer)
  // The name server's port; nil while the library has not found the server,
  // whose calls then find it themselves.
  KSPort* _nameServerPort;
  void* _reserved;
};
