// The messages the distributed notification centers exchange with their
// server, in the layout the server itself reads and writes
// (platform/dnc/dnc_message), and the conversions of the values they carry.
#include <tuple>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSDistributedNotificationCenter.h"
#include "platform/dnc/dnc_message.h"

extern "C" {

uint32_t KSNotificationSuspensionBehaviorFromFlags(uint32_t flags) { return flags & 7; }
uint32_t KSNotificationDeliveryStatusFromFlags(uint32_t flags) { return flags & 7; }
uint32_t KSNotificationDeliveryBehaviorFromFlags(uint32_t flags) { return flags & 7; }
uint32_t KSNotificationSuspendActionFromFlags(uint32_t flags) { return flags & 1; }
uint32_t KSFlagsFromNotificationSuspensionBehavior(uint32_t behavior) { return behavior; }
uint32_t KSFlagsFromNotificationDeliveryStatus(uint32_t status) { return status; }
uint32_t KSFlagsFromNotificationDeliveryBehavior(uint32_t behavior) { return behavior; }
uint32_t KSFlagsFromNotificationSuspendAction(uint32_t action) { return action; }
uint32_t KSHigherNotificationSuspensionBehavior(uint32_t a, uint32_t b) { return a > b ? a : b; }

msg_header_t* _KSBuildMessage(int32_t kind, uint32_t flags, const void* name, uint32_t nameLength,
                              const void* object, uint32_t objectLength, const void* data, uint32_t dataLength) {
  // A count of 4096 or more would wrap its 12 bits and corrupt the message.
  for (auto [text, length, what] : {std::tuple{name, nameLength, "name"}, std::tuple{object, objectLength, "object"}})
    if (text && length > DNC_MAX_STRING_BYTES)
      ks::raise(KSInvalidArgumentException,
                "_KSBuildMessage: %s of %u bytes in distributed notification is too long (at most %u)", what, length,
                uint32_t{DNC_MAX_STRING_BYTES});
  msg_header_t* message = dnc_build_message(kind, flags, name, nameLength, object, objectLength, data, dataLength);
  if (!message)
    ks::raise(KSInvalidArgumentException, "_KSBuildMessage: no message of kind %d with %u bytes of data", kind,
              dataLength);
  return message;
}

msg_header_t* KSBuildPostMessage(uint32_t flags, const void* name, uint32_t nameLength, const void* object,
                                 uint32_t objectLength, const void* data, uint32_t dataLength) {
  return _KSBuildMessage(DNC_POST, flags, name, nameLength, object, objectLength, data, dataLength);
}

msg_header_t* KSBuildRegisterMessage(uint32_t flags, const void* name, uint32_t nameLength, const void* object,
                                     uint32_t objectLength) {
  return _KSBuildMessage(DNC_REGISTER, flags, name, nameLength, object, objectLength, nullptr, 0);
}

msg_header_t* KSBuildSuspendMessage(uint32_t flags) {
  return _KSBuildMessage(DNC_SUSPEND, flags, nullptr, 0, nullptr, 0, nullptr, 0);
}

void _KSFreeMessage(msg_header_t* message) { dnc_free_message(message); }

BOOL _KSParseMessage(const msg_header_t* message, int32_t kind, port_t* remotePort, uint32_t* flags,
                     const uint8_t** name, uint32_t* nameLength, const uint8_t** object, uint32_t* objectLength,
                     const uint8_t** data, uint32_t* dataLength) {
  dnc_fields f;
  if (!dnc_parse_message(message, kind, &f)) return NO;
  if (remotePort) *remotePort = f.remotePort;
  if (flags) *flags = f.flags;
  if (name) *name = f.name;
  if (nameLength) *nameLength = f.nameLength;
  if (object) *object = f.object;
  if (objectLength) *objectLength = f.objectLength;
  if (data) *data = f.data;
  if (dataLength) *dataLength = f.dataLength;
  return YES;
}

BOOL KSParsePostMessage(const msg_header_t* message, port_t* remotePort, uint32_t* flags, const uint8_t** name,
                        uint32_t* nameLength, const uint8_t** object, uint32_t* objectLength, const uint8_t** data,
                        uint32_t* dataLength) {
  return _KSParseMessage(message, DNC_POST, remotePort, flags, name, nameLength, object, objectLength, data,
                         dataLength);
}

BOOL KSParseRegisterMessage(const msg_header_t* message, port_t* remotePort, uint32_t* flags, const uint8_t** name,
                            uint32_t* nameLength, const uint8_t** object, uint32_t* objectLength) {
  return _KSParseMessage(message, DNC_REGISTER, remotePort, flags, name, nameLength, object, objectLength, nullptr,
                         nullptr);
}

BOOL KSParseSuspendMessage(const msg_header_t* message, port_t* remotePort, uint32_t* flags) {
  return _KSParseMessage(message, DNC_SUSPEND, remotePort, flags, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
}

}  // extern "C"
