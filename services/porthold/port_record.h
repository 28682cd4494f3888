// The port library's private records: port table slots, queued messages and
// the library state, all guarded by the one library lock. A live record's
// name is index << 8 | generation; a dead one keeps its slot until its last
// reference goes; a queued message holds one reference on every port it
// names, so no record it points at is freed under it.
#pragma once

#include <cstdint>

#include "services/porthold/cthreads.h"
#include "services/porthold/fast_list.h"
#include "services/porthold/mach_ports.h"

struct queued_message;

struct port_record {
  port_t name;  // 0 while the slot is free
  uint32_t globalId;
  uint8_t generation;
  uint8_t kind;
  bool dead;
  uint32_t references;
  uint32_t users;        // threads waiting on cond
  condition_t cond;      // from the spare pool while needed
  uint32_t setChanges;   // counts joins to a set, so a waiter sees -208
  fast_array sets;       // kinds 7, 10, 11: the sets it is in
  // kind 7
  uint32_t queued;
  uint32_t backlog;
  uint32_t queueCapacity;
  queued_message** queue;
  // kind 9
  fast_array members;
  fast_array handles;  // the handle members' descriptors, a null placeholder first
  uint32_t wakeMask;   // kinds 9 and 10
  // kind 11
  int fd;
};

// A message held by the library: the sender's bytes with every port and
// out-of-line word rewritten. Port words of items hold 1 + an index into
// ports (0 for the null port); out-of-line words hold region handles that
// the message owns.
struct queued_message {
  uint32_t size;
  uint8_t* bytes;
  port_record* local;   // the receiving port (a reference)
  port_record* remote;  // the reply port, or null (a reference)
  uint32_t portCount;
  port_record** ports;  // references
  bool remoteOrigin;    // from another process or a notice: queued past the backlog
  uint32_t senderTask;  // the task that sent it, as far as the transport vouches
};

// The library lock, held by every port and message call.
extern mutex portLibraryLock;

struct port_library_state {
  uint32_t taskId;
  uint32_t sequence;
  port_record* notify;  // a reference, or null
  bool connected;
  uint32_t bootstrapId;  // from the connection, until the bootstrap right is made
};
extern port_library_state portLibrary;

// All of these run under the library lock.
port_record* __portinfo_allocate(uint8_t kind);  // one reference; null when the table is full
port_record* __portinfo_for_port(port_t name);   // one more reference, or null
port_record* __portinfo_for_global_port(uint32_t globalId);
void __portinfo_retain(port_record* record);
void __portinfo_release(port_record* record);
// Marks the port dead, wakes its waiters, leaves its sets, frees its queue.
void __portinfo_kill(port_record* record);
condition_t __portinfo_condition(port_record* record);
// Wakes receivers of the port: its sets' waiters, or its own.
void __portinfo_wake_receivers(port_record* record);
uint32_t __send_portinfo(port_record* record, uint32_t type);
port_record* __receive_portinfo(uint32_t globalId);
// Appends a message and wakes a receiver. Unless always, a message beyond
// the backlog plus the remote-queue limit is dropped (with a warning) and
// -1 answered; local sends (which waited for room) and notices pass always.
int __portinfo_queue_message(port_record* record, queued_message* message, bool always);
// Calls fn on every live record.
template <typename Fn>
void __portinfo_for_each(Fn fn);
void __free_mach_message(queued_message* message);
// Gives up a right: the service is told when tellService, the port dies and
// its own reference goes.
void __portinfo_give_up(port_record* record, bool tellService);
// Connects to the service unless connected; true when connected. Under
// the lock; no global ID leaves the process before this.
bool __portlibrary_connect(void);
// The bootstrap port, connecting first when needed; KERN_FAILURE when the
// service cannot be reached. Takes the library lock itself.
kern_return_t __portlibrary_bootstrap_port(port_t* port);

// The table walk behind __portinfo_for_each.
uint32_t __portinfo_table_size(void);
port_record* __portinfo_at(uint32_t index);
template <typename Fn>
void __portinfo_for_each(Fn fn) {
  for (uint32_t i = 1; i < __portinfo_table_size(); i++) {
    port_record* r = __portinfo_at(i);
    if (r && r->name && !r->dead) fn(r);
  }
}

// A queued message holding a copy of size bytes, room for portWords port
// references and a reference on local; null when memory runs out.
queued_message* __queued_message_new(const uint8_t* bytes, uint32_t size, uint32_t portWords, port_record* local);

// The library lock for the length of a scope.
struct PortLibraryLocked {
  PortLibraryLocked() { mutex_lock(&portLibraryLock); }
  ~PortLibraryLocked() { mutex_unlock(&portLibraryLock); }
  PortLibraryLocked(const PortLibraryLocked&) = delete;
  PortLibraryLocked& operator=(const PortLibraryLocked&) = delete;
};

// 32-bit words of messages, at any alignment.
inline uint32_t __msg_word(const uint8_t* p) {
  uint32_t w;
  __builtin_memcpy(&w, p, 4);
  return w;
}
inline void __msg_set_word(uint8_t* p, uint32_t w) { __builtin_memcpy(p, &w, 4); }

// Item walking shared by copying, flattening, unflattening and freeing.
struct msg_item {
  uint32_t offset;      // of the type word
  uint32_t dataOffset;  // of the data (inline) or of the out-of-line word
  uint32_t type;
  uint32_t sizeBits;
  uint32_t count;
  uint64_t bytes;       // size × count / 8, rounded up
  bool isInline;
  bool deallocate;
};
// Reads the item at offset of a body of size bytes; false when it does not fit.
bool __msg_item_at(const uint8_t* message, uint32_t size, uint32_t offset, msg_item* item);
// The offset past the item's data.
uint32_t __msg_item_end(const msg_item& item);
bool __msg_is_port_item(const msg_item& item);
