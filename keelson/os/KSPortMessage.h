// KSPortMessage: one raw port message as objects: its two ports and its
// components in message order, each a data object or a port object. The
// class side builds and sends the raw message (from components, or from a
// port coder's stream whose buffer keeps room for the header in front) and
// splits a received one.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSMachMessage.h"

struct KSArray;
struct KSDate;
struct KSMutableArray;
struct KSPort;
struct KSStreamData;

extern "C" {
// Messages handed to the port library, counted without a lock.
extern uint32_t _KSMsgSendCount;
}

struct KSPortMessage : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Bytes a stream keeps free in front for the header and one descriptor.
    uint32_t reservedSpaceLength() { return ks::send<uint32_t>(this, ks::sel<"reservedSpaceLength">()); }
    // Builds and sends one message before time (seconds since the reference
    // date): the stream's bytes after its reserved ones as component 0 (or
    // in place of a null component), then the components. YES when sent, NO
    // when the deadline passed; other failures raise.
    BOOL sendBeforeTime_streamData_components_to_from_msgid_reserved(double time, KSStreamData* stream,
                                                                      KSArray* components, KSPort* to, KSPort* from,
                                                                      uint32_t msgid, uint32_t reserved) {
      return ks::send<BOOL>(this, ks::sel<"sendBeforeTime:streamData:components:to:from:msgid:reserved:">(), time,
                            stream, components, to, from, msgid, reserved);
    }
    // Splits a received message. The ports and the array come back owned by
    // the caller (the array nil when there were no components). With a
    // stream, the first byte block becomes the stream's buffer.
    void parseMachMessage_localPort_remotePort_msgid_stream_components(msg_header_t* message, KSPort** localPort,
                                                                       KSPort** remotePort, uint32_t* msgid,
                                                                       KSStreamData* stream,
                                                                       KSMutableArray** components) {
      ks::send<void>(this, ks::sel<"parseMachMessage:localPort:remotePort:msgid:stream:components:">(), message,
                     localPort, remotePort, msgid, stream, components);
    }
  };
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
  // Both retain the ports and the array; the message id is 0.
  KSPortMessage* initWithSendPort_receivePort_components(KSPort* sendPort, KSPort* receivePort, KSArray* components) {
    return ks::send<KSPortMessage*>(this, ks::sel<"initWithSendPort:receivePort:components:">(), sendPort,
                                    receivePort, components);
  }
  KSPortMessage* initWithReceivePort_sendPort_components(KSPort* receivePort, KSPort* sendPort, KSArray* components) {
    return ks::send<KSPortMessage*>(this, ks::sel<"initWithReceivePort:sendPort:components:">(), receivePort,
                                    sendPort, components);
  }
  // YES when sent, NO when the date passed first.
  BOOL sendBeforeDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"sendBeforeDate:">(), date); }
  KSPort* sendPort() { return ks::send<KSPort*>(this, ks::sel<"sendPort">()); }
  KSPort* receivePort() { return ks::send<KSPort*>(this, ks::sel<"receivePort">()); }
  KSMutableArray* components() { return ks::send<KSMutableArray*>(this, ks::sel<"components">()); }
  uint32_t msgid() { return ks::send<uint32_t>(this, ks::sel<"msgid">()); }
  void setMsgid(uint32_t value) { ks::send<void>(this, ks::sel<"setMsgid:">(), value); }
};
