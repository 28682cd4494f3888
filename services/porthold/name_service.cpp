// The bootstrap and network name-service calls, as remote procedure calls
// on the calling thread's reply port. The bootstrap port is -2 until the
// service connects this process; until then every call fails with
// KERN_FAILURE and one warning.
#include <cstring>

#include "services/porthold/port_log.h"
#include "services/porthold/port_record.h"
#include "services/porthold/service_hooks.h"
#include "services/porthold/system_calls.h"

extern "C" {
port_t bootstrap_port = static_cast<port_t>(-2);
port_t name_server_port = static_cast<port_t>(-2);
}

namespace {

constexpr port_t unknownPort = static_cast<port_t>(-2);
constexpr uint32_t bootstrapSize = 164;
constexpr uint32_t bootstrapNameBytes = 128;
constexpr uint32_t netnameBytes = 80;
constexpr uint32_t stringItem = 0x1080080C;         // type 12, 8 bits, count 128, inline
constexpr uint32_t portItem = 0x10012006;           // type 6, 32 bits, count 1, inline
constexpr uint32_t integerItem = 0x10012002;        // type 2, 32 bits, count 1, inline
constexpr uint32_t longFormFlags = 0x30000000;      // inline and long form
constexpr uint32_t longFormString = 12 | 640u << 16;  // type 12, 640 bits
constexpr int badReplyId = -301;
constexpr int badReply = -300;

// The thread's reply port, given up when the thread ends.
struct ReplyPort {
  port_t port = 0;
  ~ReplyPort() {
    if (port) port_deallocate(0, port);
  }
};
thread_local ReplyPort replyPort;

// A request or reply of up to 208 bytes, written word by word.
struct Rpc {
  uint32_t words[52] = {};
  msg_header_t* header() { return reinterpret_cast<msg_header_t*>(words); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words); }
  void set(uint32_t offset, uint32_t value) { words[offset / 4] = value; }
  uint32_t at(uint32_t offset) const { return words[offset / 4]; }
  // Copies text into the field, cut to fit and always NUL-terminated.
  void text(uint32_t offset, const char* s, uint32_t field) {
    size_t n = s ? strnlen(s, field - 1) : 0;
    memcpy(bytes() + offset, s ? s : "", n);
    bytes()[offset + n] = '\0';
  }
  void longFormText(uint32_t offset, const char* s) {
    set(offset, longFormFlags);
    set(offset + 4, longFormString);
    set(offset + 8, 1);
    text(offset + 12, s, netnameBytes);
  }
  // Sends to server and receives the reply of at most replySize bytes.
  msg_return_t call(port_t server, int32_t id, uint32_t size, uint32_t replySize) {
    header()->msg_size = size;
    header()->msg_remote_port = server;
    header()->msg_local_port = mig_get_reply_port();
    header()->msg_id = id;
    msg_return_t result = msg_rpc(header(), 0, replySize, 0, 0);
    if (result == RCV_INVALID_PORT) mig_dealloc_reply_port();
    return result;
  }
};

// The port given, or the task's bootstrap port when it is -2.
kern_return_t bootstrapServer(port_t* port) {
  if (*port != unknownPort) return KERN_SUCCESS;
  if (__portlibrary_bootstrap_port(port) == KERN_SUCCESS) return KERN_SUCCESS;
  __mach_warning("can't connect to the bootstrap server");
  return KERN_FAILURE;
}

kern_return_t bootstrapCall(port_t server, int32_t code, const char* name, port_t port, port_t* found) {
  if (kern_return_t failed = bootstrapServer(&server)) return failed;
  if (!name || strlen(name) >= bootstrapNameBytes) return KERN_INVALID_ARGUMENT;
  Rpc rpc;
  rpc.set(24, stringItem);
  rpc.text(28, name, bootstrapNameBytes);
  rpc.set(156, portItem);
  rpc.set(160, port);
  if (msg_return_t failed = rpc.call(server, code, bootstrapSize, bootstrapSize)) return failed;
  if (found) *found = rpc.at(160);
  return static_cast<kern_return_t>(rpc.at(20));
}

// The name server: the given port, or the one found through the bootstrap
// server under "NetMessage" and kept.
kern_return_t nameServer(port_t* server) {
  if (*server != unknownPort) return KERN_SUCCESS;
  mutex_lock(&portLibraryLock);
  *server = name_server_port;
  mutex_unlock(&portLibraryLock);
  if (*server != unknownPort) return KERN_SUCCESS;
  for (int attempt = 0; attempt < 6; attempt++) {
    port_t bootstrap = unknownPort;
    if (__portlibrary_bootstrap_port(&bootstrap) != KERN_SUCCESS) {
      __mach_warning("error connecting to bootstrap server");
      return KERN_FAILURE;
    }
    port_t found = 0;
    kern_return_t result = bootstrapCall(bootstrap, 2, "NetMessage", 0, &found);
    if (result == KERN_FAILURE) {
      __mach_warning("error connecting to bootstrap server");
      return KERN_FAILURE;
    }
    if (result == KERN_SUCCESS && found) {
      mutex_lock(&portLibraryLock);
      name_server_port = found;
      mutex_unlock(&portLibraryLock);
      *server = found;
      return KERN_SUCCESS;
    }
    __mach_warning("can't connect to the nmserver; is it running?");
    if (attempt < 5) __system_usleep(5000000);
  }
  return KERN_FAILURE;
}

