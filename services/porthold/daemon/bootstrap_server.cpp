// The bootstrap name table and its server loop. An entry owns a copy of its
// name and a hold on its port, so a port that died is seen as dead rather
// than mistaken for whatever port is given its name later. A name whose port
// lives belongs to the task that registered it: letting any task take it
// over would let one task capture the messages meant for another's service.
#include "services/porthold/daemon/bootstrap_server.h"

#include <cstdlib>
#include <cstring>

#include "platform/dnc/dnc_server.h"
#include "platform/netname/netname_server.h"
#include "services/porthold/cthreads.h"
#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/hash_table.h"
#include "services/porthold/port_hold.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/port_server.h"
#include "services/porthold/port_record.h"
#include "services/porthold/porthold_protocol.h"

namespace {

constexpr uint32_t requestSize = 164;
constexpr uint32_t nameField = 28;
constexpr uint32_t nameBytes = 128;
constexpr uint32_t stringItem = 0x1080080C;  // type 12, 8 bits, count 128, inline
constexpr uint32_t portItem = 0x10012006;    // type 6, 32 bits, count 1, inline
constexpr int registerCode = 1;
constexpr int lookUpCode = 2;

struct NameEntry {
  char* name;  // first: the table hashes the text the first word points at
  port_record* port;
  uint32_t owner;
};

void freeEntry(const void*, void* element) {
  NameEntry* e = static_cast<NameEntry*>(element);
  __port_hold_release(e->port);
  free(e->name);
  delete e;
}

hash_table* names = nullptr;

hash_table* nameTable() {
  static const table_callbacks callbacks = {__struct_string_hash, __struct_string_equal, freeEntry};
  if (!names) names = __hash_create(&callbacks, 32, nullptr);
  return names;
}

NameEntry* find(const char* name) {
  NameEntry probe{const_cast<char*>(name), nullptr, 0};
  return static_cast<NameEntry*>(__hash_get(nameTable(), &probe));
}

void drop(NameEntry* e) {
  __hash_remove(names, e);
  freeEntry(nullptr, e);
}

// The entry under name whose port still lives; an entry whose port died
// goes, so anyone may take the name again.
NameEntry* findLive(const char* name) {
  NameEntry* e = find(name);
  if (e && !__port_hold_alive(e->port)) {
    drop(e);
    return nullptr;
  }
  return e;
}

kern_return_t enter(const char* name, port_t port, uint32_t owner) {
  if (!nameTable()) return KERN_RESOURCE_SHORTAGE;
  NameEntry* existing = findLive(name);
  if (existing && existing->owner != owner) return BOOTSTRAP_NAME_IN_USE;
  port_record* held = __port_hold(port);
  if (!held) return KERN_FAILURE;
  char* copy = strdup(name);
  if (!copy) {
    __port_hold_release(held);
    return KERN_RESOURCE_SHORTAGE;
  }
  // The newer port wins.
  if (existing) drop(existing);
  __hash_insert(names, new NameEntry{copy, held, owner});
  return KERN_SUCCESS;
}

// The reply to a request that does not follow the layout: 5, nothing else.
void answerFault(uint8_t* bytes) {
  memset(bytes + porthold::codeAt, 0, requestSize - porthold::codeAt);
  bytes[3] = 0;
  porthold::setWord(bytes, porthold::sizeAt, requestSize);
  porthold::setWord(bytes, porthold::codeAt, KERN_FAILURE);
  porthold::setWord(bytes, 24, stringItem);
  porthold::setWord(bytes, 156, portItem);
}

port_t bootstrapPort = 0;

uint32_t answer(msg_header_t* message, uint32_t senderTask) {
  return bootstrap_handle_request(message, senderTask) ? requestSize : 0;
}

}  // namespace

extern "C" {

bool bootstrap_handle_request(msg_header_t* message, uint32_t senderTask) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(message);
  int32_t code = message->msg_id;
  if (message->msg_simple || message->msg_size != requestSize || porthold::word(bytes, 24) != stringItem ||
      porthold::word(bytes, 156) != portItem) {
    __mach_warning("bootstrap request %d of %u bytes from task 0x%x does not follow the layout", code,
                   message->msg_size, senderTask);
    if (!message->msg_remote_port) return false;
    answerFault(bytes);
    return true;
  }
  port_t port = porthold::word(bytes, 160);
  porthold::setWord(bytes, 160, 0);
  kern_return_t result;
  const char* name = reinterpret_cast<const char*>(bytes + nameField);
  if (code != registerCode && code != lookUpCode) {
    __mach_warning("unknown bootstrap request code %d", code);
    result = KERN_FAILURE;
  } else if (!memchr(name, '\0', nameBytes)) {
    result = KERN_INVALID_ARGUMENT;  // the client refuses such a name with the same code
  } else if (code == registerCode) {
    if (!port) {
      __mach_warning("bootstrap registration of %s from task 0x%x brings no port", name, senderTask);
      result = KERN_FAILURE;
    } else if (senderTask == PORT_SENDER_UNKNOWN) {
      // Only a task can own a name: it alone may register it again.
      __mach_warning("bootstrap registration of %s from a process that is no task; refused", name);
      result = KERN_FAILURE;
    } else {
      result = enter(name, port, senderTask);
      if (result == KERN_SUCCESS) porthold::setWord(bytes, 160, port);
    }
  } else if (NameEntry* e = nameTable() ? findLive(name) : nullptr) {
    porthold::setWord(bytes, 160, __port_hold_name(e->port));
    result = KERN_SUCCESS;
  } else {
    result = BOOTSTRAP_UNKNOWN_SERVICE;
  }
  porthold::setWord(bytes, porthold::codeAt, static_cast<uint32_t>(result));
  return true;
}

void* bootstrap_server(void*) {
  __port_serve(bootstrapPort, answer, "bootstrap_port");
  return nullptr;
}

bool bootstrap_init(void) {
  bootstrapPort = __porthold_bootstrap_port_name();
  if (!bootstrapPort || !nameTable()) return false;
  port_t netname = netname_server_start();
  // The service itself (task 0) registers the name server, so no task can take its name.
  if (!netname || enter("NetMessage", netname, 0) != KERN_SUCCESS) return false;
  port_t notifications = dnc_server_start();
  if (!notifications || enter(dnc_server_name, notifications, 0) != KERN_SUCCESS) return false;
  {
    PortLibraryLocked lock;
    bootstrap_port = bootstrapPort;
  }
  cthread_t server = cthread_fork(bootstrap_server, nullptr);
  if (!server) return false;
  cthread_detach(server);
  return true;
}

}  // extern "C"
