// KSConcreteMachDNC: the center's messages to the server and what it
// receives back; KSConcreteMachLocalDNC names the server of this machine,
// and _KSLocalNotificationCenter stands for it until init. The center's
// port is made with its first message, on the thread that sends it, and
// stays in that thread's run loop; the server is looked up before the first
// message and again after its port object is invalidated. Sends never wait.
#include <mutex>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSDistributedNotificationCenter.h"
#include "keelson/os/KSDistributedNotificationCenterPrivate.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "platform/dnc/dnc_message.h"
#include "services/porthold/port_log.h"

namespace {

using ks::sel;

// The port fields change while a message goes out, on whichever thread
// registers or posts; held recursively, since the look-up's observer
// registration and a loss may come back into the center on that thread.
std::recursive_mutex sendLock;

bool logging() { return ks::dnc::loggingOn.load(std::memory_order_relaxed); }

// UTF-8 bytes of a string, nil for nil; the data stays alive for the scope.
KSData* utf8(KSString* text) { return text ? text->dataUsingEncoding(KSUTF8StringEncoding) : nullptr; }

// Sends a built message and frees it however the send ends.
void sendAndFree(KSConcreteMachDNC* self, msg_header_t* message) {
  struct Freed {
    msg_header_t* m;
    ~Freed() { _KSFreeMessage(m); }
  } freed{message};
  self->sendMessageToServer(message);
}

id init(KSConcreteMachDNC* self, SEL _cmd) {
  self = ks::sendSuper<KSConcreteMachDNC*>(&KSConcreteMachDNC::_obrt_class, self, _cmd);
  if (!self) return nil;
  self->_localPort = 0;
  self->_serverPort = 0;
  return self;
}

void dealloc(KSConcreteMachDNC* self, SEL _cmd) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRelease(self->_serverPortObject);
  if (self->_localPort) {
    KSPort* port = KSPort::class_()->portWithMachPort(int(self->_localPort));
    port->setDelegate(nil);
    port->invalidate();
    KSRelease(port);  // the reference the center kept
  }
  ks::sendSuper<void>(&KSConcreteMachDNC::_obrt_class, self, _cmd);
}

void postToNetwork(KSConcreteMachDNC* self, SEL, KSData* data, KSString* name, KSString* object,
                   BOOL immediately) {
  KSData* n = utf8(name);
  KSData* o = utf8(object);
  sendAndFree(self, KSBuildPostMessage(immediately ? 0 : 1, n ? n->bytes() : nullptr, n ? n->length() : 0,
                                       o ? o->bytes() : nullptr, o ? o->length() : 0, data ? data->bytes() : nullptr,
                                       data ? data->length() : 0));
}

void registerName(KSConcreteMachDNC* self, SEL, KSString* name, KSString* object, uint32_t behavior) {
  KSData* n = utf8(name);
  KSData* o = utf8(object);
  sendAndFree(self, KSBuildRegisterMessage(KSFlagsFromNotificationSuspensionBehavior(behavior),
                                           n ? n->bytes() : nullptr, n ? n->length() : 0, o ? o->bytes() : nullptr,
                                           o ? o->length() : 0));
}

void suspend(KSConcreteMachDNC* self, SEL, BOOL suspended) {
  sendAndFree(self, KSBuildSuspendMessage(KSFlagsFromNotificationSuspendAction(suspended ? 0 : 1)));
}

void setSuspended(KSConcreteMachDNC* self, SEL, BOOL suspended) {
  if ((suspended != NO) == (self->_suspended != NO)) return;
  self->_suspended = suspended;
  ks::send<void>(self, sel<"_suspend:">(), suspended);
}

BOOL suspended(KSConcreteMachDNC* self, SEL) { return self->_suspended; }

KSString* serverName(KSConcreteMachDNC* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSConcreteMachDNC::class_());
}

KSString* localServerName(KSConcreteMachDNC*, SEL) { return ks::str<"Brisen DNC Server (Local Host)">(); }

// False when the server cannot be found (the message is then dropped).
bool lookUpServer(KSConcreteMachDNC* self) {
  port_t server = 0;
  kern_return_t result = bootstrap_look_up(bootstrap_port, self->serverName()->UTF8String(), &server);
  if (result != KERN_SUCCESS || !server) {
    if (logging())
      _KSBasicStdErrLog("Can't connect to the distributed notification server: bootstrap_look_up returned %s.\n",
                        mach_error_string(result));
    return false;
  }
  self->_serverPort = server;
  KSRelease(self->_serverPortObject);
  self->_serverPortObject = KSPort::class_()->alloc()->initWithMachPort(int(server));
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, sel<"lostServerPort:">(), KSPortDidBecomeInvalidNotification, self->_serverPortObject);
  return true;
}