// Checks a reply of the name server; the return code, or -301 / -300.
kern_return_t netnameReply(Rpc& rpc, int32_t requestId, uint32_t fullSize) {
  if (rpc.header()->msg_id != requestId + 100) return badReplyId;
  uint32_t size = rpc.header()->msg_size;
  if (size < 32 || rpc.at(24) != integerItem) return badReply;
  kern_return_t code = static_cast<kern_return_t>(rpc.at(28));
  if (size == fullSize || (size == 32 && code != 0)) return code;
  return badReply;
}

kern_return_t netnameCall(Rpc& rpc, port_t server, int32_t id, uint32_t size, uint32_t replySize) {
  if (kern_return_t failed = nameServer(&server)) return failed;
  if (msg_return_t failed = rpc.call(server, id, size, replySize)) return failed;
  return netnameReply(rpc, id, replySize);
}

}  // namespace

bool __portlibrary_connect(void) {
  if (portLibrary.connected) return true;
  uint32_t taskId = 0, bootstrapId = 0;
  if (__porthold_hooks()->connect(&taskId, &bootstrapId) != 0) return false;
  portLibrary.taskId = taskId;
  portLibrary.bootstrapId = bootstrapId;
  portLibrary.connected = true;
  return true;
}

kern_return_t __portlibrary_bootstrap_port(port_t* port) {
  mutex_lock(&portLibraryLock);
  // The right is made once, from the ID the connection brought.
  if (bootstrap_port == unknownPort && __portlibrary_connect() && portLibrary.bootstrapId) {
    // The right keeps the record's reference.
    if (port_record* r = __receive_portinfo(portLibrary.bootstrapId)) bootstrap_port = r->name;
    portLibrary.bootstrapId = 0;
  }
  kern_return_t result = bootstrap_port == unknownPort ? KERN_FAILURE : KERN_SUCCESS;
  *port = bootstrap_port;
  mutex_unlock(&portLibraryLock);
  return result;
}

extern "C" {

port_t mig_get_reply_port(void) {
  if (!replyPort.port) port_allocate(0, &replyPort.port);
  return replyPort.port;
}

void mig_dealloc_reply_port(void) {
  if (replyPort.port) port_deallocate(0, replyPort.port);
  replyPort.port = 0;
}

kern_return_t bootstrap_look_up(port_t bootstrapPort, const char* name, port_t* port) {
  if (port) *port = 0;
  return bootstrapCall(bootstrapPort, 2, name, 0, port);
}

kern_return_t bootstrap_register(port_t bootstrapPort, const char* name, port_t port) {
  return bootstrapCall(bootstrapPort, 1, name, port, nullptr);
}

kern_return_t netname_check_in(port_t server, const char* name, port_t signature, port_t port) {
  Rpc rpc;
  rpc.longFormText(24, name);
  rpc.set(116, portItem);
  rpc.set(120, signature);
  rpc.set(124, portItem);
  rpc.set(128, port);
  return netnameCall(rpc, server, 1040, 132, 32);
}

kern_return_t netname_look_up(port_t server, const char* host, const char* name, port_t* port) {
  if (port) *port = 0;
  Rpc rpc;
  rpc.longFormText(24, host);
  rpc.longFormText(116, name);
  kern_return_t result = netnameCall(rpc, server, 1041, 208, 40);
  if (result == KERN_SUCCESS) {
    if (rpc.at(32) != portItem) return badReply;
    if (port) *port = rpc.at(36);
  }
  return result;
}

kern_return_t netname_check_out(port_t server, const char* name, port_t signature) {
  Rpc rpc;
  rpc.longFormText(24, name);
  rpc.set(116, portItem);
  rpc.set(120, signature);
  return netnameCall(rpc, server, 1042, 124, 32);
}

kern_return_t netname_version(port_t server, char* version) {
  if (version) version[0] = '\0';
  Rpc rpc;
  rpc.header()->msg_simple = 1;
  kern_return_t result = netnameCall(rpc, server, 1043, 24, 124);
  if (result == KERN_SUCCESS) {
    if (rpc.at(32) != longFormFlags || rpc.at(36) != longFormString || rpc.at(40) != 1) return badReply;
    if (version) {
      memcpy(version, rpc.bytes() + 44, netnameBytes - 1);
      version[netnameBytes - 1] = '\0';
    }
  }
  return result;
}

port_t machemul_bootstrap_port(void) {
  PortLibraryLocked lock;
  return bootstrap_port;
}

port_t machemul_name_server_port(void) {
  PortLibraryLocked lock;
  return name_server_port;
}

}  // extern "C"
