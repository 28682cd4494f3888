// The port table: slots of records grown by 64 up to 16000, the next-free
// index always at or below the lowest free slot, names carrying an 8-bit
// generation so a freed slot's old name never matches again until it wraps.
// Conditions come from a spare pool bounded by the thread count plus 4.
#include <cstdlib>
#include <cstring>

#include "services/porthold/hash_table.h"
#include "services/porthold/ool_regions.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_record.h"
#include "services/porthold/service_hooks.h"

mutex portLibraryLock = {PTHREAD_MUTEX_INITIALIZER};
port_library_state portLibrary = {0, 0, nullptr, false, 0};

namespace {

constexpr uint32_t tableStep = 64;
constexpr uint32_t tableLimit = 16000;
constexpr uint32_t sequenceLimit = 0x200000;

port_record** slots = nullptr;
uint32_t slotCount = 0;
uint32_t nextFree = 1;
fast_list* spareConditions = nullptr;
hash_table* globalIds = nullptr;

uint32_t hashGlobal(const void*, const void* e) { return static_cast<const port_record*>(e)->globalId; }
int equalGlobal(const void*, const void* a, const void* b) {
  return static_cast<const port_record*>(a)->globalId == static_cast<const port_record*>(b)->globalId;
}
const table_callbacks globalCallbacks = {hashGlobal, equalGlobal, __no_free};

hash_table* globalTable() {
  if (!globalIds) globalIds = __hash_create(&globalCallbacks, 64, nullptr);
  return globalIds;
}

void freeKindRecord(port_record* r) {
  for (uint32_t i = 0; i < r->queued; i++) __free_mach_message(r->queue[i]);
  free(r->queue);
  r->queue = nullptr;
  r->queued = r->queueCapacity = 0;
  __fastarray_empty(&r->sets);
  __fastarray_empty(&r->members);
  __fastarray_empty(&r->handles);
}

void returnCondition(port_record* r) {
  if (!r->cond || r->users) return;
  if (!spareConditions) spareConditions = __fastlist_alloc();
  if (__fastlist_count(spareConditions) < _cthread_count() + 4) {
    __fastlist_add(spareConditions, r->cond);
  } else {
    condition_free(r->cond);
  }
  r->cond = nullptr;
}

void releaseSlot(port_record* r) {
  uint32_t index = r->name >> 8;
  if (r->globalId && globalIds) __hash_remove(globalIds, r);
  r->name = 0;
  r->globalId = 0;
  r->kind = 0;
  r->dead = false;
  returnCondition(r);
  if (index < nextFree) nextFree = index;
}

}  // namespace

uint32_t __portinfo_table_size(void) { return slotCount; }
port_record* __portinfo_at(uint32_t index) { return index < slotCount ? slots[index] : nullptr; }

port_record* __portinfo_allocate(uint8_t kind) {
  if (nextFree >= slotCount) {
    if (slotCount >= tableLimit) return nullptr;
    uint32_t grown = slotCount + tableStep > tableLimit ? tableLimit : slotCount + tableStep;
    port_record** more = static_cast<port_record**>(realloc(slots, sizeof(port_record*) * grown));
    if (!more) return nullptr;
    memset(more + slotCount, 0, sizeof(port_record*) * (grown - slotCount));
    slots = more;
    slotCount = grown;
  }
  uint32_t index = nextFree;
  port_record* r = slots[index];
  if (!r) {
    r = static_cast<port_record*>(calloc(1, sizeof(port_record)));
    if (!r) return nullptr;
    r->fd = -1;
    slots[index] = r;
  }
  r->name = index << 8 | r->generation;
  r->generation++;
  r->kind = kind;
  r->references = 1;
  r->dead = false;
  r->backlog = 5;
  r->wakeMask = 0;
  r->fd = -1;
  // Past the slots whose records hold a name.
  while (nextFree < slotCount && slots[nextFree] && slots[nextFree]->name) nextFree++;
  return r;
}

port_record* __portinfo_for_port(port_t name) {
  uint32_t index = name >> 8;
  if (name == 0 || index >= slotCount) return nullptr;
  port_record* r = slots[index];
  if (!r || r->dead || r->name != name) return nullptr;
  r->references++;
  return r;
}

port_record* __portinfo_for_global_port(uint32_t globalId) {
  if (!globalId || !globalIds) return nullptr;
  port_record probe{};
  probe.globalId = globalId;
  port_record* r = static_cast<port_record*>(__hash_get(globalIds, &probe));
  if (!r || r->dead) return nullptr;
  r->references++;
  return r;
}

void __portinfo_retain(port_record* r) { r->references++; }

void __portinfo_release(port_record* r) {
  if (!r || --r->references > 0) return;
  freeKindRecord(r);
  releaseSlot(r);
}