void sendMessageToServer(KSConcreteMachDNC* self, SEL, msg_header_t* message) {
  std::lock_guard<std::recursive_mutex> g(sendLock);
  if (!self->_localPort) {
    KSPort* port = KSPort::class_()->allocWithZone(self->zone())->init();  // kept for the life of the center
    self->_localPort = uint32_t(port->machPort());
    port->setDelegate(self);
    KSRunLoop::class_()->currentRunLoop()->addPort_forMode(port, KSDefaultRunLoopMode);
  }
  if (!self->_serverPort && !lookUpServer(self)) return;
  message->msg_local_port = self->_localPort;
  message->msg_remote_port = self->_serverPort;
  msg_return_t sent = msg_send(message, SEND_TIMEOUT, 0);
  if (sent != SEND_SUCCESS && logging())
    _KSBasicStdErrLog("Can't send message to the distributed notification server: msg_send returned %s.\n",
                      mach_error_string(sent));
}

void lostServerPort(KSConcreteMachDNC* self, SEL, KSNotification*) {
  KSPort* lost;
  {
    std::lock_guard<std::recursive_mutex> g(sendLock);
    self->_serverPort = 0;
    lost = self->_serverPortObject;
    self->_serverPortObject = nullptr;
  }
  KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
      self, KSPortDidBecomeInvalidNotification, lost);
  KSRelease(lost);
  if (logging()) _KSBasicStdErrLog("Lost connection to distributed notification server.\n");
}

// A string from received UTF-8 bytes; nil when they are not UTF-8.
KSString* stringOf(const uint8_t* bytes, uint32_t length) {
  KSData* data = KSData::class_()->dataWithBytes_length(bytes, length);
  return KSString::class_()->alloc()->initWithData_encoding(data, KSUTF8StringEncoding)->autorelease();
}

void handleMachMessage(KSConcreteMachDNC* self, SEL, msg_header_t* message) {
  dnc_fields f;
  if (!dnc_parse_message(message, DNC_POST, &f)) {
    KSLog(ks::str<"Malformed distributed notification message %d of %u bytes dropped">(), message->msg_id,
          message->msg_size);
    dnc_release_regions(message);
    return;
  }
  struct Released {
    uint32_t handle;
    ~Released() {
      if (handle) msg_ool_release(handle);
    }
  } released{f.dataHandle};
  KSString* name = f.name ? stringOf(f.name, f.nameLength) : nullptr;
  KSString* object = f.object ? stringOf(f.object, f.objectLength) : ks::str<"">();
  if ((f.name && !name) || !object) {
    KSLog(ks::str<"Distributed notification whose name or object is not UTF-8 dropped">());
    return;
  }
  KSData* data = f.data ? KSData::class_()->dataWithBytes_length(f.data, f.dataLength) : nullptr;
  self->_handleNotificationFromNetwork_name_object_deliveryStatus(data, name, object,
                                                                   KSNotificationDeliveryStatusFromFlags(f.flags));
}

id localCenterInit(KSObject* self, SEL) {
  KSRelease(self);
  return KSConcreteMachLocalDNC::class_()->allocWithZone(nullptr)->init();
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteMachDNC, KSDistributedNotificationCenter);
KS_REGISTER_CLASS(KSConcreteMachDNC,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<postToNetwork>("_postNotificationToNetwork:name:object:deliverImmediately:"),
                      ks::method<registerName>("_registerName:object:suspensionBehavior:"),
                      ks::method<suspend>("_suspend:"),
                      ks::method<setSuspended>("setSuspended:"),
                      ks::method<suspended>("suspended"),
                      ks::method<serverName>("serverName"),
                      ks::method<sendMessageToServer>("sendMessageToServer:"),
                      ks::method<lostServerPort>("lostServerPort:"),
                      ks::method<handleMachMessage>("handleMachMessage:"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteMachDNC::_localPort>("_localPort"),
                      ks::ivar<&KSConcreteMachDNC::_serverPort>("_serverPort"),
                      ks::ivar<&KSConcreteMachDNC::_suspended>("_suspended"),
                      ks::ivar<&KSConcreteMachDNC::_serverPortObject>("_serverPortObject"),
                  });

KS_CLASS_DEFINITION(KSConcreteMachLocalDNC, KSConcreteMachDNC);
KS_REGISTER_CLASS(KSConcreteMachLocalDNC, {ks::method<localServerName>("serverName")});

// The placeholder has no fields of its own: its init frees it and answers
// the center of the local host.
struct _KSLocalNotificationCenter : KSDistributedNotificationCenter {
  KS_CLASS_FACE(_KSLocalNotificationCenter)
};
KS_CLASS_DEFINITION(_KSLocalNotificationCenter, KSDistributedNotificationCenter);
KS_REGISTER_CLASS(_KSLocalNotificationCenter, {ks::method<localCenterInit>("init")});
