// KSPortMessage: one raw port message as objects: its two ports and its
// components in message order, each a data object or a port object. The
// receiving side is built from a received raw message; sending and the
// distributed-objects stream belong to the port coder.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSMachMessage.h"

struct KSMutableArray;
struct KSPort;

struct KSPortMessage : KSObject {
  KS_CLASS_FACE(KSPortMessage)

  KSPort* localPort_;   // the receive side
  KSPort* remotePort_;  // the send side
  KSMutableArray* components_;  // nil when the message had none
  uint32_t msgid_;
  uint32_t refCount_;
  void* reserved_;

  // Every byte block becomes a data component and every port a port object;
  // a descriptor of an unknown type raises KSInternalInconsistencyException.
  KSPortMessage* initWithMachMessage(msg_header_t* message) {
    return ks::send<KSPortMessage*>(this, ks::sel<"initWithMachMessage:">(), message);
  }
  KSPort* sendPort() { return ks::send<KSPort*>(this, ks::sel<"sendPort">()); }
  KSPort* receivePort() { return ks::send<KSPort*>(this, ks::sel<"receivePort">()); }
  KSMutableArray* components() { return ks::send<KSMutableArray*>(this, ks::sel<"components">()); }
  uint32_t msgid() { return ks::send<uint32_t>(this, ks::sel<"msgid">()); }
  void setMsgid(uint32_t value) { ks::send<void>(this, ks::sel<"setMsgid:">(), value); }
};
