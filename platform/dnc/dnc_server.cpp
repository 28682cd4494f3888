// The notification server's clients and its serving thread. Only that
// thread touches the client table. A client is held by its port, so its
// death is seen (a send to it fails, or the hold reports it dead) and the
// client forgotten. Sends never wait: a client that stops reading loses
// posts and stalls nobody.
//
// Suspended clients: a post that asks for immediate delivery, or whose
// best matching behaviour is 4, is sent at once with status 2; behaviour 1
// drops it; behaviour 2 keeps only the latest post per name and object,
// sent on resume with status 1; behaviour 3 keeps every post in order,
// sent on resume with status 0. Posts to clients that are not suspended go
// at once with status 2.
#include "platform/dnc/dnc_server.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dnc/dnc_message.h"
#include "services/porthold/port_hold.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/port_record.h"
#include "services/porthold/port_server.h"

extern "C" const char* const dnc_server_name = "Brisen DNC Server (Local Host)";

namespace {

enum : uint32_t { statusHeld = 0, statusCoalesced = 1, statusNow = 2 };
constexpr uint32_t receiveBytes = 16384;  // the largest inline post is under 12400 bytes

// A name or object; absent differs from empty.
struct Text {
  bool present = false;
  std::string bytes;
  static Text of(const uint8_t* p, uint32_t length) {
    Text t;
    t.present = p != nullptr;
    if (p) t.bytes.assign(reinterpret_cast<const char*>(p), length);
    return t;
  }
  bool operator<(const Text& o) const { return std::tie(present, bytes) < std::tie(o.present, o.bytes); }
  bool operator==(const Text& o) const { return present == o.present && bytes == o.bytes; }
  // A registration's text matches what a post carries: absent is any.
  bool admits(const Text& posted) const { return !present || (posted.present && bytes == posted.bytes); }
};

struct Post {
  Text name, object;
  std::vector<uint8_t> data;
  uint32_t status;
};

struct Client {
  port_record* port = nullptr;
  std::map<std::pair<Text, Text>, uint32_t> registrations;
  bool suspended = false;
  std::vector<Post> held;
};

std::map<port_t, Client> clients;

void forget(port_t name) {
  auto at = clients.find(name);
  if (at == clients.end()) return;
  __port_hold_release(at->second.port);
  clients.erase(at);
}

// The client of the port a message came from; null when it has none, it
// is dead, or the table is full.
Client* clientOf(port_t port) {
  if (!port) return nullptr;
  auto at = clients.find(port);
  if (at != clients.end()) {
    if (__port_hold_alive(at->second.port)) return &at->second;
    forget(port);
  }
  if (clients.size() >= DNC_MAX_CLIENTS) {
    __mach_warning("distributed notification server: %u clients already; port 0x%x refused", DNC_MAX_CLIENTS, port);
    return nullptr;
  }
  port_record* held = __port_hold(port);
  if (!held) return nullptr;
  Client& made = clients[port];
  made.port = held;
  return &made;
}

// False when the client's port is gone and the client must be forgotten.
bool send(const Client& client, const Post& post) {
  const Text& n = post.name;
  const Text& o = post.object;
  msg_header_t* message = dnc_build_message(
      DNC_POST, post.status, n.present ? n.bytes.data() : nullptr, static_cast<uint32_t>(n.bytes.size()),
      o.present ? o.bytes.data() : nullptr, static_cast<uint32_t>(o.bytes.size()),
      post.data.empty() ? nullptr : post.data.data(), static_cast<uint32_t>(post.data.size()));
  if (!message) return true;
  message->msg_remote_port = __port_hold_name(client.port);
  msg_return_t sent = msg_send(message, SEND_TIMEOUT, 0);
  dnc_free_message(message);
  return sent != SEND_INVALID_PORT && __port_hold_alive(client.port);
}

void registerFor(port_t port, const dnc_fields& f) {
  Client* client = clientOf(port);
  if (!client) return;
  auto key = std::make_pair(Text::of(f.name, f.nameLength), Text::of(f.object, f.objectLength));
  uint32_t behaviour = f.flags & 7;
  if (!behaviour) {
    client->registrations.erase(key);
  } else if (client->registrations.size() >= DNC_MAX_REGISTRATIONS && !client->registrations.count(key)) {
    __mach_warning("distributed notification server: client 0x%x has %u registrations already; one more refused",
                   port, DNC_MAX_REGISTRATIONS);
  } else {
    client->registrations[key] = behaviour;
  }
  if (client->registrations.empty() && !client->suspended) forget(port);
}

// Where a post goes for one client: sent, held, coalesced or dropped.
// False when the client's port is gone.
bool offer(port_t port, Client& client, Post post, bool immediate) {
  uint32_t behaviour = 0;
  for (const auto& [key, b] : client.registrations)
    if (key.first.admits(post.name) && key.second.admits(post.object)) behaviour = std::max(behaviour, b);
  if (!behaviour) return true;
  if (!client.suspended || immediate || behaviour >= 4) {
    post.status = statusNow;
    return send(client, post);
  }
  if (behaviour == 1) return true;
  if (behaviour == 2) {
    post.status = statusCoalesced;
    for (Post& earlier : client.held)
      if (earlier.status == statusCoalesced && earlier.name == post.name && earlier.object == post.object) {
        earlier = std::move(post);
        return true;
      }
  } else {
    post.status = statusHeld;
  }
  if (client.held.size() >= DNC_MAX_HELD_POSTS) {
    __mach_warning("distributed notification server: %u posts held for client 0x%x already; the oldest dropped",
                   DNC_MAX_HELD_POSTS, port);
    client.held.erase(client.held.begin());
  }
  client.held.push_back(std::move(post));
  return true;
}

void postFrom(const dnc_fields& f) {
  Post post{Text::of(f.name, f.nameLength), Text::of(f.object, f.objectLength),
            std::vector<uint8_t>(f.data, f.data + f.dataLength), statusNow};
  bool immediate = (f.flags & 7) == 0;
  std::vector<port_t> gone;
  for (auto& [port, client] : clients)
    if (!offer(port, client, post, immediate)) gone.push_back(port);
  for (port_t port : gone) forget(port);
}

void suspend(port_t port, bool suspended) {
  Client* client = clientOf(port);
  if (!client) return;
  client->suspended = suspended;
  if (!suspended) {
    std::vector<Post> held = std::move(client->held);
    client->held.clear();
    for (const Post& post : held)
      if (!send(*client, post)) {
        forget(port);
        return;
      }
  }
  if (client->registrations.empty() && !client->suspended) forget(port);
}

}  // namespace

