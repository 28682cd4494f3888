// The run loop's low-level receive and its buffer cache. A receive buffer
// is a port word followed by a raw message whose size field says how many
// message bytes the buffer holds; the cache keeps at most five buffers of
// 256 message bytes, under MsgBufferGate once the process is multithreaded.
#include <cstdlib>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoopPrivate.h"
#include "services/porthold/port_log.h"

extern "C" {
uint32_t _KSMsgReceiveCount = 0;
uint32_t _KSMsgResizeCount = 0;
}

namespace {

constexpr uint32_t cachedMessageSize = 256;
constexpr uint32_t mostCached = 5;

id msgBufferGate = nil;
void* freeBuffers = nullptr;  // linked through the port word
uint32_t freeCount = 0;

// The statistics counters are shared by every loop and only counted.
void count(uint32_t* counter) { __atomic_fetch_add(counter, 1u, __ATOMIC_RELAXED); }

}  // namespace

namespace ks::runloop {

void makeReceiveLocks() {
  if (!msgBufferGate) msgBufferGate = KSLock::class_()->alloc()->init();
}

void* takeBuffer() {
  void* buffer = nullptr;
  {
    HeldLock guard(msgBufferGate);
    if (freeBuffers) {
      buffer = freeBuffers;
      freeBuffers = *static_cast<void**>(buffer);
      freeCount--;
    }
  }
  if (!buffer) {
    buffer = calloc(1, sizeof(void*) + cachedMessageSize);
    messageOf(buffer)->msg_size = cachedMessageSize;
  }
  portOf(buffer) = nullptr;
  return buffer;
}

void giveBackBuffer(void* buffer) {
  if (!buffer) return;
  KSRelease(portOf(buffer));
  portOf(buffer) = nullptr;
  HeldLock guard(msgBufferGate);
  if (messageOf(buffer)->msg_size > cachedMessageSize || freeCount >= mostCached) {
    guard.unlock();
    free(buffer);
    return;
  }
  messageOf(buffer)->msg_size = cachedMessageSize;
  *static_cast<void**>(buffer) = freeBuffers;
  freeBuffers = buffer;
  freeCount++;
}

}  // namespace ks::runloop

using namespace ks::runloop;

void* KSCheapPortSetAcceptInput(void* record, void* buffer, double seconds) {
  auto* portSet = static_cast<KSRunLoopPortSet*>(record);
  if (!portSet) return nullptr;
  msg_option_t options = RCV_LARGE;
  msg_timeout_t timeout = 0;
  if (seconds < 4294967.295) {
    options |= RCV_TIMEOUT;
    if (seconds > 0) timeout = static_cast<msg_timeout_t>(seconds * 1000.0);
  }
  count(&_KSMsgReceiveCount);
  // An enlarged buffer is a new one: the caller's stays valid until a
  // message is answered in the new one, so on a time-out or a raise the
  // caller still gives back the buffer it passed.
  void* current = buffer;
  for (;;) {
    msg_header_t* message = messageOf(current);
    message->msg_local_port = portSet->set;
    msg_return_t result = msg_receive(message, options, timeout);
    if (result == RCV_SUCCESS) {
      if (current != buffer) free(buffer);
      portOf(current) = KSMachPort::class_()->newWithMachPort(static_cast<int>(message->msg_local_port));
      return current;
    }
    uint32_t size = message->msg_size;
    if (current != buffer) free(current);
    if (result == RCV_TOO_LARGE) {
      current = calloc(1, sizeof(void*) + size);
      if (!current) ks::raise(KSPortReceiveException, "Port receive error:%s", "out of memory");
      messageOf(current)->msg_size = size;
      count(&_KSMsgResizeCount);
      continue;
    }
    if (result == RCV_TIMED_OUT) return nullptr;
    ks::raise(result == RCV_INVALID_PORT ? KSInvalidReceivePortException : KSPortReceiveException,
              "Port receive error:%s", mach_error_string(result));
  }
}
