// The default adaptor: its creation from arguments, registration, the
// listener pass over epoll, the queues and the orderly stop. The connection
// table, the draining of the close queue and every close of a connection
// belong to the listener pass; workers push onto the queues, and a worker
// done with a connection it keeps puts it back into the watched set
// itself (enableSocketPolling:), so a response costs the listener no
// wake-up. A waiting connection is watched edge-triggered:
// each arrival of bytes wakes the listener once, which takes the bytes
// into the connection's input buffer and hands the connection on only
// when its head is whole, or its body once a worker found one to come;
// room is made for bytes as they come. The ready queue
// never holds more than every connection once plus the stop markers, and a
// push beyond that raises.
#include "velora/server/VLDefaultAdaptor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSConditionLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLConnectionTable.h"
#include "velora/server/VLRequestHead.h"
#include "velora/server/VLSocket.h"
#include "velora/server/VLWatchDog.h"
#include "velora/server/VLWorkerThread.h"
#include "velora/server/VLInstanceNumber.h"

extern "C" {
const int VLSocketInputReadyCondition = 1;
const int VLSocketInputNotReadyCondition = 0;
}

namespace {

using ks::sel;
using ks::str;

std::atomic<int> debugLevel{0};

constexpr int kWaitMs = 250;
constexpr int kEventsPerWait = 256;
constexpr int kAcceptsPerPass = 64;
// The time-outs are looked at no more often than this.
constexpr long kSweepMs = 50;
// Descriptors beside the connections: listen socket, epoll, logs, the application's own files.
constexpr long kSpareFiles = 128;
// A waiting connection: woken once per arrival of bytes and when the peer hangs up.
constexpr uint32_t kWaitingEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

KSUserDefaults* defaults() { return KSUserDefaults::class_()->standardUserDefaults(); }

void lockIf(id lock) {
  if (lock) ks::send<void>(lock, sel<"lock">());
}
void unlockIf(id lock) {
  if (lock) ks::send<void>(lock, sel<"unlock">());
}

bool level2(VLDefaultAdaptor* self) { return self->_loggingFlag && debugLevel.load() > 1; }

void wake(VLDefaultAdaptor* self) {
  if (self->_wake < 0) return;
  uint64_t one = 1;
  ssize_t n;
  do {
    n = write(self->_wake, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void watch(VLDefaultAdaptor* self, int socket, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = socket;
  epoll_ctl(self->_epoll, EPOLL_CTL_ADD, socket, &event);
}

void unwatch(VLDefaultAdaptor* self, int socket) { epoll_ctl(self->_epoll, EPOLL_CTL_DEL, socket, nullptr); }

int workerCountArgument(KSDictionary* arguments, KSString* key, int absent) {
  id value = arguments && key ? arguments->objectForKey(key) : nil;
  return value ? ks::send<int>(value, sel<"intValue">()) : absent;
}

void debugLog(KSString* message) {
  if (VLApp) ks::send<void>(VLApp, sel<"debugWithFormat:">(), str<"%@">(), ks::FormatArgs<KSString*>(message).list());
}

id initWithNameArguments(VLDefaultAdaptor* self, SEL, KSString* name, KSDictionary* arguments) {
  self = ks::sendSuper<VLDefaultAdaptor*>(&VLDefaultAdaptor::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  VLSocketLayerInit();
  VLIgnoreSigPipe();
  self->_loggingFlag = defaults()->boolForKey(str<"VLAdaptorDebugEnabled">());
  if (self->_loggingFlag) debugLevel.store(defaults()->integerForKey(str<"VLAdaptorDebugLevel">()));
  self->_registeredFlag = NO;
  self->_dispatchesRequestsConcurrentlyFlag = NO;
  self->_instance = -1;
  self->_listen_sock = self->_epoll = self->_wake = -1;
  int bound = velora::maximumConnections();
  self->_connections = new velora::ConnectionTable(bound);
  self->_idleTimeOut = velora::idleTimeOutMilliseconds();
  self->_headTimeOut = velora::headTimeOutMilliseconds();
  self->_perAddressLimit = velora::maximumConnectionsPerAddress();
  self->_bodyTimeOut = velora::workerTimeOut() * 1000;
  self->_handedOver = new std::vector<int>();
  self->_stirred = new std::vector<int>();
  self->_readyCapacity = bound + 1 + VLMaxWorkerThreads;
  self->_input_ready_socks = new int[static_cast<size_t>(self->_readyCapacity)];
  self->_error_socks = new int[static_cast<size_t>(bound)];
  self->_readyHead = self->_readyCount = 0;
  self->_nmb_error_socks = -1;
  KSString* address = defaults()->stringForKey(str<"VLListenAddress">());
  self->_listenAddress = KSRetain(address ? address : str<"127.0.0.1">());
  KSException* failure = nil;
  KS_DURING
    self->_app = VLApp;
    self->_port = workerCountArgument(arguments, VLPortKey, -1);
    // A port of 0 or below asks the system to choose one.
    if (self->_port <= 0) self->_port = -1;
    self->_listenQueue = workerCountArgument(arguments, VLListenQueueSizeKey, 5);
    long count = workerCountArgument(arguments, VLWorkerThreadCountKey, 1);
    self->_dispatchesRequestsConcurrentlyFlag = count >= 1;
    self->_nmbOfWorkerThreads = std::clamp(count, 1L, long(VLMaxWorkerThreads));
    if (self->_dispatchesRequestsConcurrentlyFlag) {
      self->_input_ready_socks_lock =
          KSConditionLock::class_()->alloc()->initWithCondition(VLSocketInputNotReadyCondition);
      self->_error_socks_lock = KSLock::class_()->alloc()->init();
      self->_nmb_threads_lock = KSConditionLock::class_()->alloc()->initWithCondition(0);
      self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
    }
    debugLog(KSString::class_()->stringWithFormat(
        str<"Creating adaptor of class %@ listening on port %d with a listen queue size of %d">(), name,
        int(self->_port), int(self->_listenQueue)));
    debugLog(self->_dispatchesRequestsConcurrentlyFlag
                 ? KSString::class_()->stringWithFormat(str<"Spawning %d worker threads">(),
                                                        int(self->_nmbOfWorkerThreads))
                 : str<"Running in single threaded mode">());
  KS_HANDLER
    failure = localException;
    KSRetain(failure);
  KS_ENDHANDLER
  if (failure) {
    KSRelease(self);
    KSAutorelease(failure);
    ks::raise(failure->name(), "%@", failure->description());
  }
  return self;
}

void logWithFormat(VLDefaultAdaptor* self, SEL, KSString* format, KSArgList arguments) {
  if (!self->_loggingFlag) return;
  KSString* message = ks::send<KSString*>(KSString::class_(), sel<"stringWithFormat:">(), format, arguments);
  lockIf(self->_selfLock);
  KSLog(str<"%@">(), message);
  unlockIf(self->_selfLock);
}

// Appends sockets in their order under one hold of the lock: the workers
// are woken once for a whole pass of the listener, not once per connection.
void pushReadySockets(VLDefaultAdaptor* self, const int* sockets, int count) {
  if (level2(self))
    for (int i = 0; i < count; i++) self->logWithFormat(str<"MTA: Listener: pushReadySocket (%d)\n">(), sockets[i]);
  lockIf(self->_input_ready_socks_lock);
  if (self->_readyCount + count > self->_readyCapacity) {
    unlockIf(self->_input_ready_socks_lock);
    ks::raise(KSInternalInconsistencyException, "%s: the ready queue is full", "VLDefaultAdaptor");
  }
  for (int i = 0; i < count; i++)
    self->_input_ready_socks[(self->_readyHead + self->_readyCount++) % self->_readyCapacity] = sockets[i];
  if (self->_input_ready_socks_lock) self->_input_ready_socks_lock->unlockWithCondition(VLSocketInputReadyCondition);
}

void pushReadySocket(VLDefaultAdaptor* self, SEL, int socket) { pushReadySockets(self, &socket, 1); }

int popReadySocket(VLDefaultAdaptor* self, SEL) {
  if (level2(self)) self->logWithFormat(str<"MTA: Worker: popReadySocket: waiting for input ready socket\n">());
  KSConditionLock* lock = self->_input_ready_socks_lock;
  if (lock) lock->lockWhenCondition(VLSocketInputReadyCondition);
  int socket = -1;
  if (self->_readyCount > 0) {
    socket = self->_input_ready_socks[self->_readyHead];
    self->_readyHead = (self->_readyHead + 1) % self->_readyCapacity;
    self->_readyCount--;
  }
  if (lock)
    lock->unlockWithCondition(self->_readyCount > 0 ? VLSocketInputReadyCondition : VLSocketInputNotReadyCondition);
  return socket;
}

void pushErrorSocket(VLDefaultAdaptor* self, SEL, int socket) {
  if (level2(self)) self->logWithFormat(str<"MTA: Worker: pushErrorSocket: signalling error on socket (%d)\n">(), socket);
  lockIf(self->_error_socks_lock);
  if (self->_nmb_error_socks + 1 >= self->_connections->capacity()) {
    unlockIf(self->_error_socks_lock);
    ks::raise(KSInternalInconsistencyException, "%s: the close queue is full", "VLDefaultAdaptor");
  }
  self->_error_socks[++self->_nmb_error_socks] = socket;
  unlockIf(self->_error_socks_lock);
  wake(self);
}

int popErrorSocket(VLDefaultAdaptor* self, SEL) {
  lockIf(self->_error_socks_lock);
  int socket = self->_nmb_error_socks < 0 ? -1 : self->_error_socks[self->_nmb_error_socks--];
  unlockIf(self->_error_socks_lock);
  if (socket >= 0 && level2(self))
    self->logWithFormat(str<"MTA: Listener: popErrorSocket: found error on socket (%d)\n">(), socket);
  return socket;
}

void closeSlot(VLDefaultAdaptor* self, int slot) {
  int socket = self->_connections->socketAt(slot);
  unwatch(self, socket);
  self->logWithFormat(str<"MTA: Listener: Closing socket (%d)!\n">(), socket);
  VLCloseSocket(socket);
  self->_connections->free(slot);
}

void closeQueued(VLDefaultAdaptor* self) {
  for (int socket = self->popErrorSocket(); socket >= 0; socket = self->popErrorSocket()) {
    int slot = self->_connections->slotOf(socket);
    if (slot >= 0) closeSlot(self, slot);
  }
}

// Whether the bytes a connection holds make its request whole: its head,
// then, once a worker found a body still to come, the body.
bool requestWhole(velora::Connection& c) {
  if (!c.awaitingBody)
    return velora::holdsWholeHead(c.input.begin(), c.input.size(), &c.headScanned) ||
           c.input.size() >= velora::VLRequestHeadLimit;
  if (!c.chunked) return c.input.size() >= c.need;
  if (c.scanned < c.input.size())
    c.scanned += c.chunks.feed(c.input.begin() + c.scanned, c.input.size() - c.scanned, nullptr);
  return c.chunks.state() != velora::ChunkedBody::State::Reading;
}

// The most bytes one read takes: what the head may still need, or a piece
// of the body, so the room made follows the bytes that come.
size_t readPiece(const velora::Connection& c) {
  constexpr size_t piece = 16 * 1024;
  if (!c.awaitingBody) return std::min(piece, velora::VLRequestHeadLimit - std::min(c.input.size(), velora::VLRequestHeadLimit));
  if (c.chunked) return 4 * piece;
  size_t left = c.need > c.input.size() ? c.need - c.input.size() : 0;
  return std::clamp(left, piece, 16 * piece);
}

enum class Look { Wait, Ready, Close };

// Takes what a waiting connection has sent, until its request is whole or
// nothing more waits.
Look lookAt(VLDefaultAdaptor* self, int slot, long now) {
  velora::ConnectionTable::Slot& held = self->_connections->at(slot);
  velora::Connection& c = held.connection;
  for (;;) {
    if (requestWhole(c)) return Look::Ready;
    int n = c.input.receive(held.socket, readPiece(c));
    if (n > 0) continue;
    if (n == -1) break;
    // The peer closed (or the connection failed) before the request was whole.
    c.peerClosed = true;
    return Look::Close;
  }
  if (!c.awaitingBody && !c.input.empty() && held.headBegan == 0) held.headBegan = now;
  return Look::Wait;
}

// A connection whose request is whole goes to a worker: queued for the
// pass's one push, or served at once when single-threaded, with the
// requests pipelined behind it.
void handOver(VLDefaultAdaptor* self, int slot) {
  velora::ConnectionTable::Slot& held = self->_connections->at(slot);
  unwatch(self, held.socket);
  held.state = velora::ConnectionTable::State::Busy;
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->_handedOver->push_back(held.socket);
  } else {
    self->pushReadySocket(held.socket);
    while (self->_readyCount > 0) self->_workerThreads[0]->runOnce();
  }
}

void pushHandedOver(VLDefaultAdaptor* self) {
  std::vector<int>& handed = *self->_handedOver;
  if (!handed.empty()) pushReadySockets(self, handed.data(), static_cast<int>(handed.size()));
  handed.clear();
}

// A worker done with a connection it keeps (its next request, or the rest
// of this one's body, still to come) makes it wait again: the slot is the
// worker's until its state says Waiting, so the listener reads no
// half-written slot. Bytes that came while the worker had it are reported
// by the watch at once; a next request already held whole (pipelining) goes straight back
// to the ready queue. Any thread; the listener is not woken.
void enableSocketPolling(VLDefaultAdaptor* self, SEL, int socket) {
  if (level2(self)) self->logWithFormat(str<"MTA: Worker: enabling monitoring on socket (%d)\n">(), socket);
  int slot = self->_connections->workerSlotOf(socket);
  if (slot < 0) return;
  velora::ConnectionTable::Slot& held = self->_connections->at(slot);
  velora::Connection& c = held.connection;
  long now = velora::monotonicMilliseconds();
  held.since = now;
  held.headBegan = !c.awaitingBody && !c.input.empty() ? now : 0;
  if (!c.input.empty() && requestWhole(c)) {
    self->pushReadySocket(socket);
    return;
  }
  // Watched first, then Waiting: the listener that reads Waiting closes
  // the socket only after this thread is done with it, and bytes the
  // watch reports before then leave the connection stirred, to be looked
  // at again in the listener's next pass.
  watch(self, socket, kWaitingEvents);
  held.state = velora::ConnectionTable::State::Waiting;
}

uint32_t peerAddressOf(int socket) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET) return 0;
  return sa.sin_addr.s_addr;
}

// Room for one more connection from address: an idle one of the same
// address makes room past the cap on an address, and, in a full table,
// the oldest idle one does while idle connections hold more than half of it.
bool makeRoom(VLDefaultAdaptor* self, uint32_t address) {
  velora::ConnectionTable& table = *self->_connections;
  int idle = 0;
  if (address && table.openFrom(address) >= self->_perAddressLimit) {
    int victim = table.oldestIdle(address, &idle);
    if (victim < 0) return false;
    closeSlot(self, victim);
  }
  if (table.open() < table.capacity()) return true;
  int victim = table.oldestIdle(0, &idle);
  if (victim < 0 || idle <= table.capacity() / 2) return false;
  closeSlot(self, victim);
  return true;
}

void acceptPending(VLDefaultAdaptor* self, long now) {
  for (int i = 0; i < kAcceptsPerPass; i++) {
    int socket = VLAcceptPendingSocket(self->_listen_sock);
    if (socket == -1) return;
    if (socket < 0) {
      int error = errno;
      self->logWithFormat(str<"MTA: Listener: Failed to accept new connection!\n">());
      // Out of descriptors the listen socket stays readable: it is left
      // alone until the next look at the time-outs rather than spun on.
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        unwatch(self, self->_listen_sock);
        self->_listenPaused = YES;
      }
      return;
    }
    uint32_t address = self->_perAddressLimit > 0 ? peerAddressOf(socket) : 0;
    if (!makeRoom(self, address) || self->_connections->add(socket, now, address) < 0) {
      self->logWithFormat(str<"MTA: Listener: New connection rejected - too many active connections\n">());
      VLCloseSocket(socket);
      continue;
    }
    self->logWithFormat(str<"MTA: Listener: Accepted new connection on socket (%d)\n">(), socket);
    watch(self, socket, kWaitingEvents);
  }
}

// An idle connection is closed; one whose head or body stalled is answered 408 first.
void expireWaiting(VLDefaultAdaptor* self, long now) {
  if (now - self->_lastSweep < kSweepMs) return;
  self->_lastSweep = now;
  if (self->_listenPaused) {
    self->_listenPaused = NO;
    watch(self, self->_listen_sock, EPOLLIN);
  }
  std::vector<int> idle, unfinished;
  self->_connections->collectExpired(now, self->_idleTimeOut, self->_headTimeOut, self->_bodyTimeOut, idle,
                                     unfinished);
  for (int slot : unfinished) {
    self->logWithFormat(str<"MTA: Listener: Request timed out on socket (%d)\n">(),
                        self->_connections->socketAt(slot));
    velora::answerRequestTimeOut(self->_connections->socketAt(slot));
    closeSlot(self, slot);
  }
  for (int slot : idle) closeSlot(self, slot);
}

void listenerPass(VLDefaultAdaptor* self, SEL) {
  ks::AutoreleasePool pool;
  closeQueued(self);
  epoll_event events[kEventsPerWait];
  std::vector<int>& stirred = *self->_stirred;
  // A stirred connection is looked at again soon: its worker is about to
  // give it back.
  int waitMs = stirred.empty() ? kWaitMs : 1;
  if (level2(self))
    self->logWithFormat(str<"MTA: Listener: About to select(). Timeout is %d. Max FD is %d\n">(), waitMs * 1000,
                        self->_epoll + 1);
  int n = epoll_wait(self->_epoll, events, kEventsPerWait, waitMs);
  int error = n < 0 ? errno : 0;
  if (level2(self)) self->logWithFormat(str<"MTA: Listener: Out of select(). rc is %d. errno is %d\n">(), n, error);
  if (n < 0) {
    if (error != EINTR) self->logWithFormat(str<"MTA: Listener: Failed in *select*!? Ignored.\n">());
    return;
  }
  if (!self->_runFlag.load()) {
    self->logWithFormat(str<"MTA: Listener: Stopping by request.\n">());
    return;
  }
  bool listenReady = false;
  int readable[2 * kEventsPerWait];
  int readableCount = 0;
  // Those stirred in an earlier pass, as many as there is room for.
  while (!stirred.empty() && readableCount < kEventsPerWait) {
    int slot = self->_connections->slotOf(stirred.back());
    stirred.pop_back();
    if (slot >= 0) readable[readableCount++] = slot;
  }
  for (int e = 0; e < n; e++) {
    int fd = events[e].data.fd;
    if (fd == self->_listen_sock) {
      listenReady = true;
    } else if (fd == self->_wake) {
      uint64_t count;
      ssize_t ignored = read(self->_wake, &count, sizeof count);
      (void)ignored;
    } else {
      int slot = self->_connections->slotOf(fd);
      if (slot >= 0) readable[readableCount++] = slot;
    }
  }
  if (level2(self)) self->logWithFormat(str<"MTA: Listener: Checking for pending input\n">());
  std::sort(readable, readable + readableCount);
  readableCount = static_cast<int>(std::unique(readable, readable + readableCount) - readable);
  long now = velora::monotonicMilliseconds();
  for (int r = 0; r < readableCount; r++) {
    int slot = readable[r];
    velora::ConnectionTable::State state = self->_connections->at(slot).state;
    // Watched again by its worker, which has yet to say it waits: its
    // bytes are not to be lost to an edge already reported.
    if (state == velora::ConnectionTable::State::Busy) stirred.push_back(self->_connections->socketAt(slot));
    if (state != velora::ConnectionTable::State::Waiting) continue;
    switch (lookAt(self, slot, now)) {
      case Look::Wait:
        break;
      case Look::Close:
        closeSlot(self, slot);
        break;
      case Look::Ready:
        handOver(self, slot);
        break;
    }
  }
  pushHandedOver(self);
  expireWaiting(self, now);
  if (level2(self)) self->logWithFormat(str<"MTA: Listener: Checking for connection requests.\n">());
  if (listenReady) acceptPending(self, now);
  // A single-threaded worker may have finished with connections in this pass.
  if (!self->_dispatchesRequestsConcurrentlyFlag) closeQueued(self);
}

void adjustThreads(VLDefaultAdaptor* self, long delta) {
  self->_nmb_threads_lock->lock();
  self->_nmbOfActiveThreads += delta;
  self->_nmb_threads_lock->unlockWithCondition(static_cast<int>(self->_nmbOfActiveThreads));
}

void run(VLDefaultAdaptor* self, SEL) {
  adjustThreads(self, 1);
  while (self->_runFlag.load()) self->_runOnce();
  adjustThreads(self, -1);
}

void stop(VLDefaultAdaptor* self, SEL) {
  self->_runFlag.store(false);
  wake(self);
}

void closeAll(VLDefaultAdaptor* self) {
  if (!self->_connections) return;
  for (int i = 0; i < self->_connections->used(); i++)
    if (self->_connections->socketAt(i) >= 0) VLCloseSocket(self->_connections->socketAt(i));
  self->_connections->clear();
}

void closeListening(VLDefaultAdaptor* self) {
  if (self->_listen_sock >= 0) VLCloseSocket(self->_listen_sock);
  if (self->_epoll >= 0) close(self->_epoll);
  if (self->_wake >= 0) close(self->_wake);
  self->_listen_sock = self->_epoll = self->_wake = -1;
}

void registerForEvents(VLDefaultAdaptor* self, SEL) {
  id app = self->_app;
  KSString* name = app ? ks::send<KSString*>(app, sel<"name">()) : nil;
  id cls = ks::classAsObject(self->isa);
  if (self->_registeredFlag) ks::raise(KSGenericException, "%@: already registered. Unregister first!", cls);
  // An instance given a number (VLInstanceNumber, or a monitor) is one of
  // several that the web server's configuration names; it leaves alone
  // Velora.conf, whose one line per application they would each overwrite.
  if (self->_instance < 0) self->_instance = velora::assignedInstanceNumber();
  if (self->_port < 0 && self->_instance >= 0)
    ks::raise(KSGenericException, "%@: received application instance number (%d), but no port number.", cls,
              int(self->_instance));
  int listening = VLCreateListenSocketOnAddress(self->_listenAddress->cString(), self->_port < 0 ? 0 : int(self->_port),
                                                int(self->_listenQueue));
  if (listening < 0) ks::raise(KSGenericException, "%@: Listen socket creation failed. (%d)", cls, listening);
  self->_listen_sock = listening;
  if (self->_port < 0) {
    int chosen = VLPortFromSocket(listening);
    if (chosen < 1) {
      closeListening(self);
      ks::raise(KSGenericException, "%@: could not retrieve port number?!", cls);
    }
    self->_port = chosen;
  }
  self->_epoll = epoll_create1(EPOLL_CLOEXEC);
  self->_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self->_epoll < 0 || self->_wake < 0) {
    closeListening(self);
    ks::raise(KSGenericException, "%@: Listen socket creation failed. (%d)", cls, -1);
  }
  // Taken only when a connection waits, several in a pass.
  fcntl(self->_listen_sock, F_SETFL, fcntl(self->_listen_sock, F_GETFL) | O_NONBLOCK);
  watch(self, self->_listen_sock, EPOLLIN);
  watch(self, self->_wake, EPOLLIN);
  self->_listenPaused = NO;
  // The bound is reached only when the process may hold that many descriptors.
  long wanted = self->_connections->capacity() + kSpareFiles;
  long files = VLRaiseOpenFileLimit(wanted);
  if (files < wanted)
    self->logWithFormat(str<"MTA: Listener: only %d files may be open; fewer than %d connections may be\n">(),
                        static_cast<int>(files), self->_connections->capacity());
  if (self->_instance < 0) self->registerPort_forApplicationNamed(int(self->_port), name);
  self->_runFlag.store(true);
  for (long i = 0; i < self->_nmbOfWorkerThreads; i++)
    self->_workerThreads[i] = VLWorkerThread::class_()->alloc()->initWithApp_andMtAdaptor(app, self);
  self->_registeredFlag = YES;
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->logWithFormat(str<"MTA: Listener Thread: waiting for worker threads to initialize...\n">());
    self->_nmb_threads_lock->lockWhenCondition(static_cast<int>(self->_nmbOfWorkerThreads));
    self->logWithFormat(str<"MTA: Listener Thread: all worker threads are now running\n">());
    self->_nmb_threads_lock->unlock();
    KSThread::class_()->detachNewThreadSelectorToTargetWithObject(sel<"run">(), self, nil);
  }
}