condition_t __portinfo_condition(port_record* r) {
  if (!r->cond) {
    r->cond = spareConditions ? static_cast<condition_t>(__fastlist_remove_first(spareConditions)) : nullptr;
    if (!r->cond) r->cond = condition_alloc();
  }
  return r->cond;
}

void __portinfo_wake_receivers(port_record* r) {
  if (r->sets.count == 0) {
    if (r->cond) condition_broadcast(r->cond);  // its own receivers and senders share it
    return;
  }
  for (uint32_t i = 0; i < r->sets.count; i++) {
    port_record* set = static_cast<port_record*>(r->sets.elements[i]);
    if (set->cond) condition_signal(set->cond);
  }
}

void __portinfo_kill(port_record* r) {
  if (r->dead) return;
  // Leave every set; a set loses all its members.
  for (uint32_t i = 0; i < r->sets.count; i++) {
    port_record* set = static_cast<port_record*>(r->sets.elements[i]);
    __fastarray_remove(&set->members, r);
    if (r->kind == PORT_KIND_HANDLE) __fastarray_remove(&set->handles, reinterpret_cast<void*>(static_cast<intptr_t>(r->fd)));
  }
  __fastarray_empty(&r->sets);
  for (uint32_t i = 0; i < r->members.count; i++) {
    port_record* member = static_cast<port_record*>(r->members.elements[i]);
    __fastarray_remove(&member->sets, r);
    member->setChanges++;
  }
  __fastarray_empty(&r->members);
  r->dead = true;
  // Queued messages can never be received now; freeing them also drops
  // the references they hold, the port's own included.
  for (uint32_t i = 0; i < r->queued; i++) __free_mach_message(r->queue[i]);
  r->queued = 0;
  if (r->cond) condition_broadcast(r->cond);
}

uint32_t __send_portinfo(port_record* r, uint32_t type) {
  if (type == MSG_TYPE_PORT_ALL) {
    __mach_warning("can't transfer receive rights for port %d", static_cast<int>(r->name));
    return 0;
  }
  if (r->kind == PORT_KIND_SEND) return r->globalId;
  if (r->kind != PORT_KIND_RECEIVE) return 0;
  if (!r->globalId) {
    // The right leaves the process: its ID must carry this task's.
    __portlibrary_connect();
    if (!globalTable()) return 0;
    portLibrary.sequence = portLibrary.sequence + 1 >= sequenceLimit ? 1 : portLibrary.sequence + 1;
    r->globalId = portLibrary.taskId | portLibrary.sequence;
    __hash_insert(globalIds, r);
  }
  return r->globalId;
}

port_record* __receive_portinfo(uint32_t globalId) {
  if (globalId == 0) return nullptr;
  if (port_record* known = __portinfo_for_global_port(globalId)) return known;
  if ((globalId & 0xFFE00000u) == portLibrary.taskId) return nullptr;  // ours, but gone
  if (!globalTable()) return nullptr;
  port_record* r = __portinfo_allocate(PORT_KIND_SEND);
  if (!r) return nullptr;
  r->globalId = globalId;
  __hash_insert(globalIds, r);
  __porthold_hooks()->track_port(globalId);
  return r;
}

int __portinfo_queue_message(port_record* r, queued_message* m, bool always) {
  if (!always && r->queued >= r->backlog + PORT_REMOTE_QUEUE_LIMIT) {
    __mach_warning("port %d: queue of messages from other processes full; message dropped", static_cast<int>(r->name));
    __free_mach_message(m);
    return -1;
  }
  if (r->queued == r->queueCapacity) {
    uint32_t capacity = r->queueCapacity + 1;
    queued_message** grown = static_cast<queued_message**>(realloc(r->queue, sizeof(queued_message*) * capacity));
    if (!grown) __mach_fatal("port queue: out of memory");
    r->queue = grown;
    r->queueCapacity = capacity;
  }
  r->queue[r->queued++] = m;
  // Every message wakes a receiver: with several receivers on a set, a
  // second message must not wait behind the first one's receiver.
  __portinfo_wake_receivers(r);
  return 0;
}

void __free_mach_message(queued_message* m) {
  if (!m) return;
  if (m->bytes && m->size >= sizeof(msg_header_t) && !reinterpret_cast<msg_header_t*>(m->bytes)->msg_simple) {
    msg_item item;
    for (uint32_t offset = sizeof(msg_header_t); offset < m->size && __msg_item_at(m->bytes, m->size, offset, &item);
         offset = __msg_item_end(item)) {
      if (item.isInline) continue;
      uint32_t handle;
      memcpy(&handle, m->bytes + item.dataOffset, 4);
      if (handle) msg_ool_release(handle);
    }
  }
  for (uint32_t i = 0; i < m->portCount; i++) __portinfo_release(m->ports[i]);
  __portinfo_release(m->local);
  __portinfo_release(m->remote);
  free(m->ports);
  free(m->bytes);
  free(m);
}
