// KSPort, the abstract port object, and KSMachPort, its one concrete class:
// one object per emulated port number of the process, found through a
// process-wide table, so that object identity is port identity. An object
// is in the table from its making until its last release, and valid until
// invalidate, which posts KSPortDidBecomeInvalidNotification once.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSMachMessage.h"

struct KSArray;
struct KSDate;
struct KSRunLoop;

extern "C" {
extern KSString* const KSPortDidBecomeInvalidNotification;
}

struct KSPort : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased port with a new runtime port.
    Self* port() { return ks::send<Self*>(this, ks::sel<"port">()); }
    // The port object of number, autoreleased; nil for 0.
    Self* portWithMachPort(int number) { return ks::send<Self*>(this, ks::sel<"portWithMachPort:">(), number); }
    // The same, owned by the caller.
    Self* newWithMachPort(int number) { return ks::send<Self*>(this, ks::sel<"newWithMachPort:">(), number); }
  };
  KS_CLASS_FACE(KSPort)

  KSPort* initWithMachPort(int number) { return ks::send<KSPort*>(this, ks::sel<"initWithMachPort:">(), number); }
  void invalidate() { ks::send<void>(this, ks::sel<"invalidate">()); }
  BOOL isValid() { return ks::send<BOOL>(this, ks::sel<"isValid">()); }
  int machPort() { return ks::send<int>(this, ks::sel<"machPort">()); }
  // The delegate is not retained: it must outlive its place on the port.
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  uint32_t reservedSpaceLength() { return ks::send<uint32_t>(this, ks::sel<"reservedSpaceLength">()); }
  // YES when sent before date, NO when it passed first (KSMachPort's from
  // the category KSPortMessageSpeedups, with message id 0).
  BOOL sendBeforeDate_components_from_reserved(KSDate* date, KSArray* components, KSPort* from, uint32_t reserved) {
    return ks::send<BOOL>(this, ks::sel<"sendBeforeDate:components:from:reserved:">(), date, components, from,
                          reserved);
  }
  void addConnection_toRunLoop_forMode(id connection, KSRunLoop* runLoop, KSString* mode) {
    ks::send<void>(this, ks::sel<"addConnection:toRunLoop:forMode:">(), connection, runLoop, mode);
  }
  void removeConnection_fromRunLoop_forMode(id connection, KSRunLoop* runLoop, KSString* mode) {
    ks::send<void>(this, ks::sel<"removeConnection:fromRunLoop:forMode:">(), connection, runLoop, mode);
  }
  id replacementObjectForPortCoder(id coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
};

struct KSMachPort : KSPort {
  template <class Self>
  struct Meta : KSPort::Meta<Self> {
    // Every registered port object (an empty array before the first).
    KSArray* allPorts() { return ks::send<KSArray*>(this, ks::sel<"allPorts">()); }
    // Takes every port out of the table and invalidates each.
    void resetAllPorts() { ks::send<void>(this, ks::sel<"resetAllPorts">()); }
    // Logs what the runtime knows of the port.
    void statusForMachPort(int number) { ks::send<void>(this, ks::sel<"statusForMachPort:">(), number); }
    void _enableLogging(BOOL on) { ks::send<void>(this, ks::sel<"_enableLogging:">(), on); }
    // The delegate entry of the task's notify port: port-death notices.
    void handleMachMessage(msg_header_t* message) {
      ks::send<void>(this, ks::sel<"handleMachMessage:">(), message);
    }
  };
  KS_CLASS_FACE(KSMachPort)

  // Each changes only under _KSPortTableLock; isValid and isDying are words
  // of their own so that reading them never races a count change.
  uint8_t isValid;
  uint8_t isDying;
  uint32_t refCount;  // references beyond the first
  int32_t machPort_;
  id delegate_;
  void* reserved;
};