void unregisterForEvents(VLDefaultAdaptor* self, SEL) {
  if (!self->_registeredFlag) return;
  self->pushReadySocket(-1);
  for (long i = 0; i < self->_nmbOfWorkerThreads; i++) self->_workerThreads[i]->stop();
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->logWithFormat(str<"MTA: Listener Thread: waiting for worker threads to exit...\n">());
    self->_nmb_threads_lock->lockWhenCondition(1);
    self->logWithFormat(str<"MTA: Listener Thread: all worker threads exited\n">());
    self->_nmb_threads_lock->unlock();
  }
  self->stop();
  for (long i = 0; i < self->_nmbOfWorkerThreads; i++) {
    KSRelease(self->_workerThreads[i]);
    self->_workerThreads[i] = nil;
  }
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->logWithFormat(str<"MTA: Listener Thread: waiting for *self* thread to exit...\n">());
    self->_nmb_threads_lock->lockWhenCondition(0);
    self->logWithFormat(str<"MTA: Listener Thread: *self* thread exited\n">());
    self->_nmb_threads_lock->unlock();
  }
  // The listener has stopped: what the workers handed back is closed here,
  // and the stop markers nobody took are dropped.
  closeQueued(self);
  self->_readyHead = self->_readyCount = 0;
  // Waiting connections were watched by the set that closes now; nothing
  // could serve them again, so they close here rather than when the adaptor goes.
  closeAll(self);
  self->_stirred->clear();
  // Closing the listen socket lets registering again take the same port.
  VLSocketLayerCleanup(self->_listen_sock);
  closeListening(self);
  self->_registeredFlag = NO;
}

