// The port calls: allocation of the five kinds, deallocation, backlogs,
// status, set membership and the task's special ports. Each takes the
// library lock for its whole run and answers a kernel result code.
#include <cstdlib>

#include "services/porthold/port_log.h"
#include "services/porthold/port_record.h"
#include "services/porthold/service_hooks.h"

namespace {

constexpr int mostBacklog = 16;

// A looked-up record, released at the end of the call.
struct Found {
  port_record* r;
  explicit Found(port_t name) : r(__portinfo_for_port(name)) {}
  ~Found() { __portinfo_release(r); }
  port_record* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

bool isMemberKind(const port_record* r) {
  return r->kind == PORT_KIND_RECEIVE || r->kind == PORT_KIND_MSGQ || r->kind == PORT_KIND_HANDLE;
}

void* fdWord(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }

kern_return_t allocate(task_t task, port_name_t* port, uint8_t kind, int fd, uint32_t wakeMask) {
  if (task != 0) return KERN_INVALID_TASK;
  if (!port) return KERN_INVALID_ADDRESS;
  PortLibraryLocked lock;
  port_record* r = __portinfo_allocate(kind);
  if (!r) {
    *port = 0;
    return KERN_RESOURCE_SHORTAGE;
  }
  r->fd = fd;
  r->wakeMask = wakeMask;
  if (kind == PORT_KIND_SET) __fastarray_add(&r->handles, nullptr);  // handle k sits at k
  *port = r->name;
  return KERN_SUCCESS;
}

void joinSet(port_record* set, port_record* member) {
  if (__fastarray_contains(&member->sets, set)) return;
  __fastarray_add(&member->sets, set);
  __fastarray_add(&set->members, member);
  if (member->kind == PORT_KIND_HANDLE) __fastarray_add(&set->handles, fdWord(member->fd));
  if (member->kind == PORT_KIND_MSGQ) set->wakeMask |= member->wakeMask;
  // A thread waiting on the member directly must learn it moved (-208).
  member->setChanges++;
  if (member->cond) condition_broadcast(member->cond);
  // Messages already queued are now the set's to deliver.
  if (member->queued && set->cond) condition_signal(set->cond);
}

void leaveSet(port_record* set, port_record* member) {
  __fastarray_remove(&member->sets, set);
  __fastarray_remove(&set->members, member);
  if (member->kind == PORT_KIND_HANDLE) __fastarray_remove(&set->handles, fdWord(member->fd));
  if (member->kind == PORT_KIND_MSGQ) {
    set->wakeMask = 0;
    for (uint32_t i = 0; i < set->members.count; i++) {
      const port_record* m = static_cast<port_record*>(set->members.elements[i]);
      if (m->kind == PORT_KIND_MSGQ) set->wakeMask |= m->wakeMask;
    }
  }
}

kern_return_t addToSet(task_t task, port_set_name_t setName, port_name_t portName, bool leaveOthers) {
  if (task != 0) return KERN_INVALID_TASK;
  PortLibraryLocked lock;
  Found set(setName), port(portName);
  if (!set || !port || set->kind != PORT_KIND_SET || !isMemberKind(port.r)) return KERN_INVALID_NAME;
  if (leaveOthers) {
    for (uint32_t i = port->sets.count; i-- > 0;) {
      port_record* other = static_cast<port_record*>(port->sets.elements[i]);
      if (other != set.r) leaveSet(other, port.r);
    }
  }
  joinSet(set.r, port.r);
  return KERN_SUCCESS;
}

// Deallocation of a right, with or without telling the service.
void giveUp(port_record* r, bool tellService) {
  if (tellService && r->globalId) {
    if (r->kind == PORT_KIND_RECEIVE) __porthold_hooks()->nuke_port(r->globalId);
    if (r->kind == PORT_KIND_SEND) __porthold_hooks()->ignore_port(r->globalId);
  }
  if (portLibrary.notify == r) {
    portLibrary.notify = nullptr;
    __portinfo_release(r);
  }
  __portinfo_kill(r);
  __portinfo_release(r);  // the right's own reference
}

}  // namespace

void __portinfo_give_up(port_record* r, bool tellService) { giveUp(r, tellService); }

extern "C" {

kern_return_t port_allocate(task_t task, port_name_t* port) { return allocate(task, port, PORT_KIND_RECEIVE, -1, 0); }

kern_return_t port_set_allocate(task_t task, port_set_name_t* set) { return allocate(task, set, PORT_KIND_SET, -1, 0); }

kern_return_t port_handle_allocate(task_t task, int fd, port_name_t* port) {
  return allocate(task, port, PORT_KIND_HANDLE, fd, 0);
}

kern_return_t port_msgq_allocate(task_t task, uint32_t wakeMask, port_name_t* port) {
  return allocate(task, port, PORT_KIND_MSGQ, -1, wakeMask);
}

kern_return_t port_deallocate(task_t task, port_name_t port) {
  if (task != 0) return KERN_INVALID_TASK;
  PortLibraryLocked lock;
  Found r(port);
  if (!r) return KERN_INVALID_NAME;
  if (r->kind == PORT_KIND_SET) return KERN_INVALID_ARGUMENT;
  giveUp(r.r, true);
  return KERN_SUCCESS;
}

kern_return_t port_set_deallocate(task_t task, port_set_name_t set) {
  if (task != 0) return KERN_INVALID_TASK;
  PortLibraryLocked lock;
  Found r(set);
  if (!r) return KERN_INVALID_NAME;
  if (r->kind != PORT_KIND_SET) return KERN_INVALID_ARGUMENT;
  giveUp(r.r, false);
  return KERN_SUCCESS;
}

kern_return_t port_set_backlog(task_t task, port_name_t port, int backlog) {
  if (task != 0) return KERN_INVALID_TASK;
  PortLibraryLocked lock;
  Found r(port);
  if (!r) return KERN_INVALID_NAME;
  if (backlog > mostBacklog || backlog < 1) return KERN_INVALID_ARGUMENT;
  if (r->kind != PORT_KIND_RECEIVE) return KERN_NOT_RECEIVER;
  r->backlog = static_cast<uint32_t>(backlog);
  if (r->cond) condition_broadcast(r->cond);  // more room for waiting senders
  return KERN_SUCCESS;
}

kern_return_t port_type(task_t task, port_name_t port, int* kind) {
  if (task != 0) return KERN_INVALID_TASK;
  if (!kind) return KERN_INVALID_ADDRESS;
  PortLibraryLocked lock;
  Found r(port);
  if (!r) return KERN_INVALID_NAME;
  *kind = r->kind;
  return KERN_SUCCESS;
}

kern_return_t port_status(task_t task, port_name_t port, port_set_name_t* set, int* count, int* backlog, int* owner,
                          int* receiver) {
  if (task != 0) return KERN_INVALID_TASK;
  if (!set || !count || !backlog || !owner || !receiver) return KERN_INVALID_ADDRESS;
  PortLibraryLocked lock;
  Found r(port);
  if (!r) return KERN_INVALID_NAME;
  *set = r->sets.count ? static_cast<port_record*>(r->sets.elements[0])->name : 0;
  *count = static_cast<int>(r->queued);
  *backlog = static_cast<int>(r->backlog);
  *owner = *receiver = r->kind == PORT_KIND_RECEIVE;
  return KERN_SUCCESS;
}

kern_return_t port_set_add(task_t task, port_set_name_t set, port_name_t port) {
  return addToSet(task, set, port, true);
}

kern_return_t port_set_add_again(task_t task, port_set_name_t set, port_name_t port) {
  return addToSet(task, set, port, false);
}

kern_return_t port_set_remove(task_t task, port_name_t port) {
  if (task != 0) return KERN_INVALID_TASK;
  PortLibraryLocked lock;
  Found r(port);
  if (!r) return KERN_INVALID_NAME;
  if (r->sets.count == 0) return KERN_NOT_IN_SET;
  while (r->sets.count) leaveSet(static_cast<port_record*>(r->sets.elements[0]), r.r);
  return KERN_SUCCESS;
}

kern_return_t port_set_remove_once(task_t task, port_set_name_t set, port_name_t port) {
  if (task != 0) return KERN_INVALID_TASK;
  PortLibraryLocked lock;
  Found s(set), r(port);
  if (!s || !r || s->kind != PORT_KIND_SET) return KERN_INVALID_NAME;
  if (!__fastarray_contains(&r->sets, s.r)) return KERN_NOT_IN_SET;
  leaveSet(s.r, r.r);
  return KERN_SUCCESS;
}

kern_return_t port_set_status(task_t, port_set_name_t, port_name_t**, uint32_t*) { return KERN_FAILURE; }

kern_return_t task_get_special_port(task_t task, int which, port_name_t* port) {
  if (task != 0) return KERN_INVALID_TASK;
  if (!port) return KERN_INVALID_ADDRESS;
  if (which == TASK_NOTIFY_PORT) {
    PortLibraryLocked lock;
    *port = portLibrary.notify ? portLibrary.notify->name : 0;
    return KERN_SUCCESS;
  }
  if (which == TASK_BOOTSTRAP_PORT) {
    kern_return_t r = __portlibrary_bootstrap_port(port);
    if (r != KERN_SUCCESS) __mach_warning("can't connect to the bootstrap server");
    return r;
  }
  return KERN_FAILURE;
}

kern_return_t task_set_special_port(task_t task, int which, port_name_t port) {
  if (task != 0) return KERN_INVALID_TASK;
  if (which == TASK_NOTIFY_PORT) {
    PortLibraryLocked lock;
    port_record* r = __portinfo_for_port(port);
    if (!r) return KERN_INVALID_VALUE;
    if (r->kind != PORT_KIND_RECEIVE) {
      __portinfo_release(r);
      return KERN_NOT_RECEIVER;
    }
    if (portLibrary.notify) __portinfo_release(portLibrary.notify);
    portLibrary.notify = r;  // keeps the lookup's reference
    return KERN_SUCCESS;
  }
  if (which == TASK_BOOTSTRAP_PORT) {
    port_name_t current;
    kern_return_t r = __portlibrary_bootstrap_port(&current);
    if (r != KERN_SUCCESS) {
      __mach_warning("can't connect to the bootstrap server");
      return r;
    }
    bootstrap_port = port;
    return KERN_SUCCESS;
  }
  return KERN_FAILURE;
}

kern_return_t task_get_notify_port(task_t task, port_name_t* port) {
  return task_get_special_port(task, TASK_NOTIFY_PORT, port);
}

kern_return_t task_set_notify_port(task_t task, port_name_t port) {
  return task_set_special_port(task, TASK_NOTIFY_PORT, port);
}

}  // extern "C"
