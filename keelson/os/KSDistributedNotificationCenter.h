// KSDistributedNotificationCenter: a notification center whose posts go to
// the notification server of the machine, which sends each one back to
// every center registered for it, the poster's included; each center then
// calls its own observers on the thread whose run loop holds its port.
// Objects are strings (one uniqued string object per text, since the base
// center compares objects by identity) and user information travels as a
// typed-stream archive of property-list objects only.
//
//   KSDistributedNotificationCenter* center = KSDistributedNotificationCenter::class_()->defaultCenter();
//   center->addObserver_selector_name_object(observer, ks::sel<"changed:">(), name, ks::str<"o">());
//   center->postNotificationName_object_userInfo(name, ks::str<"o">(), info);
#pragma once

#include "keelson/os/KSMachMessage.h"
#include "keelson/os/KSNotificationCenter.h"

struct KSData;
struct KSPort;

// The low three bits of a registration's flags: how urgently a suspended
// client wants the notification; the higher number wins.
enum : uint32_t {
  KSNotificationSuspensionBehaviorNoInterest = 0,
  KSNotificationSuspensionBehaviorDrop = 1,
  KSNotificationSuspensionBehaviorCoalesce = 2,
  KSNotificationSuspensionBehaviorHold = 3,
  KSNotificationSuspensionBehaviorDeliverImmediately = 4,
};

extern "C" {
// "_KSLocalNotificationCenter", the name of the placeholder class.
extern KSString* const KSLocalNotificationCenterType;

uint32_t KSNotificationSuspensionBehaviorFromFlags(uint32_t flags);
uint32_t KSNotificationDeliveryStatusFromFlags(uint32_t flags);
uint32_t KSNotificationDeliveryBehaviorFromFlags(uint32_t flags);
uint32_t KSNotificationSuspendActionFromFlags(uint32_t flags);
uint32_t KSFlagsFromNotificationSuspensionBehavior(uint32_t behavior);
uint32_t KSFlagsFromNotificationDeliveryStatus(uint32_t status);
uint32_t KSFlagsFromNotificationDeliveryBehavior(uint32_t behavior);
uint32_t KSFlagsFromNotificationSuspendAction(uint32_t action);
uint32_t KSHigherNotificationSuspensionBehavior(uint32_t a, uint32_t b);

// A new message of kind 0 (register), 1 (post) or 2 (suspend), freed with
// _KSFreeMessage. A null name or object is absent. Data of a page or more
// travels out of line as a region handle of the port library. Raises
// KSInvalidArgumentException for a name or object of 4095 bytes or more.
msg_header_t* _KSBuildMessage(int32_t kind, uint32_t flags, const void* name, uint32_t nameLength,
                              const void* object, uint32_t objectLength, const void* data, uint32_t dataLength);
msg_header_t* KSBuildPostMessage(uint32_t flags, const void* name, uint32_t nameLength, const void* object,
                                 uint32_t objectLength, const void* data, uint32_t dataLength);
msg_header_t* KSBuildRegisterMessage(uint32_t flags, const void* name, uint32_t nameLength, const void* object,
                                     uint32_t objectLength);
msg_header_t* KSBuildSuspendMessage(uint32_t flags);
void _KSFreeMessage(msg_header_t* message);
// Reads a message of the kind; NO when its id, size or any descriptor does
// not hold what that kind carries. The pointers point into the message, or
// for out-of-line data into the region the port library holds for it.
BOOL _KSParseMessage(const msg_header_t* message, int32_t kind, port_t* remotePort, uint32_t* flags,
                     const uint8_t** name, uint32_t* nameLength, const uint8_t** object, uint32_t* objectLength,
                     const uint8_t** data, uint32_t* dataLength);
BOOL KSParsePostMessage(const msg_header_t* message, port_t* remotePort, uint32_t* flags, const uint8_t** name,
                        uint32_t* nameLength, const uint8_t** object, uint32_t* objectLength, const uint8_t** data,
                        uint32_t* dataLength);
BOOL KSParseRegisterMessage(const msg_header_t* message, port_t* remotePort, uint32_t* flags, const uint8_t** name,
                            uint32_t* nameLength, const uint8_t** object, uint32_t* objectLength);
BOOL KSParseSuspendMessage(const msg_header_t* message, port_t* remotePort, uint32_t* flags);

// The uniqued string equal to string: nil for nil; with insert, a copy is
// added when none is there; without, string itself when none is there.
KSString* UniqueString(KSString* string, BOOL insert);
void GarbageCollectUniquedStrings(void);
}

struct KSDistributedNotificationCenter : KSNotificationCenter {
  template <class Self>
  struct Meta : KSNotificationCenter::Meta<Self> {
    void enableLogging(BOOL on) { ks::send<void>(this, ks::sel<"enableLogging:">(), on); }
    Self* notificationCenterForType(KSString* type) {
      return ks::send<Self*>(this, ks::sel<"notificationCenterForType:">(), type);
    }
  };
  KS_CLASS_FACE(KSDistributedNotificationCenter)

  // Raises KSInvalidArgumentException for an object that is not a string.
  void addObserver_selector_name_object_suspensionBehavior(id observer, SEL selector, KSString* name, id object,
                                                           uint32_t behavior) {
    ks::send<void>(this, ks::sel<"addObserver:selector:name:object:suspensionBehavior:">(), observer, selector, name,
                   object, behavior);
  }
  // A nil name sends nothing; user information holding anything but
  // property-list objects raises KSInvalidArgumentException.
  void postNotificationName_object_userInfo_deliverImmediately(KSString* name, id object, KSDictionary* userInfo,
                                                               BOOL immediately) {
    ks::send<void>(this, ks::sel<"postNotificationName:object:userInfo:deliverImmediately:">(), name, object,
                   userInfo, immediately);
  }
  BOOL checkSuspensionBehavior_deliveryStatus(uint32_t behavior, uint32_t status) {
    return ks::send<BOOL>(this, ks::sel<"checkSuspensionBehavior:deliveryStatus:">(), behavior, status);
  }
  void setSuspended(BOOL suspended) { ks::send<void>(this, ks::sel<"setSuspended:">(), suspended); }
  BOOL suspended() { return ks::send<BOOL>(this, ks::sel<"suspended">()); }
  void _handleNotificationFromNetwork_name_object_deliveryStatus(KSData* data, KSString* name, KSString* object,
                                                                 uint32_t status) {
    ks::send<void>(this, ks::sel<"_handleNotificationFromNetwork:name:object:deliveryStatus:">(), data, name, object,
                   status);
  }
};

struct KSConcreteMachDNC : KSDistributedNotificationCenter {
  KS_CLASS_FACE(KSConcreteMachDNC)

  uint32_t _localPort;   // the center's receive port; 0 until the first message
  uint32_t _serverPort;  // the server's send port; 0 until looked up, and after a loss
  BOOL _suspended;
  KSPort* _serverPortObject;  // observed for its invalidation while _serverPort is set

  KSString* serverName() { return ks::send<KSString*>(this, ks::sel<"serverName">()); }
  // Sends without waiting; a message that cannot go is dropped (logged
  // while logging is on).
  void sendMessageToServer(msg_header_t* message) {
    ks::send<void>(this, ks::sel<"sendMessageToServer:">(), message);
  }
  void handleMachMessage(msg_header_t* message) { ks::send<void>(this, ks::sel<"handleMachMessage:">(), message); }
};

struct KSConcreteMachLocalDNC : KSConcreteMachDNC {
  KS_CLASS_FACE(KSConcreteMachLocalDNC)
};
