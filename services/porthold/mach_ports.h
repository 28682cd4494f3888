// Emulated ports, port sets and typed messages within one process, and the
// out-of-line region table. Messages keep the exact 32-bit layout: a
// 24-byte header, then (unless simple) typed items whose data word for
// out-of-line data is a region handle, never an address. Every call
// answers a result code (0 success) and none raises.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int kern_return_t;
typedef int msg_return_t;
typedef uint32_t port_t;       // index << 8 | generation; 0 is the null port
typedef uint32_t port_name_t;
typedef port_t port_set_name_t;
typedef int task_t;            // 0: the calling process
typedef uint32_t msg_option_t;
typedef uint32_t msg_timeout_t;  // milliseconds

struct msg_header_t {
  uint8_t msg_reserved[3];
  uint8_t msg_simple;  // nonzero: the body holds no typed items
  uint32_t msg_size;   // bytes of header and body
  uint32_t msg_type;
  port_t msg_local_port;
  port_t msg_remote_port;
  int32_t msg_id;
};
static_assert(sizeof(msg_header_t) == 24, "the header keeps its wire size");

// Type word of an item: bits 0-7 type, 8-15 element size in bits, 16-27
// count, 28 inline, 29 long form (16-bit type, 16-bit size and 32-bit count
// follow), 30 deallocate.
enum : uint32_t {
  MSG_TYPE_INLINE = 1u << 28,
  MSG_TYPE_LONGFORM = 1u << 29,
  MSG_TYPE_DEALLOCATE = 1u << 30,
};
enum : uint32_t {
  MSG_TYPE_PORT_ALL = 5,  // receive and ownership rights
  MSG_TYPE_PORT = 6,      // a send right
  MSG_TYPE_PORT_NAME = 15,
};
enum : msg_option_t { SEND_TIMEOUT = 0x1, RCV_TIMEOUT = 0x100, RCV_LARGE = 0x1000 };

enum : int {
  SEND_SUCCESS = 0,
  SEND_INVALID_MEMORY = -101,
  SEND_INVALID_PORT = -102,
  SEND_TIMED_OUT = -103,
  RCV_SUCCESS = 0,
  RCV_INVALID_MEMORY = -201,
  RCV_INVALID_PORT = -202,
  RCV_TIMED_OUT = -203,
  RCV_TOO_LARGE = -204,
  RCV_NOT_ENOUGH_MEMORY = -205,
  RCV_PORT_CHANGE = -208,
};
enum : int {
  KERN_SUCCESS = 0,
  KERN_INVALID_ADDRESS = 1,
  KERN_INVALID_ARGUMENT = 4,
  KERN_FAILURE = 5,
  KERN_RESOURCE_SHORTAGE = 6,
  KERN_NOT_RECEIVER = 7,
  KERN_NOT_IN_SET = 12,
  KERN_INVALID_NAME = 15,
  KERN_INVALID_TASK = 16,
  KERN_INVALID_VALUE = 154,
};
enum : int { TASK_NOTIFY_PORT = 2, TASK_BOOTSTRAP_PORT = 4 };
// Kinds answered by port_type.
enum : int { PORT_KIND_SEND = 1, PORT_KIND_RECEIVE = 7, PORT_KIND_SET = 9, PORT_KIND_MSGQ = 10, PORT_KIND_HANDLE = 11 };
// The notice a notify port receives when a port dies: 32 bytes, the dead
// port's name at byte 28 in a type-15 item.
enum : int32_t { NOTIFY_PORT_DELETED = 0x41 };
// Messages from other processes queued on one port beyond its backlog are
// dropped (with a warning) past this count; death notices never are.
enum : uint32_t { PORT_REMOTE_QUEUE_LIMIT = 1024 };

// ---- Out-of-line regions. A handle names bytes in this process; the
// library copies or hands over those bytes when a message carries it.

