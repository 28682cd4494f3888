// msg_send, msg_receive and msg_rpc. A local send queues a checked copy and
// waits for room while the queue holds its backlog; a receive waits for a
// message, or on a set for any member, its handles and the thread's UI
// input. Every wait releases the library lock and re-checks on waking.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "services/porthold/message_copy.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/service_hooks.h"

namespace {

constexpr uint32_t mostHandles = 64;

// Servers answer by who asked: each thread keeps the sender of its last message.
thread_local uint32_t lastSenderTask = PORT_SENDER_UNKNOWN;

// Deadlines are kept in microseconds, so a wait never ends before its limit.
int64_t nowUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t deadlineAfter(msg_timeout_t milliseconds) { return nowUs() + int64_t{milliseconds} * 1000; }

// The whole milliseconds left before deadline, rounded up (-1: no
// deadline); 0 when it has passed.
int32_t remaining(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = (deadline - nowUs() + 999) / 1000;
  return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

// Waits on the record's condition (and, for sets and special ports, their
// descriptors); answers what _condition_wait_special answers.
int waitOn(port_record* r, int64_t deadline, uint32_t wakeMask, uint32_t handleCount, const int* handles) {
  condition_t c = __portinfo_condition(r);
  r->users++;
  int result = _condition_wait_special(c, &portLibraryLock, remaining(deadline), wakeMask, handleCount, handles);
  r->users--;
  return result;
}

msg_return_t takeFirst(port_record* port, msg_header_t* header, msg_option_t options) {
  queued_message* m = port->queue[0];
  bool tooSmall = header->msg_size < m->size;
  if (tooSmall) {
    header->msg_size = m->size;
    if (options & RCV_LARGE) return RCV_TOO_LARGE;  // stays queued
  }
  bool wasFull = port->queued >= port->backlog;
  for (uint32_t i = 1; i < port->queued; i++) port->queue[i - 1] = port->queue[i];
  port->queued--;
  if (wasFull && port->cond) condition_broadcast(port->cond);  // room for a waiting sender
  if (tooSmall) {
    __free_mach_message(m);
    return RCV_TOO_LARGE;
  }
  lastSenderTask = m->senderTask;
  __copy_out_mach_message(m, header, port);
  return RCV_SUCCESS;
}

msg_return_t sendLocal(msg_header_t* header, port_record* destination, port_record* reply, msg_option_t options,
                       msg_timeout_t timeout) {
  queued_message* m;
  if (int failed = __copy_mach_message(header, destination, reply, &m)) return failed;
  int64_t deadline = options & SEND_TIMEOUT ? deadlineAfter(timeout) : -1;
  while (!destination->dead && destination->queued >= destination->backlog) {
    if (deadline >= 0 && remaining(deadline) == 0) {
      __free_mach_message(m);
      return SEND_TIMED_OUT;
    }
    waitOn(destination, deadline, 0, 0, nullptr);
  }
  if (destination->dead) {
    __free_mach_message(m);
    return SEND_INVALID_PORT;
  }
  __portinfo_queue_message(destination, m, true);
  return SEND_SUCCESS;
}

msg_return_t sendRemote(msg_header_t* header, port_record* destination) {
  uint8_t* packet;
  uint32_t length;
  __portlibrary_connect();  // a message to another task is a first need
  if (int failed = __serialize_mach_message(header, destination, &packet, &length)) return failed;
  int written = __porthold_hooks()->send_to_task(destination->globalId & 0xFFE00000u, packet, length);
  free(packet);
  return written;
}

// The special ports a receive on this set or port waits on.
struct Readiness {
  int handles[mostHandles + 1];
  uint32_t handleCount = 1;
  uint32_t wakeMask = 0;
};

Readiness readinessOf(const port_record* r) {
  Readiness w;
  w.handles[0] = -1;
  if (r->kind == PORT_KIND_SET) {
    for (uint32_t i = 1; i < r->handles.count && w.handleCount <= mostHandles; i++) {
      w.handles[w.handleCount++] = static_cast<int>(reinterpret_cast<intptr_t>(r->handles.elements[i]));
    }
    w.wakeMask = r->wakeMask;
  } else if (r->kind == PORT_KIND_HANDLE) {
    w.handles[w.handleCount++] = r->fd;
  } else if (r->kind == PORT_KIND_MSGQ) {
    w.wakeMask = r->wakeMask ? r->wakeMask : 0xff;
  }
  return w;
}

// The set's member of the given kind whose descriptor (handle members) is
// fd, or its first message-queue member when fd is -1.
port_record* memberFor(const port_record* set, int kind, int fd) {
  for (uint32_t i = 0; i < set->members.count; i++) {
    port_record* m = static_cast<port_record*>(set->members.elements[i]);
    if (m->kind == kind && (kind != PORT_KIND_HANDLE || m->fd == fd)) return m;
  }
  return nullptr;
}

msg_return_t receiveOnSet(port_record* set, msg_header_t* header, msg_option_t options, int64_t deadline) {
  for (;;) {
    if (set->dead) return RCV_INVALID_PORT;
    // The last member, in member order, with a queued message.
    for (uint32_t i = set->members.count; i-- > 0;) {
      port_record* m = static_cast<port_record*>(set->members.elements[i]);
      if (m->kind == PORT_KIND_RECEIVE && m->queued) return takeFirst(m, header, options);
    }
    Readiness w = readinessOf(set);
    int woke = waitOn(set, deadline, w.wakeMask, w.handleCount, w.handles);
    if (set->dead) return RCV_INVALID_PORT;
    if (woke == -1) return RCV_TIMED_OUT;
    port_record* ready = nullptr;
    if (woke == -2) ready = memberFor(set, PORT_KIND_MSGQ, -1);
    if (woke > 0) ready = memberFor(set, PORT_KIND_HANDLE, w.handles[woke]);
    if (ready) {
      header->msg_local_port = ready->name;
      return RCV_SUCCESS;
    }
  }
}

msg_return_t receiveOnPort(port_record* port, msg_header_t* header, msg_option_t options, int64_t deadline) {
  if (port->sets.count) return RCV_INVALID_PORT;
  uint32_t changes = port->setChanges;
  for (;;) {
    if (port->kind == PORT_KIND_RECEIVE && port->queued) return takeFirst(port, header, options);
    Readiness w = readinessOf(port);
    int woke = port->kind == PORT_KIND_RECEIVE ? waitOn(port, deadline, 0, 0, nullptr)
                                               : waitOn(port, deadline, w.wakeMask, w.handleCount, w.handles);
    if (port->dead) return RCV_INVALID_PORT;
    if (port->setChanges != changes) return RCV_PORT_CHANGE;
    if (woke == -1) return RCV_TIMED_OUT;
    if (port->kind != PORT_KIND_RECEIVE && woke != 0) return RCV_SUCCESS;
  }
}

}  // namespace

extern "C" {

uint32_t __msg_last_sender_task(void) { return lastSenderTask; }

msg_return_t msg_send(msg_header_t* header, msg_option_t options, msg_timeout_t timeout) {
  if (!header) return SEND_INVALID_MEMORY;
  PortLibraryLocked lock;
  port_record* destination = __portinfo_for_port(header->msg_remote_port);
  port_record* reply = header->msg_local_port ? __portinfo_for_port(header->msg_local_port) : nullptr;
  msg_return_t result;
  if (!destination || (header->msg_local_port && !reply)) {
    result = SEND_INVALID_PORT;
  } else if (destination->kind == PORT_KIND_RECEIVE) {
    result = sendLocal(header, destination, reply, options, timeout);
  } else if (destination->kind == PORT_KIND_SEND) {
    result = sendRemote(header, destination);
  } else {
    result = SEND_INVALID_PORT;
  }
  __portinfo_release(destination);
  __portinfo_release(reply);
  return result;
}

msg_return_t msg_receive(msg_header_t* header, msg_option_t options, msg_timeout_t timeout) {
  if (!header) return RCV_INVALID_MEMORY;
  PortLibraryLocked lock;
  port_record* port = __portinfo_for_port(header->msg_local_port);
  if (!port) return RCV_INVALID_PORT;
  int64_t deadline = options & RCV_TIMEOUT ? deadlineAfter(timeout) : -1;
  msg_return_t result;
  switch (port->kind) {
    case PORT_KIND_SET:
      result = receiveOnSet(port, header, options, deadline);
      break;
    case PORT_KIND_RECEIVE:
    case PORT_KIND_MSGQ:
    case PORT_KIND_HANDLE:
      result = receiveOnPort(port, header, options, deadline);
      break;
    default:
      result = RCV_INVALID_PORT;
  }
  __portinfo_release(port);
  return result;
}

msg_return_t msg_rpc(msg_header_t* header, msg_option_t options, uint32_t receiveSize, msg_timeout_t sendTimeout,
                     msg_timeout_t receiveTimeout) {
  if (!header) return SEND_INVALID_MEMORY;
  header->msg_type |= 0x100;
  msg_return_t sent = msg_send(header, options, sendTimeout);
  if (sent != SEND_SUCCESS) return sent;
  header->msg_size = receiveSize;
  return msg_receive(header, options, receiveTimeout);
}

}  // extern "C"
