// Names, ports and signatures of the network name server. An entry holds
// both ports, so a port that died is seen as dead rather than mistaken for
// whatever port is given its name later. A name whose port lives belongs to
// its signature: another signature can neither take it over nor check it
// out, or any task could capture the messages meant for another's service.
#include "platform/netname/netname_server.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "services/porthold/port_hold.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_server.h"

extern "C" const char* const netname_server_version = "Tarvo network name server 1.0";

namespace {

enum : int32_t { checkIn = 1040, lookUp = 1041, checkOut = 1042, version = 1043, replyOffset = 100 };
constexpr uint32_t fieldBytes = 80;
constexpr uint32_t longFormFlags = 0x30000000;      // inline and long form
constexpr uint32_t longFormString = 12 | 640u << 16;  // type 12, 640 bits
constexpr uint32_t portItem = 0x10012006;
constexpr uint32_t integerItem = 0x10012002;
constexpr uint32_t shortReply = 32;
constexpr uint32_t lookUpReply = 40;
constexpr uint32_t versionReply = 124;

uint32_t wordAt(const uint8_t* bytes, uint32_t offset) {
  uint32_t w;
  memcpy(&w, bytes + offset, 4);
  return w;
}
void setWordAt(uint8_t* bytes, uint32_t offset, uint32_t w) { memcpy(bytes + offset, &w, 4); }

bool longFormText(const uint8_t* bytes, uint32_t offset) {
  return wordAt(bytes, offset) == longFormFlags && wordAt(bytes, offset + 4) == longFormString &&
         wordAt(bytes, offset + 8) == 1;
}

// The request's size and descriptor words, as the client lays them out.
bool followsLayout(const uint8_t* bytes, int32_t id, uint32_t size) {
  switch (id) {
    case checkIn:
      return size == 132 && longFormText(bytes, 24) && wordAt(bytes, 116) == portItem && wordAt(bytes, 124) == portItem;
    case lookUp:
      return size == 208 && longFormText(bytes, 24) && longFormText(bytes, 116);
    case checkOut:
      return size == 124 && longFormText(bytes, 24) && wordAt(bytes, 116) == portItem;
    case version:
      return size == 24;
    default:
      return false;
  }
}

// A text read only inside its field; null when the field holds no NUL.
const char* field(const uint8_t* bytes, uint32_t offset) {
  const char* text = reinterpret_cast<const char*>(bytes + offset);
  return memchr(text, '\0', fieldBytes) ? text : nullptr;
}

// "*" asks any host; this server knows only this machine, so that is it.
bool thisMachine(const char* host) {
  if (!*host || strcmp(host, "*") == 0 || strcasecmp(host, "localhost") == 0) return true;
  char own[256] = "";
  return gethostname(own, sizeof own - 1) == 0 && strcasecmp(host, own) == 0;
}

struct Entry {
  port_record* port;
  port_record* signature;
};

std::map<std::string, Entry> names;

void release(const Entry& e) {
  __port_hold_release(e.port);
  __port_hold_release(e.signature);
}

// The entry under name whose port still lives; one whose port died goes.
Entry* findLive(const std::string& name) {
  auto at = names.find(name);
  if (at == names.end()) return nullptr;
  if (!__port_hold_alive(at->second.port)) {
    release(at->second);
    names.erase(at);
    return nullptr;
  }
  return &at->second;
}

int checkInName(const char* name, port_t signature, port_t port, uint32_t senderTask) {
  Entry* existing = findLive(name);
  if (existing && __port_hold_name(existing->signature) != signature) {
    __mach_warning("network name %s is taken; check-in from task 0x%x refused", name, senderTask);
    return NETNAME_NAME_TAKEN;
  }
  Entry made = {__port_hold(port), __port_hold(signature)};
  if (!made.port || !made.signature) {
    release(made);
    return KERN_FAILURE;
  }
  if (existing) release(*existing);
  names[name] = made;
  return KERN_SUCCESS;
}

int checkOutName(const char* name, port_t signature, uint32_t senderTask) {
  Entry* existing = findLive(name);
  if (!existing) return NETNAME_NOT_CHECKED_IN;
  if (__port_hold_name(existing->signature) != signature) {
    __mach_warning("check-out of network name %s from task 0x%x with another signature refused", name, senderTask);
    return NETNAME_NOT_YOURS;
  }
  release(*existing);
  names.erase(name);
  return KERN_SUCCESS;
}

uint32_t answer(uint8_t* bytes, int32_t id, int code) {
  setWordAt(bytes, 20, static_cast<uint32_t>(id) + replyOffset);  // any ID a request may carry
  setWordAt(bytes, 24, integerItem);
  setWordAt(bytes, 28, static_cast<uint32_t>(code));
  bytes[3] = 0;
  return shortReply;
}

void serve(port_t port) { __port_serve(port, netname_handle_request, "name_server_port"); }

}  // namespace

extern "C" {

uint32_t netname_handle_request(msg_header_t* message, uint32_t senderTask) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(message);
  int32_t id = message->msg_id;
  if (!followsLayout(bytes, id, message->msg_size)) {
    __mach_warning("network name request %d of %u bytes from task 0x%x does not follow the layout", id,
                   message->msg_size, senderTask);
    return message->msg_remote_port ? answer(bytes, id, KERN_FAILURE) : 0;
  }
  if (id == version) {
    answer(bytes, id, KERN_SUCCESS);
    setWordAt(bytes, 32, longFormFlags);
    setWordAt(bytes, 36, longFormString);
    setWordAt(bytes, 40, 1);
    memset(bytes + 44, 0, fieldBytes);
    strncpy(reinterpret_cast<char*>(bytes + 44), netname_server_version, fieldBytes - 1);
    return versionReply;
  }
  const char* name = field(bytes, id == lookUp ? 128 : 36);
  const char* host = id == lookUp ? field(bytes, 36) : "";
  if (!name || !host) return answer(bytes, id, KERN_INVALID_ARGUMENT);
  if (id == checkIn) {
    port_t signature = wordAt(bytes, 120), port = wordAt(bytes, 128);
    if (!signature || !port) {
      __mach_warning("check-in of network name %s from task 0x%x brings no port or no signature", name, senderTask);
      return answer(bytes, id, KERN_FAILURE);
    }
    return answer(bytes, id, checkInName(name, signature, port, senderTask));
  }
  if (id == checkOut) return answer(bytes, id, checkOutName(name, wordAt(bytes, 120), senderTask));
  if (!thisMachine(host)) return answer(bytes, id, NETNAME_NO_SUCH_HOST);
  Entry* found = findLive(name);
  if (!found) return answer(bytes, id, NETNAME_NOT_CHECKED_IN);
  answer(bytes, id, KERN_SUCCESS);
  setWordAt(bytes, 32, portItem);
  setWordAt(bytes, 36, __port_hold_name(found->port));
  return lookUpReply;
}

port_t netname_server_start(void) { return __port_start_server(serve); }

}  // extern "C"
