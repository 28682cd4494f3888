// The allocation-event messages. The message is built on the sender's
// stack and sent without waiting: a statistics port whose queue is full
// loses the event, since waiting there would hold the record lock while
// every allocating thread spins on it.
#include "keelson/objects/KSAllocationStatistics.h"

#include <cstdlib>
#include <cstring>

#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSDebug.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/objects/KSStack.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSZone.h"
#include "services/porthold/cthreads.h"
#include "services/porthold/mach_ports.h"

uint32_t __KSDebugRecordLock = 0;  // declared extern "C" in the header

namespace {

// Offsets of the message's fields.
enum : uint32_t {
  kClassName = 28,
  kTime = 156,
  kSequence = 168,
  kCode = 172,
  kSize = 176,
  kFrameCount = 180,
  kThread = 200,
  kZone = 208,
  kObject = 216,
  kExtra = 224,
  kFrames = 248,
};

port_t sendingEventPort = 0;
// The name in the environment is looked up once until the port is set
// again: without a name server each look-up warns, and it would do so at
// every allocation.
bool nameLookedUp = false;
const int32_t requestedVersion = 0;
uint32_t counter = 0;
// Set while this thread records: an event raised by the recording itself
// (a message the look-up allocates for) is dropped, not recorded under the
// lock this thread holds.
thread_local bool recording = false;

template <class T>
void put(unsigned char* message, uint32_t offset, T value) {
  memcpy(message + offset, &value, sizeof value);
}
template <class T>
T get(const unsigned char* message, uint32_t offset) {
  T value;
  memcpy(&value, message + offset, sizeof value);
  return value;
}

uint64_t wordOf(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

// The port named by KSAllocationStatisticsOutputPortName, or 0.
port_t lookUpNamedPort() {
  const char* value = getenv("KSAllocationStatisticsOutputPortName");
  if (!value) return 0;
  char host[260] = "";
  const char* name = value;
  static const char prefix[] = "mach-port://";
  if (strncmp(value, prefix, sizeof prefix - 1) == 0) {
    const char* start = value + sizeof prefix - 1;
    const char* slash = strchr(start, '/');
    // Without a "/" after the host there is no name: no port.
    if (!slash) return 0;
    size_t length = static_cast<size_t>(slash - start);
    if (length > sizeof host - 1) length = sizeof host - 1;
    memcpy(host, start, length);
    host[length] = 0;
    name = slash + 1;
  }
  port_t port = 0;
  if (netname_look_up(machemul_name_server_port(), host, name, &port) != KERN_SUCCESS) return 0;
  return port;
}

void fillFields(unsigned char* message, uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  id object = reinterpret_cast<id>(a);
  uint64_t zone = 0, extra = 0;
  uint32_t size = 0;
  const char* className = nullptr;
  switch (code) {
    case ks::objectAllocated:
      size = static_cast<uint32_t>(b + object->isa->instance_size);
      zone = ks::pointerBits(KSZoneFromPointer(object));
      break;
    case ks::objectCopied:
      size = static_cast<uint32_t>(b + object->isa->instance_size);
      zone = ks::pointerBits(KSZoneFromPointer(reinterpret_cast<void*>(c)));
      extra = c;
      break;
    case ks::extraRefCountIncremented:
    case ks::extraRefCountDecremented:
    case ks::objectRetained:
    case ks::objectReleased:
      extra = ks::send<uint32_t>(object, ks::sel<"retainCount">());
      break;
    case 10:
      size = static_cast<uint32_t>(b);
      className = reinterpret_cast<const char*>(c);
      break;
    case 11:
      className = reinterpret_cast<const char*>(c);
      break;
    case ks::blockAllocated:
    case ks::zeroedBlockAllocated:
      zone = b;
      size = static_cast<uint32_t>(c);
      break;
    case ks::blockReallocated:
      zone = b;
      size = static_cast<uint32_t>(c);
      extra = d;
      break;
    case ks::blockFreed:
      zone = b;
      break;
    case ks::pagesAllocated:
    case ks::pagesDeallocated:
      size = static_cast<uint32_t>(b);
      break;
    case ks::pagesCopied:
      size = static_cast<uint32_t>(b);
      extra = c;
      break;
    case ks::zoneCreated:
      size = static_cast<uint32_t>(b);
      extra = c;
      zone = a;
      break;
    case ks::zoneRecycled:
      zone = a;
      break;
    default:
      break;
  }
  if (!className && code < ks::autoreleasePopBegins && object) className = object->isa->name;
  if (className) strncpy(reinterpret_cast<char*>(message + kClassName), className, 127);
  put(message, kSize, size);
  put(message, kZone, zone);
  put(message, kExtra, extra);
}

// Builds and sends one event; the caller holds the lock. Never inlined, so
// that the stack it records starts at the recorder's caller.
[[gnu::noinline]] void sendEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  alignas(8) unsigned char message[KSAllocationEventMaxSize] = {};
  fillFields(message, code, a, b, c, d);
  // The stack from the recorder's caller outward: sendEvent and
  // _KSRecordAllocationEvent are skipped.
  ks::StackFrame frames[KSAllocationEventMaxFrames];
  uint32_t count = ks::collectStack(2, frames, KSAllocationEventMaxFrames);
  for (uint32_t i = 0; i < count; i++) put<uint64_t>(message, kFrames + 8 * i, frames[i].returnAddress);
  uint32_t messageSize = KSAllocationEventFixedSize + 8 * count;
  put<uint32_t>(message, 0, 1u << 24);
  put<uint32_t>(message, 4, messageSize);
  put<uint32_t>(message, 16, sendingEventPort);
  put<int32_t>(message, 20, requestedVersion);
  put<uint32_t>(message, 24, 0x10880809u);
  put<uint64_t>(message, kTime, __builtin_bswap64(wordOf(_KSCurrentTime())));
  put<uint32_t>(message, 164, 0x10072002u);
  put<uint32_t>(message, kSequence, counter++);
  put<uint32_t>(message, kCode, code);
  put<uint32_t>(message, kFrameCount, count);
  put<uint32_t>(message, 196, (0x119E400Au & ~(0xFFFu << 16)) | ((count + 6) & 0xFFFu) << 16);
  put<int64_t>(message, kThread, static_cast<int64_t>(cthread_thread(cthread_self())));
  put<uint64_t>(message, kObject, a);
  // Not waiting: a full queue drops the event (see the top of this file).
  msg_send(reinterpret_cast<msg_header_t*>(message), SEND_TIMEOUT, 0);
  __asm__ volatile("" ::: "memory");
}

}  // namespace