void runOnce(VLDefaultAdaptor* self, SEL) {
  if (self->_registeredFlag && !self->_dispatchesRequestsConcurrentlyFlag && self->_runFlag.load()) self->_runOnce();
}

BOOL doesBusyRunOnce(VLDefaultAdaptor* self, SEL) { return self->_dispatchesRequestsConcurrentlyFlag; }
BOOL dispatchesRequestsConcurrently(VLDefaultAdaptor* self, SEL) { return self->_dispatchesRequestsConcurrentlyFlag; }
int port(VLDefaultAdaptor* self, SEL) { return int(self->_port); }

void dealloc(VLDefaultAdaptor* self, SEL) {
  self->unregisterForEvents();
  closeAll(self);
  closeListening(self);
  delete self->_connections;
  delete self->_handedOver;
  delete self->_stirred;
  delete[] self->_input_ready_socks;
  delete[] self->_error_socks;
  KSRelease(self->_input_ready_socks_lock);
  KSRelease(self->_error_socks_lock);
  KSRelease(self->_nmb_threads_lock);
  KSRelease(self->_selfLock);
  KSRelease(self->_listenAddress);
  ks::sendSuper<void>(&VLDefaultAdaptor::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace velora {
int adaptorDebugLevel() { return debugLevel.load(); }
}  // namespace velora

KS_CLASS_DEFINITION(VLDefaultAdaptor, VLAdaptor);
KS_REGISTER_CLASS(VLDefaultAdaptor,
                  {
                      ks::method<initWithNameArguments>("initWithName:arguments:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<registerForEvents>("registerForEvents"),
                      ks::method<unregisterForEvents>("unregisterForEvents"),
                      ks::method<runOnce>("runOnce"),
                      ks::method<doesBusyRunOnce>("doesBusyRunOnce"),
                      ks::method<dispatchesRequestsConcurrently>("dispatchesRequestsConcurrently"),
                      ks::method<port>("port"),
                      ks::method<pushReadySocket>("pushReadySocket:"),
                      ks::method<popReadySocket>("popReadySocket"),
                      ks::method<pushErrorSocket>("pushErrorSocket:"),
                      ks::method<popErrorSocket>("popErrorSocket"),
                      ks::method<enableSocketPolling>("enableSocketPolling:"),
                      ks::method<logWithFormat>("logWithFormat:"),
                      ks::method<listenerPass>("_runOnce"),
                      ks::method<run>("run"),
                      ks::method<stop>("stop"),
                  },
                  {}, {});
