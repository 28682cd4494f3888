// KSPortCoder, the coder of one distributed-objects message, and
// KSConcretePortCoder, the class actually made. An encoding coder writes
// into a buffer that keeps room in front for the message header, so the
// stream is sent from where it was written; a decoding coder reads the
// received bytes in place. Ports and data of a page or more travel as
// further components. The connection is reached by the class name
// KSConnection.
//
//   KSConcretePortCoder* c = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(conn, kind);
//   c->encodeValueOfObrtType_at("i", &kind);
//   c->sendBeforeDate(date);    // raises KSPortTimeoutException when late
#pragma once

#include "keelson/objects/KSCoder.h"
#include "keelson/os/KSMachMessage.h"
#include "keelson/os/KSStreamData.h"

struct KSArray;
struct KSDate;
struct KSMutableArray;
struct KSPort;

struct KSPortCoder : KSCoder {
  template <class Self>
  struct Meta : KSCoder::Meta<Self> {
    // An autoreleased decoding coder over components received some other way.
    Self* portCoderWithReceivePort_sendPort_components(KSPort* receivePort, KSPort* sendPort, KSArray* components) {
      return ks::send<Self*>(this, ks::sel<"portCoderWithReceivePort:sendPort:components:">(), receivePort, sendPort,
                             components);
    }
  };
  KS_CLASS_FACE(KSPortCoder)

  BOOL isBycopy() { return ks::send<BOOL>(this, ks::sel<"isBycopy">()); }
  BOOL isByref() { return ks::send<BOOL>(this, ks::sel<"isByref">()); }
  id connection() { return ks::send<id>(this, ks::sel<"connection">()); }
  void encodePortObject(KSPort* port) { ks::send<void>(this, ks::sel<"encodePortObject:">(), port); }
  KSPort* decodePortObject() { return ks::send<KSPort*>(this, ks::sel<"decodePortObject">()); }
  void dispatch() { ks::send<void>(this, ks::sel<"dispatch">()); }
};

struct KSConcretePortCoder : KSPortCoder {
  template <class Self>
  struct Meta : KSPortCoder::Meta<Self> {
    // The port delegate entry: a decoding coder handed to its connection.
    void handleMachMessage(msg_header_t* message) { ks::send<void>(this, ks::sel<"handleMachMessage:">(), message); }
    // Runs queued distributed-objects work; never shortens the wait.
    KSDate* limitDateForMode(KSString* mode) { return ks::send<KSDate*>(this, ks::sel<"limitDateForMode:">(), mode); }
    // YES counts logging up, NO down; lines are written while the count is not 0.
    void _enableLogging(BOOL on) { ks::send<void>(this, ks::sel<"_enableLogging:">(), on); }
  };
  KS_CLASS_FACE(KSConcretePortCoder)

  id connection_;               // retained; released at invalidation and after sending
  KSStreamData streamData;      // component 0, inside the coder
  KSMutableArray* components_;  // retained; component 0 is the stream data object
  KSMutableArray* importedObjects_;
  uint32_t componentIndex;  // the next component to decode
  uint32_t msgid_;
  char isBycopy_;
  char isByref_;
  char isValid_;
  uint32_t decodingDepth;  // objects being decoded inside one another
  uint32_t reservedLength;  // header room in front of an encoding coder's stream
  uint8_t* spareBuffer;     // a cached coder's last heap buffer, for its next encoding
  uint32_t spareRoom;       // its size

  KSConcretePortCoder* initWithConnection_components_msgid(id connection, KSArray* components, uint32_t msgid) {
    return ks::send<KSConcretePortCoder*>(this, ks::sel<"initWithConnection:components:msgid:">(), connection,
                                          components, msgid);
  }
  // An encoding coder whose messages carry msgid.
  KSConcretePortCoder* initWithConnection_msgid(id connection, uint32_t msgid) {
    return ks::send<KSConcretePortCoder*>(this, ks::sel<"initWithConnection:msgid:">(), connection, msgid);
  }
  // A decoding coder for a received raw message (nil without a connection).
  KSConcretePortCoder* initWithMachMessage(msg_header_t* message) {
    return ks::send<KSConcretePortCoder*>(this, ks::sel<"initWithMachMessage:">(), message);
  }
  KSConcretePortCoder* initWithReceivePort_sendPort_components(KSPort* receivePort, KSPort* sendPort,
                                                              KSArray* components) {
    return ks::send<KSConcretePortCoder*>(this, ks::sel<"initWithReceivePort:sendPort:components:">(), receivePort,
                                          sendPort, components);
  }
  void invalidate() { ks::send<void>(this, ks::sel<"invalidate">()); }
  void encodeObject_isBycopy_isByref(id object, BOOL bycopy, BOOL byref) {
    ks::send<void>(this, ks::sel<"encodeObject:isBycopy:isByref:">(), object, bycopy, byref);
  }
  id decodeRetainedObject() { return ks::send<id>(this, ks::sel<"decodeRetainedObject">()); }
  // The components, the stream data object first.
  KSMutableArray* components() { return ks::send<KSMutableArray*>(this, ks::sel<"components">()); }
  KSMutableArray* importedObjects() { return ks::send<KSMutableArray*>(this, ks::sel<"importedObjects">()); }
  void importObject(id proxy) { ks::send<void>(this, ks::sel<"importObject:">(), proxy); }
  // Seconds since the reference date; raises KSPortTimeoutException when late.
  void sendBeforeTime(double time) { ks::send<void>(this, ks::sel<"sendBeforeTime:">(), time); }
  void sendBeforeDate(KSDate* date) { ks::send<void>(this, ks::sel<"sendBeforeDate:">(), date); }
  void authenticateWithDelegate(id delegate) { ks::send<void>(this, ks::sel<"authenticateWithDelegate:">(), delegate); }
  BOOL verifyWithDelegate(id delegate) { return ks::send<BOOL>(this, ks::sel<"verifyWithDelegate:">(), delegate); }
  void encryptWithDelegate(id delegate) { ks::send<void>(this, ks::sel<"encryptWithDelegate:">(), delegate); }
  void decryptWithDelegate(id delegate) { ks::send<void>(this, ks::sel<"decryptWithDelegate:">(), delegate); }
};