// A handle for length bytes at address, which stay the caller's memory;
// 0 when the table is full or address is null with a nonzero length.
uint32_t msg_ool_register(const void* address, uint32_t length);
// Address and length of a region; KERN_INVALID_NAME for an unknown handle.
kern_return_t msg_ool_region(uint32_t handle, void** address, uint32_t* length);
// Forgets the handle; memory the library made for it (a received copy) or
// that was handed over with the deallocate bit is freed. A receiver
// releases every region it received.
kern_return_t msg_ool_release(uint32_t handle);

// ---- Port calls.
kern_return_t port_allocate(task_t task, port_name_t* port);
kern_return_t port_deallocate(task_t task, port_name_t port);
kern_return_t port_set_backlog(task_t task, port_name_t port, int backlog);
kern_return_t port_type(task_t task, port_name_t port, int* kind);
kern_return_t port_status(task_t task, port_name_t port, port_set_name_t* set, int* count, int* backlog,
                          int* owner, int* receiver);
kern_return_t port_set_allocate(task_t task, port_set_name_t* set);
kern_return_t port_set_deallocate(task_t task, port_set_name_t set);
kern_return_t port_set_add(task_t task, port_set_name_t set, port_name_t port);
kern_return_t port_set_add_again(task_t task, port_set_name_t set, port_name_t port);
kern_return_t port_set_remove(task_t task, port_name_t port);
kern_return_t port_set_remove_once(task_t task, port_set_name_t set, port_name_t port);
kern_return_t port_set_status(task_t task, port_set_name_t set, port_name_t** members, uint32_t* count);
// A port that becomes ready while descriptor fd is readable.
kern_return_t port_handle_allocate(task_t task, int fd, port_name_t* port);
// A port that becomes ready while the waiting thread has UI input.
kern_return_t port_msgq_allocate(task_t task, uint32_t wakeMask, port_name_t* port);
kern_return_t task_get_special_port(task_t task, int which, port_name_t* port);
kern_return_t task_set_special_port(task_t task, int which, port_name_t port);
kern_return_t task_get_notify_port(task_t task, port_name_t* port);
kern_return_t task_set_notify_port(task_t task, port_name_t port);
kern_return_t vm_allocate(task_t task, void** address, size_t size, int anywhere);
kern_return_t vm_deallocate(task_t task, void* address, size_t size);
kern_return_t vm_copy(task_t task, const void* source, size_t size, void* destination);
kern_return_t map_fd(int fd, size_t offset, void** address, int findSpace, size_t size);

// ---- Messages.
msg_return_t msg_send(msg_header_t* header, msg_option_t options, msg_timeout_t timeout);
msg_return_t msg_receive(msg_header_t* header, msg_option_t options, msg_timeout_t timeout);
msg_return_t msg_rpc(msg_header_t* header, msg_option_t options, uint32_t receiveSize, msg_timeout_t sendTimeout,
                     msg_timeout_t receiveTimeout);

// ---- Name services: remote procedure calls on the calling thread's reply
// port. Until the service connects this process they fail (KERN_FAILURE
// and one warning). A bootstrap name must fit 127 bytes (else 4); network
// names and hosts are cut to 79. Bad name-server replies give -301 (wrong
// ID) or -300 (wrong size or layout).
port_t mig_get_reply_port(void);
void mig_dealloc_reply_port(void);
extern port_t bootstrap_port;
kern_return_t bootstrap_look_up(port_t bootstrapPort, const char* name, port_t* port);
kern_return_t bootstrap_register(port_t bootstrapPort, const char* name, port_t port);
kern_return_t netname_check_in(port_t server, const char* name, port_t signature, port_t port);
kern_return_t netname_look_up(port_t server, const char* host, const char* name, port_t* port);
kern_return_t netname_check_out(port_t server, const char* name, port_t signature);
// The server's version text into version (80 bytes), NUL-terminated.
kern_return_t netname_version(port_t server, char* version);
extern port_t name_server_port;
// The bootstrap and name server ports as the library knows them now
// (-2 while unknown); neither call connects.
port_t machemul_bootstrap_port(void);
port_t machemul_name_server_port(void);

}  // extern "C"
