// Packets from other processes and the service: flattened messages are
// checked, unflattened and queued on their port; notices 7 (a port died)
// and 8 (a task died) put one death notice per affected port on the notify
// port. Death notices are never dropped: a lost one would leave a port that
// is never invalidated.
#include <cstdlib>
#include <cstring>

#include "services/porthold/message_copy.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"

namespace {

constexpr uint32_t noticeSize = 28;
constexpr uint32_t deathNoticeSize = 32;
constexpr uint32_t portNameItem = MSG_TYPE_PORT_NAME | 32u << 8 | 1u << 16 | MSG_TYPE_INLINE;

void queueDeathNotice(port_record* dead) {
  port_record* notify = portLibrary.notify;
  if (!notify || notify->dead) return;
  queued_message* m = static_cast<queued_message*>(calloc(1, sizeof(queued_message)));
  uint8_t* bytes = static_cast<uint8_t*>(calloc(1, deathNoticeSize));
  if (!m || !bytes) __mach_fatal("death notice: out of memory");
  msg_header_t header{};
  header.msg_size = deathNoticeSize;
  header.msg_id = NOTIFY_PORT_DELETED;
  memcpy(bytes, &header, sizeof header);
  memcpy(bytes + 24, &portNameItem, 4);
  memcpy(bytes + 28, &dead->name, 4);
  m->size = deathNoticeSize;
  m->bytes = bytes;
  m->local = notify;
  __portinfo_retain(notify);
  m->remoteOrigin = true;
  __portinfo_queue_message(notify, m, true);
}

// Under the lock: notices and deallocation, without telling the service.
void portDied(port_record* r) {
  queueDeathNotice(r);
  __portinfo_give_up(r, false);
}

// A notice only ever concerns ports of other tasks: one naming a port of
// this task is ignored, so a forged notice cannot kill a receive port here.
void cleanupPort(uint32_t globalId) {
  if ((globalId & 0xFFE00000u) == portLibrary.taskId) return;
  if (port_record* r = __portinfo_for_global_port(globalId)) {
    portDied(r);
    __portinfo_release(r);
  }
}

void cleanupTask(uint32_t taskId) {
  if (taskId == portLibrary.taskId) {
    __mach_warning("machemul portdeath loop detected.");
    return;
  }
  // Collected first: deallocation changes the table being walked.
  fast_array doomed;
  __fastarray_init(&doomed);
  __portinfo_for_each([&](port_record* r) {
    if (r->globalId && (r->globalId & 0xFFE00000u) == taskId) {
      __portinfo_retain(r);
      __fastarray_add(&doomed, r);
    }
  });
  for (uint32_t i = 0; i < doomed.count; i++) {
    port_record* r = static_cast<port_record*>(doomed.elements[i]);
    if (!r->dead) portDied(r);
    __portinfo_release(r);
  }
  __fastarray_empty(&doomed);
}

}  // namespace

extern "C" {

void __portinfo_cleanup_port(uint32_t globalId) {
  PortLibraryLocked lock;
  cleanupPort(globalId);
}

void __portinfo_cleanup_task(uint32_t taskId) {
  PortLibraryLocked lock;
  cleanupTask(taskId);
}

int __mach_deliver_packet(const void* packet, uint32_t length) {
  return __mach_deliver_packet_from(packet, length, PORT_SENDER_UNKNOWN);
}

int __mach_deliver_packet_from(const void* packet, uint32_t length, uint32_t senderTask) {
  const uint8_t* bytes = static_cast<const uint8_t*>(packet);
  if (!bytes || length < sizeof(msg_header_t)) {
    __mach_warning("dropping a malformed message of %u bytes", length);
    return SEND_INVALID_MEMORY;
  }
  if (__msg_word(bytes + 12) == 0) {  // a notice of the service
    uint32_t code = __msg_word(bytes + 20);
    if (length < noticeSize || (code != 7 && code != 8)) {
      __mach_warning("dropping an unknown notice %u of %u bytes", code, length);
      return SEND_INVALID_MEMORY;
    }
    if (code == 7) {
      __portinfo_cleanup_port(__msg_word(bytes + 24));
    } else {
      __portinfo_cleanup_task(__msg_word(bytes + 24));
    }
    return 0;
  }
  PortLibraryLocked lock;
  queued_message* m;
  if (int failed = __deserialize_mach_message(bytes, length, &m)) return failed;
  m->senderTask = senderTask;
  return __portinfo_queue_message(m->local, m, false) == 0 ? 0 : KERN_RESOURCE_SHORTAGE;
}

}  // extern "C"