extern "C" {

void dnc_server_serve(port_t port) {
  std::vector<uint64_t> buffer(receiveBytes / 8);
  msg_header_t* header = reinterpret_cast<msg_header_t*>(buffer.data());
  for (;;) {
    header->msg_size = receiveBytes;
    header->msg_local_port = port;
    msg_return_t received = msg_receive(header, 0, 0);
    if (received == RCV_INVALID_PORT) return;  // the port is gone: nothing more can arrive
    if (received != RCV_SUCCESS) {
      __mach_warning("msg_receive(distributed notification server) returned %d", received);
      continue;
    }
    dnc_handle_message(header, __msg_last_sender_task());
  }
}

void dnc_handle_message(msg_header_t* message, uint32_t senderTask) {
  int32_t kind = message->msg_id;
  dnc_fields fields;
  if (kind < DNC_REGISTER || kind > DNC_SUSPEND || !dnc_parse_message(message, kind, &fields)) {
    __mach_warning("distributed notification message %d of %u bytes from task 0x%x is malformed; dropped", kind,
                   message->msg_size, senderTask);
    dnc_release_regions(message);
    return;
  }
  port_t client = message->msg_remote_port;  // the center's port, where it receives
  if (kind == DNC_REGISTER)
    registerFor(client, fields);
  else if (kind == DNC_SUSPEND)
    suspend(client, (fields.flags & 1) == 0);
  else
    postFrom(fields);
  if (fields.dataHandle) msg_ool_release(fields.dataHandle);
}

uint32_t dnc_client_count(void) { return static_cast<uint32_t>(clients.size()); }

void dnc_forget_clients(void) {
  while (!clients.empty()) forget(clients.begin()->first);
}

port_t dnc_server_start(void) { return __port_start_server(dnc_server_serve); }

}  // extern "C"