extern "C" {

[[gnu::noinline]] void _KSRecordAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  if (recording) return;
  recording = true;
  id object = reinterpret_cast<id>(a);
  if (KSNegativeRetainCheckEnabled && object &&
      (code == ks::objectAutoreleased || code == ks::extraRefCountDecremented || code == ks::objectReleased)) {
    int64_t left = int64_t{ks::send<uint32_t>(object, ks::sel<"retainCount">())} -
                   int64_t{KSAutoreleasePoolCountForObject(object)} - 1;
    if (left < 0) _KSNegativeRetain(object, static_cast<int>(left));
  }
  if (code < 32 && (KSAllocationStatisticsOutputMask >> code & 1u) && code <= ks::zoneRecycled &&
      (code < 12 || code > 15)) {
    ks::SpinLockGuard guard(&__KSDebugRecordLock);
    if (!sendingEventPort && !nameLookedUp) {
      nameLookedUp = true;
      __atomic_store_n(&sendingEventPort, lookUpNamedPort(), __ATOMIC_RELAXED);
    }
    if (sendingEventPort) sendEvent(code, a, b, c, d);
  }
  recording = false;
  __asm__ volatile("" ::: "memory");
}

[[gnu::noinline]] void KSRecordAllocationEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  _KSRecordAllocationEvent(code, a, b, c, d);
  __asm__ volatile("" ::: "memory");
}

KSPort* KSGetAllocationStatisticsOutputPort(void) {
  // Read without the lock, which a recording thread may hold for a while.
  return KSPort::class_()->portWithMachPort(static_cast<int>(__atomic_load_n(&sendingEventPort, __ATOMIC_RELAXED)));
}

void KSSetAllocationStatisticsOutputPort(KSPort* port) {
  ks::SpinLockGuard guard(&__KSDebugRecordLock);
  __atomic_store_n(&sendingEventPort, port ? static_cast<port_t>(port->machPort()) : 0, __ATOMIC_RELAXED);
  nameLookedUp = false;
}

BOOL KSWaitForAllocationEvent(KSPort* port, void** buffer, double seconds) {
  if (!port) return NO;
  alignas(8) unsigned char message[KSAllocationEventMaxSize] = {};
  auto* header = reinterpret_cast<msg_header_t*>(message);
  header->msg_size = KSAllocationEventMaxSize;
  header->msg_local_port = static_cast<port_t>(port->machPort());
  double milliseconds = seconds > 0 ? seconds * 1000 : 0;
  if (milliseconds > 4e9) milliseconds = 4e9;
  if (msg_receive(header, RCV_TIMEOUT, static_cast<msg_timeout_t>(milliseconds)) != RCV_SUCCESS) return NO;
  if (buffer) {
    KSZone* zone = *buffer ? KSZoneFromPointer(*buffer) : KSDefaultMallocZone();
    *buffer = KSZoneRealloc(zone, *buffer, KSAllocationEventMaxSize);
    memcpy(*buffer, message, KSAllocationEventMaxSize);
  }
  return YES;
}

void KSParseAllocationEvent(const void* message, KSAllocationEventRecord* record, uint64_t** frames,
                            uint32_t* count) {
  auto* m = static_cast<const unsigned char*>(message);
  record->sequence = get<uint32_t>(m, kSequence);
  record->code = get<uint32_t>(m, kCode);
  uint64_t bits = __builtin_bswap64(get<uint64_t>(m, kTime));
  memcpy(&record->time, &bits, sizeof bits);
  record->thread = get<int64_t>(m, kThread);
  record->zone = get<uint64_t>(m, kZone);
  record->object = get<uint64_t>(m, kObject);
  record->extra = get<uint64_t>(m, kExtra);
  record->size = get<uint32_t>(m, kSize);
  memcpy(record->className, m + kClassName, sizeof record->className);
  record->className[sizeof record->className - 1] = 0;
  // The frames the message's own size holds, at most the limit.
  uint32_t messageSize = get<uint32_t>(m, 4);
  uint32_t room = messageSize > KSAllocationEventFixedSize ? (messageSize - KSAllocationEventFixedSize) / 8 : 0;
  uint32_t n = get<uint32_t>(m, kFrameCount);
  if (n > room) n = room;
  if (n > KSAllocationEventMaxFrames) n = KSAllocationEventMaxFrames;
  if (count) *count = n;
  if (frames) {
    KSZone* zone = *frames ? KSZoneFromPointer(*frames) : KSDefaultMallocZone();
    *frames = static_cast<uint64_t*>(KSZoneRealloc(zone, *frames, n ? 8 * n : 8));
    memcpy(*frames, m + kFrames, 8 * n);
  }
}

}  // extern "C"
